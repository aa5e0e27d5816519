#include "sync/offline_index.h"

#include "accounts/login.h"
#include "gmail/client.h"
#include "gmail/conversion.h"
#include "gmail/ids.h"
#include "host/core.h"
#include "host/runtime.h"
#include "imap/commands.h"
#include "imap/folders.h"
#include "sync/mailbox.h"
#include "sync/reading_limits.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <charconv>
#include <chrono>
#include <date/date.h>
#include <map>
#include <mutex>

namespace corvella::sync::offline_index {
namespace {

// Which accounts are running, and when each IMAP account last ended with nothing left to fetch (or
// failed). In memory only: after a restart the first pass indexes again.
struct Runs {
    std::mutex mutex;
    std::set<std::string> running;
    std::map<std::string, std::chrono::steady_clock::time_point> last_done;
};

Runs& runs(host::Core& core) {
    return core.service<Runs>();
}

// Decimal seconds; anything else (empty, signs, letters, overflow) counts as 0.
std::uint64_t seconds_of(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return 0;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : 0;
}

std::uint64_t now_seconds(const host::Core& core) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(core.clock().time_since_epoch()).count());
}

imap::SearchKeys keys(bool gmail, const std::string& date) {
    imap::SearchKeys criteria;
    criteria.atom("SINCE").atom(date);
    if (gmail)
        criteria.atom("X-GM-RAW").string(gmail_raw);
    else
        criteria.atom("NOT").atom("DRAFT");
    return criteria;
}

asio::awaitable<void> run_rest(std::shared_ptr<host::Core> core, domain::AccountRecord account) {
    const auto limits = reading_limits(*core);
    auto client = co_await gmail::Client::for_account(core, account, rest_options(*core));
    if (!client)
        co_return;
    const std::string key = "gmail-api-index:" + account.id;
    auto last = core->storage.setting(key);
    if (!last)
        co_return;
    const std::uint64_t now = now_seconds(*core), done_at = seconds_of(*last);
    if (now - std::min(now, done_at) < static_cast<std::uint64_t>(limits.index_rest.count()))
        co_return;
    auto listed = co_await client->list_messages(std::string(rest_query), std::nullopt, limits.index_window);
    if (!listed)
        co_return;
    auto cached = core->storage.gmail_cached_ids(account.id);
    if (!cached)
        co_return;
    const std::set<std::string> stored(cached->begin(), cached->end());

    std::vector<storage::gmail_api::FetchedMessage> fetched;
    std::uint64_t fresh = 0;
    for (const auto& reference : *listed) {
        auto id = gmail::local_id(reference.id);
        if (!id)
            co_return;
        if (stored.contains(*id))
            continue;
        ++fresh;
        if (fetched.size() >= limits.index_fetch)
            continue; // only counted
        auto message = co_await client->message(reference.id);
        if (!message)
            co_return;
        auto labels = message->label_ids;
        auto record = co_await gmail::mime::to_sync_message(*client, std::move(*message), account.address);
        if (!record)
            co_return;
        fetched.push_back({std::move(*record), std::move(labels)});
    }
    if (!fetched.empty() && !core->storage.apply_gmail_api(account.id, fetched, {}, std::nullopt))
        co_return;
    // With more new than one run takes, the setting stays: the next pass goes on at once.
    if (fresh <= limits.index_fetch)
        (void)core->storage.set_setting(key, std::to_string(now));
}

enum class Result { done, more, failed };

asio::awaitable<Result> index_target(host::Core& core, imap::Session& session,
                                     const domain::AccountRecord& account, bool gmail, std::string scope,
                                     std::string folder) {
    const auto limits = reading_limits(core);
    auto state = co_await mailbox::examine(session, folder);
    if (!state)
        co_return Result::failed;
    const std::string identity = std::to_string(state->uid_validity) + ":" + folder;
    // Another identity empties the scope first: the folder was re-created.
    if (!core.storage.begin_mail_scope(account.id, scope, identity, clock::now(core.clock)))
        co_return Result::failed;
    auto found = co_await mailbox::search(session, keys(gmail, since(core.clock)));
    if (!found)
        co_return Result::failed;
    std::vector<std::uint32_t> kept = std::move(*found);
    if (kept.size() > limits.index_window)
        kept.erase(kept.begin(), kept.end() - limits.index_window);
    auto stored = core.storage.mail_uids(account.id, scope);
    if (!stored)
        co_return Result::failed;
    const auto chosen =
        wanted(kept, std::set<std::uint32_t>(stored->begin(), stored->end()), limits.index_fetch);

    const std::size_t batch = std::max<std::uint32_t>(limits.fetch_batch, 1);
    for (std::size_t at = 0; at < chosen.uids.size(); at += batch) {
        std::vector<std::uint32_t> chunk(
            chosen.uids.begin() + static_cast<std::ptrdiff_t>(at),
            chosen.uids.begin() + static_cast<std::ptrdiff_t>(std::min(at + batch, chosen.uids.size())));
        auto records = co_await mailbox::fetch_headers(session, std::move(chunk), state->uid_validity,
                                                       account.address, gmail);
        if (!records)
            co_return Result::failed;
        if (!core.storage.apply_index_batch(account.id, scope, identity, *records))
            co_return Result::failed;
    }
    if (!core.storage.retain_index(account.id, scope, identity, kept))
        co_return Result::failed;
    co_return chosen.more ? Result::more : Result::done;
}

asio::awaitable<void> run_imap(std::shared_ptr<host::Core> core, domain::AccountRecord account) {
    auto connected = co_await accounts::login::connect(core, account, reading_limits(*core).network);
    if (!connected)
        co_return; // no pacing entry: the next pass tries again
    auto& session = connected->session;
    const bool gmail = account.is_gmail();
    Result result = Result::done;
    auto folders = co_await imap::folders::Folders::load(session);
    if (!folders) {
        result = Result::failed;
    } else {
        std::vector<std::pair<std::string, std::optional<std::string>>> targets;
        if (gmail)
            targets = {{"INDEX:all", folders->all}};
        else
            targets = {{"INDEX:sent", folders->sent}, {"INDEX:archive", folders->archive}};
        for (auto& [scope, folder] : targets) {
            if (!folder)
                continue;
            const auto one = co_await index_target(*core, session, account, gmail, scope, *folder);
            if (one == Result::failed) {
                result = Result::failed;
                break;
            }
            if (one == Result::more)
                result = Result::more;
        }
    }
    (void)co_await imap::logout("logout_failed", session);
    if (result != Result::more) {
        auto& table = runs(*core);
        std::lock_guard held(table.mutex);
        table.last_done[account.id] = std::chrono::steady_clock::now();
    }
}

} // namespace

std::string since(const clock::Clock& clock) {
    const auto day = date::floor<date::days>(clock() - std::chrono::hours(24 * 365));
    return date::format("%d-%b-%Y", day);
}

std::string query(bool gmail, std::string_view date) {
    if (gmail)
        return "SINCE " + std::string(date) + " X-GM-RAW \"" + std::string(gmail_raw) + "\"";
    return "SINCE " + std::string(date) + " NOT DRAFT";
}

Wanted wanted(const std::vector<std::uint32_t>& uids, const std::set<std::uint32_t>& stored,
              std::uint32_t limit) {
    Wanted out;
    std::size_t missing = 0;
    for (auto it = uids.rbegin(); it != uids.rend(); ++it) {
        if (stored.contains(*it))
            continue;
        ++missing;
        if (out.uids.size() < limit)
            out.uids.push_back(*it);
    }
    std::ranges::sort(out.uids);
    out.more = missing > limit;
    return out;
}

asio::awaitable<void> run(std::shared_ptr<host::Core> core, std::string account_id) {
    auto& table = runs(*core);
    {
        std::lock_guard held(table.mutex);
        if (auto last = table.last_done.find(account_id);
            last != table.last_done.end() &&
            std::chrono::steady_clock::now() - last->second < reading_limits(*core).index_rest)
            co_return;
        if (!table.running.insert(account_id).second)
            co_return; // dropped, not queued
    }
    struct Release {
        Runs& table;
        std::string id;
        ~Release() {
            std::lock_guard held(table.mutex);
            table.running.erase(id);
        }
    } release{table, account_id};

    auto account = core->storage.mail_account_by_id(account_id);
    if (!account || !*account)
        co_return;
    if ((*account)->uses_gmail_api())
        co_await run_rest(core, std::move(**account));
    else
        co_await run_imap(core, std::move(**account));
}

void start(const std::shared_ptr<host::Core>& core, const std::string& account_id) {
    asio::co_spawn(host::task_executor(), run(core, account_id), asio::detached);
}

} // namespace corvella::sync::offline_index
