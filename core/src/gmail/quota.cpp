/*
 * Spaces out Gmail requests by their cost. A caller looks up the shared quota of its account,
 * prices the request with units and awaits acquire, which either reserves time or sleeps and tries
 * again. All of it turns on one instant, the earliest next start, which reservations and deferrals
 * move under a mutex.
 */
#include "gmail/quota.h"

#include <algorithm>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <map>

namespace corvella::gmail {
namespace {

// A timer error is captured instead of thrown. An early return does no harm to the pacing, since
// acquire reads the clock again after each sleep.
asio::awaitable<void> timer_sleep(Quota::Instant until) {
    asio::steady_timer timer(co_await asio::this_coro::executor, until);
    std::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

} // namespace

Quota::Quota() : Quota([] { return std::chrono::steady_clock::now(); }, timer_sleep) {}

// `next_` is set by calling `clock_`, which works because the class declares the clock before it.
Quota::Quota(Clock clock, Sleep sleep)
    : clock_(std::move(clock)), sleep_(std::move(sleep)), next_(clock_()) {}

asio::awaitable<void> Quota::acquire(std::uint32_t cost) {
    while (true) {
        Instant wait_until;
        {
            // The lock ends with this block, before the sleep. Held across a suspension, it would
            // block other callers and might be released on a different thread.
            std::lock_guard lock(mutex_);
            const Instant now = clock_();
            // A request pays after it starts: one of 20 units begins at once and moves the next
            // start 250 ms past now.
            if (!paced_ || next_ <= now) {
                // From now, not from the old next instant: idle time is never saved up.
                next_ = std::max(next_, now) + interval * cost;
                if (!paced_)
                    next_ = now;
                spent_ += cost;
                co_return;
            }
            // Several callers may wait for the same instant. The first to wake takes it and the
            // others find `next_` moved and sleep again, so arrival order is not kept.
            wait_until = next_;
        }
        co_await sleep_(wait_until);
    }
}

void Quota::defer(Duration delay) {
    delay = std::clamp(delay, Duration::zero(), longest_deferral);
    std::lock_guard lock(mutex_);
    // Taking the later instant means a short deferral never cuts a longer one or an existing
    // reservation.
    next_ = std::max(next_, clock_() + delay);
}

void Quota::defer_seconds(std::uint64_t seconds) {
    // The limit, 3600 seconds, is applied while the value is still unsigned, because a huge count
    // could overflow once converted to the clock's finer unit.
    constexpr auto most = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(longest_deferral).count());
    defer(std::chrono::seconds(static_cast<std::int64_t>(std::min(seconds, most))));
}

void Quota::set_paced(bool paced) {
    std::lock_guard lock(mutex_);
    paced_ = paced;
}

Quota::Instant Quota::next() const {
    std::lock_guard lock(mutex_);
    return next_;
}

std::uint64_t Quota::spent() const {
    std::lock_guard lock(mutex_);
    return spent_;
}

namespace quota {

std::shared_ptr<Quota> for_account(std::string_view address) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<Quota>, std::less<>> table;
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!address.empty() && space(address.front()))
        address.remove_prefix(1);
    while (!address.empty() && space(address.back()))
        address.remove_suffix(1);
    std::string key(address);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::lock_guard lock(mutex);
    // The lookup inserts an empty pointer for a new key. Filling it under the same lock gives
    // simultaneous first callers one shared quota; entries are never removed.
    auto& entry = table[key];
    if (!entry)
        entry = std::make_shared<Quota>();
    return entry;
}

std::uint32_t units(std::string_view method, std::string_view path, const QueryPairs& query) {
    if (const auto mark = path.find('?'); mark != std::string_view::npos)
        path = path.substr(0, mark);
    // "messages/abc/trash" becomes three segments, and a pattern matches only a path with the same
    // number of them.
    std::vector<std::string_view> s;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        s.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    // A reduced format lowers the price of reading one item: a message costs 20 instead of 60, a
    // thread 40 instead of 120.
    const bool light = std::ranges::any_of(query, [](const auto& pair) {
        return pair.first == "format" && (pair.second == "minimal" || pair.second == "metadata");
    });
    const auto is = [&](std::initializer_list<std::string_view> want) {
        if (want.size() != s.size())
            return false;
        std::size_t i = 0;
        for (const std::string_view w : want) {
            if (!w.empty() && w != s[i])
                return false;
            ++i;
        }
        return true;
    };
    // An empty text in a pattern stands for any segment.
    if (method == "GET") {
        if (is({"profile"}) || is({"labels"}) || is({"labels", ""}))
            return 1;
        if (is({"history"}))
            return 2;
        if (is({"messages"}) || is({"drafts"}))
            return 5;
        if (is({"threads"}))
            return 10;
        if (is({"messages", ""}) || is({"drafts", ""}))
            return light ? 20 : 60;
        if (is({"threads", ""}))
            return light ? 40 : 120;
        if (is({"messages", "", "attachments", ""}))
            return 20;
    } else if (method == "POST") {
        if (is({"drafts"}))
            return 10;
        if (is({"labels"}))
            return 5;
        if (is({"drafts", "send"}) || is({"messages", "send"}))
            return 100;
        if (is({"messages", "import"}) || is({"messages", "insert"}))
            return 25;
        if (is({"messages", "batchModify"}) || is({"messages", "batchDelete"}))
            return 50;
        if (is({"messages", "", "trash"}) || is({"threads", "", "trash"}))
            return 20;
        if (is({"messages", "", "untrash"}) || is({"messages", "", "modify"}))
            return 5;
        if (is({"threads", "", "untrash"}) || is({"threads", "", "modify"}))
            return 10;
    } else if (method == "PUT") {
        if (is({"drafts", ""}))
            return 15;
        if (is({"labels", ""}))
            return 5;
    } else if (method == "PATCH") {
        if (is({"labels", ""}))
            return 5;
    } else if (method == "DELETE") {
        if (is({"drafts", ""}))
            return 10;
        if (is({"labels", ""}))
            return 5;
    }
    // An unlisted request is charged as much as the dearest listed one, so a new kind of call is
    // paced slowly until it gets its own entry.
    return 120;
}

} // namespace quota
} // namespace corvella::gmail
