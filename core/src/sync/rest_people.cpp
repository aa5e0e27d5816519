/*
 * Scans the sent and inbox labels of a REST account for people, at most one page per set and run.
 * scan_people takes the account's permit, builds a client and calls scan_set for each set, which
 * rebuilds a header section from the JSON headers and gives it to the reader the IMAP scan uses.
 * Progress lives in storage settings, so a later run goes on from the stored page token.
 */
#include "sync/rest_people.h"

#include "base/clock.h"
#include "gmail/client.h"
#include "gmail/ids.h"
#include "gmail/mime.h"
#include "host/core.h"
#include "host/runtime.h"
#include "sync/people.h"
#include "sync/reading_limits.h"

#include <algorithm>
#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <charconv>
#include <mutex>
#include <set>

namespace corvella::sync::background {
namespace {

// The name is part of the setting keys and goes to the store with the people; the label is what
// the query sends.
struct Set {
    std::string_view name;
    std::string_view label;
};
constexpr std::array<Set, 2> sets = {{{"sent", "SENT"}, {"inbox", "INBOX"}}};

// One permit per account: a start that finds it taken ends at once.
struct Scans {
    // Guards running, which holds the ids of the accounts being scanned.
    std::mutex mutex;
    std::set<std::string> running;
};

// Reads a whole decimal number, with one leading plus allowed. Missing, empty, overflowing or
// partly numeric text such as "12x" gives 0, which callers treat as no earlier scan or a zero
// count.
std::uint64_t seconds_of(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return 0;
    std::string_view digits = *text;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

// Names go into a rebuilt header block, where a colon, space or line break inside one would shift
// the boundaries between fields.
bool header_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// One page of one set; false when the job must end.
asio::awaitable<bool> scan_set(host::Core& core, const gmail::Client& client,
                               const domain::AccountRecord& account, const Set& set) {
    const auto limits = reading_limits(core);
    auto& storage = core.storage;
    // Four settings hang on this key: ":at" is the start of the last complete scan, ":start" that
    // of the scan under way, ":page" the token of its next page and ":count" the messages read so
    // far.
    const std::string key = "gmail-api-people:" + account.id + ":" + std::string(set.name);
    auto at_text = storage.setting(key + ":at");
    auto page_text = storage.setting(key + ":page");
    if (!at_text || !page_text)
        co_return false;
    const std::uint64_t at = seconds_of(*at_text);
    const std::string token = page_text->value_or("");
    const std::string now = clock::now(core.clock);
    const std::uint64_t now_value = seconds_of(now);
    // A pending page token continues the scan without any rest. The min guards against a clock set
    // back: with at = 500 and now = 400 the difference is 0 instead of a wrapped huge number.
    const bool due = !token.empty() || now_value - std::min(now_value, at) >=
                                           static_cast<std::uint64_t>(limits.people_rest.count());
    if (!due)
        co_return true;
    // Written only with the first page. Later pages read it back, so the whole scan keeps one
    // start time.
    if (token.empty() && !storage.set_setting(key + ":start", now))
        co_return false;
    auto start_text = storage.setting(key + ":start");
    if (!start_text)
        co_return false;
    const std::string start = start_text->value_or(now);

    gmail::QueryPairs query{{"labelIds", std::string(set.label)},
                            {"maxResults", std::to_string(limits.people_page)}};
    // Begins one second early, so at = 1000 asks for "after:999" and the boundary second is
    // covered again. The first scan has no time bound.
    if (at != 0)
        query.emplace_back("q", "after:" + std::to_string(at - 1));
    if (!token.empty())
        query.emplace_back("pageToken", token);
    auto page = co_await client.get_page(std::move(query));
    if (!page) {
        // The next scan of the set starts over, still bounded by the old ":at".
        if (!token.empty())
            (void)storage.set_setting(key + ":page", "");
        co_return false;
    }

    const bool incoming = set.name != "sent";
    for (const auto& reference : page->messages) {
        gmail::QueryPairs fields{{"format", "metadata"}};
        for (std::string_view h : {"From", "To", "Cc", "Date", "List-Id"})
            fields.emplace_back("metadataHeaders", std::string(h));
        auto message = co_await client.get<gmail::Message>("messages/" + reference.id, std::move(fields));
        // Leaving here keeps ":page" as it was, so the next run reads the same page again,
        // including messages already recorded.
        if (!message)
            co_return false;
        std::string block;
        for (const auto& header : message->payload.headers) {
            if (!header_name(header.name))
                continue;
            if (auto value = gmail::mime::header_value(header.value))
                block += header.name + ": " + *value + "\r\n";
        }
        // The blank line ends the header section, as in a real message.
        block += "\r\n";
        // The same reading of a header section as the IMAP people scan.
        const auto found = people::people(block, incoming, account.address);
        auto id = gmail::local_id(reference.id);
        if (!id)
            co_return false;
        if (!storage.gmail_record_people(account.id, set.name, *id, found))
            co_return false;
    }

    auto count_text = storage.setting(key + ":count");
    if (!count_text)
        co_return false;
    const std::uint64_t count = seconds_of(*count_text) + page->messages.size();
    // Paging stops at the last page or at the cap: with 100 messages per page and a cap of 5000,
    // the fiftieth full page brings count to 5000 and ends the scan even if a token is left.
    const bool keep = !page->next_page_token.empty() && count < limits.people_cap;
    if (!storage.set_setting(key + ":page", keep ? page->next_page_token : ""))
        co_return false;
    if (!storage.set_setting(key + ":count", keep ? std::to_string(count) : "0"))
        co_return false;
    // Stores the scan's start, not its end, so mail that arrived while paging falls within the
    // next scan. Being written last, ":at" keeps its old bound if an earlier write fails.
    if (!keep && !storage.set_setting(key + ":at", start))
        co_return false;
    co_return true;
}

} // namespace

asio::awaitable<void> scan_people(std::shared_ptr<host::Core> core, domain::AccountRecord account) {
    auto& scans = core->service<Scans>();
    {
        // The lock covers only the insertion and is released before the first co_await, so it is
        // not held while the scan is suspended.
        std::lock_guard held(scans.mutex);
        if (!scans.running.insert(account.id).second)
            co_return;
    }
    // Gives the permit back on every way out. It is created only after the insertion succeeded, so
    // a refused start cannot release the permit of the scan that is running.
    struct Release {
        Scans& scans;
        std::string id;
        ~Release() {
            std::lock_guard held(scans.mutex);
            scans.running.erase(id);
        }
    } release{scans, account.id};

    auto client = co_await gmail::Client::for_account(core, account, rest_options(*core));
    if (!client)
        co_return;
    // The sent set comes first, and a failure there ends the run before the inbox set.
    for (const auto& set : sets)
        if (!co_await scan_set(*core, *client, account, set))
            co_return;
}

// Returns without waiting for the scan. The coroutine holds its own share of the core and its own
// copy of the account, so the caller's references may end earlier.
void start_scan_people(const std::shared_ptr<host::Core>& core, const domain::AccountRecord& account) {
    asio::co_spawn(host::task_executor(), scan_people(core, account), asio::detached);
}

} // namespace corvella::sync::background
