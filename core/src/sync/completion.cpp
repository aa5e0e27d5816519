/*
 * Stores the messages that complete the inbox's conversations but lie in another folder, in a
 * storage scope of their own called the context. Gmail accounts search that folder by thread
 * number, other accounts by the root ids of the inbox's reference chains. Both paths open the
 * folder, search it, reduce the result to a bounded list of wanted messages and hand that to
 * `settle`, which fetches the ones not stored and drops the context rows no longer wanted. A
 * failed step ends the run with its error, and `Completed` carries the counts and flags of a run
 * that got through.
 */
#include "sync/completion.h"

#include "base/clock.h"
#include "imap/connect.h"
#include "ingest/record.h"
#include "message/mime.h"
#include "sync/chunks.h"
#include "sync/mailbox.h"
#include "sync/pass.h"
#include "sync/sent.h"
#include "sync/threads.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace corvella::sync {
namespace {

using completion::Completed;
using completion::Outcome;

// These limits bound one run's work. On the Gmail side 100 threads of 50 messages make up to 5,000
// wanted messages; at 200 new ones a run, a full backlog takes 25 runs.
constexpr std::size_t kThreadLimit = 100;
constexpr std::size_t kThreadsPerSearch = 20;
constexpr std::size_t kMessagesPerThread = 50;
constexpr std::size_t kChainLimit = 300;
constexpr std::size_t kRootLimit = 100;
constexpr std::size_t kRootsPerSearch = 10;
constexpr std::size_t kSentUidLimit = 500;
constexpr std::size_t kRecordsPerFetch = 100;
constexpr std::size_t kNewPerRun = 200;
constexpr std::size_t kFetchChunk = 20;

std::unexpected<std::string> storage_failed() {
    return std::unexpected(std::string("storage_failed"));
}

// A stored thread id that reads as a Gmail thread identifier: decimal, an optional leading "+".
std::optional<std::uint64_t> gmail_thread(std::string_view text) {
    // `from_chars` accepts no leading "+", so it is removed first: "+123" gives 123, while "++123"
    // still fails.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12a" is refused, as are an empty text and a number too
    // large for 64 bits. The keys `thread_key` builds start with "t" and are refused too.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// No thread or root to look for, or no folder to look in: the context is emptied.
Outcome cleared(storage::Storage& storage, const std::string& account_id) {
    auto removed = storage.clear_context(account_id);
    if (!removed)
        return storage_failed();
    // Nothing was added, and both flags are false because the callers get here before
    // `open_context` has reset a scope or examined a folder.
    return Completed{0, *removed, false, false};
}

// The folder as examined for this run: the validity its UIDs belong to, and the text that names
// the context scope in storage.
struct Opened {
    std::uint32_t uid_validity = 0;
    std::string identity;
};

// Examines the completion folder and moves the context scope to its identity.
asio::awaitable<std::expected<Opened, std::string>> open_context(imap::Session& session,
                                                                 storage::Storage& storage,
                                                                 const std::string& account_id,
                                                                 std::string folder, Completed& outcome) {
    auto state = co_await mailbox::examine(session, folder);
    outcome.examined = true; // even a failed EXAMINE leaves INBOX unselected
    if (!state)
        co_return std::unexpected(std::move(state.error()));
    // A UID has meaning only within one folder and one UIDVALIDITY, so the identity joins both:
    // validity 7 of "Sent" gives "7:Sent". A change of either gives another identity, and rows
    // kept under the old one can't be taken for messages of the new.
    Opened opened{state->uid_validity, std::to_string(state->uid_validity) + ":" + folder};
    // Has to come before the batches and the final retain, which both name this same identity.
    auto reset = storage.begin_mail_scope(account_id, completion::scope, opened.identity, clock::now());
    if (!reset)
        co_return storage_failed();
    outcome.reset = *reset;
    co_return opened;
}

// Fetches `uids` (ascending) 20 at a time into the context scope.
asio::awaitable<std::expected<void, std::string>>
store_missing(imap::Session& session, storage::Storage& storage, const domain::AccountRecord& account,
              const Opened& folder, std::vector<std::uint32_t> uids, bool gmail, Completed& outcome) {
    // Each part is stored before the next is fetched: 45 uids go as 20, 20 and 5, and if the third
    // fetch fails this function leaves the 40 before it in place.
    for (auto& part : chunks(uids, kFetchChunk)) {
        auto records = co_await mailbox::fetch_headers(session, std::move(part), folder.uid_validity,
                                                       account.address, gmail);
        if (!records)
            co_return std::unexpected(std::move(records.error()));
        outcome.added += records->size();
        if (!storage.apply_context_batch(account.id, folder.identity, *records))
            co_return storage_failed();
    }
    co_return std::expected<void, std::string>{};
}

// The message ids the records stand for, as `missing` compares them with the store.
std::vector<std::string> kept_ids(const std::vector<sent::HeaderKey>& headers) {
    std::vector<std::string> ids;
    for (const auto& header : headers)
        ids.push_back(header.key);
    return ids;
}
std::vector<std::string> kept_ids(const std::vector<imap::ThreadRecord>& records) {
    std::vector<std::string> ids;
    // A record without a Gmail message id adds nothing to the lookup, but `settle` still counts
    // its uid among those to retain.
    for (const auto& record : records)
        if (record.gmail_message_id)
            ids.push_back(std::to_string(*record.gmail_message_id));
    return ids;
}

// Each path passes the `missing` of its own namespace, so `settle` can serve both record types
// without knowing how their ids are compared.
template <class Record>
using MissingOf = std::vector<std::uint32_t> (*)(const std::vector<Record>&, const std::set<std::string>&,
                                                 std::size_t);

// Fetches what `kept` names that is not stored yet, then drops the context rows `kept` leaves out.
template <class Record>
asio::awaitable<Outcome> settle(imap::Session& session, storage::Storage& storage,
                                const domain::AccountRecord& account, const Opened& folder,
                                const std::vector<Record>& kept, MissingOf<Record> missing, bool gmail,
                                Completed outcome) {
    // Only the ids `kept` names are looked up: the whole account's ids on every pass would make a
    // backlog's passes grow with the store.
    auto stored = storage.mail_ids(account.id, kept_ids(kept));
    if (!stored)
        co_return storage_failed();
    auto stored_missing = co_await store_missing(session, storage, account, folder,
                                                 missing(kept, *stored, kNewPerRun), gmail, outcome);
    if (!stored_missing)
        co_return std::unexpected(std::move(stored_missing.error()));
    // Built from all of `kept`, not just from what was fetched now. Messages stored by earlier
    // runs would otherwise be dropped. Since this follows the fetch, a failed fetch returns before
    // any row is removed.
    std::vector<std::uint32_t> kept_uids;
    for (const auto& record : kept)
        kept_uids.push_back(record.uid);
    auto removed = storage.retain_context(account.id, folder.identity, kept_uids);
    if (!removed)
        co_return storage_failed();
    outcome.removed = *removed;
    co_return outcome;
}

} // namespace

namespace completion {

// `session` and `storage` are held by reference across every suspension and must outlive the
// awaited run; the account is taken by value and moved on to the chosen path.
asio::awaitable<Outcome> run(imap::Session& session, storage::Storage& storage,
                             domain::AccountRecord account) {
    if (account.is_gmail())
        co_return co_await threads::complete(session, storage, std::move(account));
    co_return co_await sent::complete(session, storage, std::move(account));
}

} // namespace completion

namespace threads {

asio::awaitable<Outcome> complete(imap::Session& session, storage::Storage& storage,
                                  domain::AccountRecord account) {
    auto stored_threads = storage.inbox_threads(account.id, kThreadLimit);
    if (!stored_threads)
        co_return storage_failed();
    std::vector<std::uint64_t> thread_ids;
    // Ids that are not Gmail numbers are skipped without an error; if none is left, the context is
    // cleared and no folder is looked up.
    for (const auto& text : *stored_threads)
        if (auto id = gmail_thread(text))
            thread_ids.push_back(*id);
    if (thread_ids.empty())
        co_return cleared(storage, account.id);
    auto folder = co_await mailbox::context_folder(session);
    if (!folder)
        co_return std::unexpected(std::move(folder.error()));
    if (!*folder)
        co_return cleared(storage, account.id);

    Completed outcome;
    auto opened = co_await open_context(session, storage, account.id, **folder, outcome);
    if (!opened)
        co_return std::unexpected(std::move(opened.error()));
    // A full list of 100 threads goes out as five searches of 20, which keeps each command line
    // short.
    auto found = co_await mailbox::search_in_parts(session, thread_ids, kThreadsPerSearch, &query);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    auto listed = co_await records(session, *found);
    if (!listed)
        co_return std::unexpected(std::move(listed.error()));
    // The cap applies to each thread separately, so one very long conversation can't crowd out the
    // others.
    const auto kept = newest_per_thread(std::move(*listed), kMessagesPerThread);
    co_return co_await settle<imap::ThreadRecord>(session, storage, account, *opened, kept, &missing, true,
                                                  outcome);
}

} // namespace threads

namespace sent {

asio::awaitable<Outcome> complete(imap::Session& session, storage::Storage& storage,
                                  domain::AccountRecord account) {
    auto chains = storage.inbox_chains(account.id, kChainLimit);
    if (!chains)
        co_return storage_failed();
    // The roots are the ids to search for in the folder's headers. Having none means no
    // conversation to complete, which empties the context before the server is asked anything.
    const auto wanted = roots(*chains, kRootLimit);
    if (wanted.empty())
        co_return cleared(storage, account.id);
    auto folder = co_await mailbox::list(session);
    if (!folder)
        co_return std::unexpected(std::move(folder.error()));
    if (!*folder)
        co_return cleared(storage, account.id);

    Completed outcome;
    auto opened = co_await open_context(session, storage, account.id, **folder, outcome);
    if (!opened)
        co_return std::unexpected(std::move(opened.error()));
    auto found = co_await mailbox::search_in_parts(session, wanted, kRootsPerSearch, &query);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    std::vector<HeaderKey> headers;
    // Of the uids found, the newest 500 are read at most, in five fetches of 100. Only headers are
    // requested here; `settle` fetches what has to be stored.
    for (auto& part : chunks(newest(std::move(*found), kSentUidLimit), kRecordsPerFetch)) {
        auto sections = co_await mailbox::fetch_section(session, std::move(part), "HEADER");
        if (!sections)
            co_return std::unexpected(std::move(sections.error()));
        for (const auto& [uid, bytes] : *sections) {
            auto header = message::read_message(bytes);
            // A message whose header can't be read or has no Message-ID gets no key. It is left
            // out of `headers`, so it is neither fetched nor among the uids to retain.
            if (header && header->message_id)
                headers.push_back({uid, keys::message_key(*header->message_id)});
        }
    }
    co_return co_await settle<HeaderKey>(session, storage, account, *opened, headers, &missing, false,
                                         outcome);
}

} // namespace sent

namespace keys {

// `settle` looks these keys up among the stored mail ids, so a change to the prefix or the hash
// would make messages already stored look missing.
std::string message_key(std::string_view message_id) {
    return "m" + ingest::identifier_hash(message_id);
}

// The first reference stands for the start of the conversation. A reply with references a, b is
// keyed by a, and the opening message a, which has no references, is keyed by its own id, so both
// get the same key. The "t" keeps thread keys apart from the "m" keys of messages.
std::string thread_key(const std::vector<std::string>& references, std::string_view message_id) {
    return "t" +
           ingest::identifier_hash(references.empty() ? message_id : std::string_view(references.front()));
}

} // namespace keys
} // namespace corvella::sync
