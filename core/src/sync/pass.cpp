#include "sync/pass.h"

#include "base/clock.h"
#include "host/runtime.h"
#include "imap/commands.h"
#include "sync/chunks.h"
#include "sync/completion.h"
#include "sync/mailbox.h"
#include "sync/store_line.h"
#include "wire/findings.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <optional>
#include <set>
#include <system_error>

namespace corvella::sync {
namespace {

using Failure = std::unexpected<std::string>;

Failure fail_storage() {
    return Failure(std::string(mailbox::storage_failed));
}

imap::SearchKeys from_uid(std::uint32_t first) {
    imap::SearchKeys keys;
    keys.atom("UID").set_from(first);
    return keys;
}

// The UIDs of `found` (ascending) that lie in [low, high].
std::vector<std::uint32_t> within(const std::set<std::uint32_t>& found, std::uint32_t low,
                                  std::uint32_t high) {
    return std::vector<std::uint32_t>(found.lower_bound(low), found.upper_bound(high));
}
std::vector<std::uint32_t> within(std::vector<std::uint32_t> found, std::uint32_t low, std::uint32_t high) {
    found.erase(std::upper_bound(found.begin(), found.end(), high), found.end());
    found.erase(found.begin(), std::lower_bound(found.begin(), found.end(), low));
    return found;
}

// A chunk's answers read into records away from the pass and its store line: on the runtime's
// blocking pool, so that the chunks of a pass are read side by side on the processors there are
// while the line stores them one after the other, in order. Reading (MIME, the readers, the JSON
// forms) costs about as much as storing, and one thread doing both left the other processors idle.
class ChunkReading {
public:
    using Records = std::vector<domain::MailRecord>;

    static std::shared_ptr<ChunkReading> start(std::move_only_function<Records()> read) {
        auto reading = std::make_shared<ChunkReading>();
        reading->read_ = std::move(read);
        try {
            host::runtime()->blocking().post([reading] { reading->run(); });
        } catch (const std::system_error&) {
            reading->run(); // no thread to be had: read on the spot
        }
        return reading;
    }

    // The records, once read; a reading that failed throws its failure.
    Records take() {
        run(); // a job the pool has not reached yet is read here rather than waited for
        return done_.get_future().get();
    }

private:
    void run() {
        if (taken_.test_and_set())
            return;
        try {
            done_.set_value(read_());
        } catch (...) {
            done_.set_exception(std::current_exception());
        }
        read_ = nullptr;
    }

    std::atomic_flag taken_;
    std::promise<Records> done_;
    std::move_only_function<Records()> read_;
};

} // namespace

std::shared_ptr<host::AsyncMutex> account_lock(std::string_view account_id) {
    // The host's table, which the Gmail REST pass takes too: one account never has two passes.
    return host::sync_locks().for_account(account_id);
}

std::vector<std::uint32_t> newest(std::vector<std::uint32_t> uids, std::size_t n) {
    if (uids.size() > n)
        uids.erase(uids.begin(), uids.end() - static_cast<std::ptrdiff_t>(n));
    return uids;
}

namespace mailbox {

namespace {

// How many Message-IDs of removed rows one pass looks for again.
constexpr std::size_t kTwinLookups = 50;

// Whether a Message-ID can go into a search as it stands.
bool searchable(std::string_view id) {
    return !id.empty() && id.size() <= 250 && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-._@$+=%!#&*/?^`{|}~'").find(c) != std::string_view::npos;
    });
}

// The records of the inbox's remaining copies of `message_ids`: the messages the server still holds
// under one of them (UID SEARCH HEADER Message-ID, RFC 3501 section 6.4.4), fetched again.
asio::awaitable<std::expected<std::vector<domain::MailRecord>, std::string>>
remaining_copies(imap::Session& session, std::vector<std::string> message_ids, std::uint32_t uid_validity,
                 domain::AccountRecord account, bool gmail) {
    std::set<std::uint32_t> uids;
    std::size_t looked = 0;
    for (const std::string& id : std::set<std::string>(message_ids.begin(), message_ids.end())) {
        if (!searchable(id) || looked++ == kTwinLookups)
            continue;
        imap::SearchKeys keys;
        keys.atom("HEADER").atom("Message-ID").string("<" + id + ">");
        auto found = co_await imap::uid_search("busca de cópias falhou", session, std::move(keys));
        if (!found)
            co_return std::unexpected(std::move(found.error()));
        uids.insert(found->begin(), found->end());
    }
    std::vector<domain::MailRecord> out;
    if (uids.empty())
        co_return out;
    auto records = co_await fetch_headers(session, std::vector<std::uint32_t>(uids.begin(), uids.end()),
                                          uid_validity, account.address, gmail);
    if (!records)
        co_return std::unexpected(std::move(records.error()));
    co_return std::move(*records);
}

// Reads a chunk's answers on the pool. A pass that is not draining a backlog also reads ahead what
// the readers find in its new messages, for the snapshot that follows it; a backlog's passes leave
// that to the snapshot, as most of what they store is older than what it shows.
std::shared_ptr<ChunkReading> read_chunk(Fetched answers, std::uint32_t uid_validity,
                                         const domain::AccountRecord& account, bool read_ahead) {
    return ChunkReading::start([answers = std::move(answers), uid_validity, address = account.address,
                                account_id = account.id, read_ahead] {
        auto records = records_of(answers, uid_validity, address);
        if (read_ahead)
            wire::snapshot::read_ahead(account_id, records);
        return records;
    });
}

// How many rounds of asking again one pass takes: each round's mail can move rows off lower UIDs
// in turn (an inbox numbered anew shifts every row by the newcomers before it).
constexpr std::size_t kRecheckRounds = 20;

struct Asked {
    std::uint64_t fetched = 0;
    std::optional<std::uint32_t> from; // where the round asked from; none when nothing was noted
};

// One round of the recheck of `sync`.
asio::awaitable<std::expected<Asked, std::string>>
ask_again(imap::Session& session, storage::Storage& storage, domain::AccountRecord account,
          std::uint32_t uid_validity, std::string identity, bool esearch) {
    const std::string inbox = "INBOX";
    auto noted = storage.mail_recheck_from(account.id, inbox);
    auto scope = storage.mail_scope_state(account.id, inbox);
    if (!noted || !scope)
        co_return fail_storage();
    if (!*noted)
        co_return Asked{};
    const std::uint32_t from = **noted;
    const std::optional<std::uint32_t> cursor = *scope ? (*scope)->cursor : std::nullopt;
    std::vector<std::uint32_t> missing;
    if (cursor && from <= *cursor) {
        imap::SearchKeys keys;
        keys.atom("UID").range(std::max<std::uint32_t>(from, 1), *cursor);
        auto found = co_await imap::uid_search_sorted("busca de reconciliação falhou", session,
                                                      std::move(keys), esearch);
        if (!found)
            co_return Failure(std::move(found.error()));
        auto stored = storage.mail_uids(account.id, inbox);
        auto leaving = storage.inbox_uids_on_their_way_out(account.id, uid_validity);
        if (!stored || !leaving)
            co_return fail_storage();
        std::vector<std::uint32_t> unstored;
        const auto present = within(std::move(*found), from, *cursor);
        std::set_difference(present.begin(), present.end(), stored->begin(), stored->end(),
                            std::back_inserter(unstored));
        std::set_difference(unstored.begin(), unstored.end(), leaving->begin(), leaving->end(),
                            std::back_inserter(missing));
    }
    // Read a chunk at a time; the mark follows each stored chunk, so a pass cut off goes on from the
    // first UID it did not store. More than a pass's worth is left to the next pass.
    std::optional<std::uint32_t> beyond;
    if (missing.size() > pass_limit) {
        beyond = missing[pass_limit];
        missing.resize(pass_limit);
    }
    std::uint64_t fetched = 0;
    std::uint32_t mark = from;
    const auto parts = chunks(missing, chunk);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto records =
            co_await fetch_headers(session, parts[i], uid_validity, account.address, account.is_gmail());
        if (!records)
            co_return Failure(std::move(records.error()));
        const auto next = i + 1 < parts.size() ? std::optional<std::uint32_t>(parts[i + 1].front()) : beyond;
        if (!storage.apply_recheck_batch(account.id, inbox, identity, *records, mark, next))
            co_return fail_storage();
        fetched += records->size();
        if (next)
            mark = *next;
    }
    if (parts.empty() && !storage.apply_recheck_batch(account.id, inbox, identity, {}, from, beyond))
        co_return fail_storage();
    co_return Asked{fetched, from};
}

} // namespace

asio::awaitable<std::expected<SyncOutcome, std::string>>
sync(imap::Session& session, storage::Storage& storage, domain::AccountRecord account) {
    auto mutex = account_lock(account.id);
    auto guard = co_await mutex->lock();
    SyncOutcome outcome;
    const bool gmail = account.is_gmail();
    const std::string inbox = "INBOX";

    auto capabilities = co_await imap::capabilities("CAPABILITY falhou", session);
    if (!capabilities)
        co_return Failure(std::move(capabilities.error()));
    if (gmail && !capabilities->contains("X-GM-EXT-1"))
        co_return Failure(std::string("servidor sem extensões Gmail X-GM-EXT-1"));
    outcome.idle = capabilities->contains("IDLE");
    // The searches that answer every stored message's UID ask for ranges where the server can.
    const bool esearch = capabilities->contains("ESEARCH");
    auto state = co_await examine(session, inbox);
    if (!state)
        co_return Failure(std::move(state.error()));
    const std::string identity = std::to_string(state->uid_validity);
    auto reset = storage.begin_mail_scope(account.id, inbox, identity, clock::now());
    if (!reset)
        co_return fail_storage();
    outcome.reset = *reset;
    auto scope = storage.mail_scope_state(account.id, inbox);
    if (!scope)
        co_return fail_storage();
    const std::optional<std::uint32_t> cursor = *scope ? (*scope)->cursor : std::nullopt;

    // New mail. A first pass takes the newest 100; later passes take the lowest 100 above the
    // cursor, so a backlog drains over consecutive passes without skipping any message.
    std::vector<std::uint32_t> wanted;
    std::optional<Marks> marks; // read along with the new mail when the server's searches fail
    if (cursor) {
        auto held = storage.mail_uid_span(account.id, inbox);
        if (!held)
            co_return fail_storage();
        const std::uint32_t from = *held ? (*held)->lowest : *cursor;
        auto found = co_await new_mail(session, *cursor, state->exists, state->uid_next, from);
        if (!found)
            co_return Failure(std::move(found.error()));
        wanted = std::move(found->uids);
        marks = std::move(found->marks);
        if (wanted.size() > pass_limit) {
            wanted.resize(pass_limit);
            outcome.backlog = true;
        }
    } else {
        auto found = co_await latest_uids(session, state->exists, pass_limit);
        if (!found)
            co_return Failure(std::move(found.error()));
        wanted = std::move(*found);
    }
    // Fetched in chunks, stored in few transactions: each commit waits for the disk twice (journal
    // and database), which cost more than the fetch. A batch is stored with the cursor at its last
    // UID, so a pass cut off between batches loses nothing: what was not stored is above the cursor
    // and is asked for again. Each answer is read into records and stored on the store line while
    // the next chunk is fetched; the line keeps their order and stops at a failed store.
    struct Batch {
        std::vector<domain::MailRecord> records;
        std::size_t bytes = 0;
        std::uint64_t fetched = 0;
        std::uint32_t fetched_up_to = 0;
        std::uint32_t stored_up_to = 0;
    };
    auto batch = std::make_shared<Batch>();
    auto store_batch = [batch, &storage, account_id = account.id, identity] {
        auto stored = storage.apply_mail_batch(account_id, "INBOX", identity, batch->records,
                                               batch->fetched_up_to, clock::now());
        batch->records.clear();
        batch->bytes = 0;
        batch->stored_up_to = batch->fetched_up_to;
        return stored.has_value();
    };
    const std::size_t batch_bytes_limit = host::limits().sync_batch_bytes;
    StoreLine line;
    for (auto& part : chunks(wanted, chunk)) {
        if (line.failed())
            break;
        const std::uint32_t last = part.back();
        auto answers = co_await fetch_answers(session, std::move(part), gmail);
        if (!answers) {
            // What the chunks before it stored stays stored, as after any failure.
            co_await line.drained();
            co_return Failure(std::move(answers.error()));
        }
        auto reading = read_chunk(std::move(*answers), state->uid_validity, account, !outcome.backlog);
        line.push([batch, store_batch, reading, last, batch_bytes_limit]() mutable {
            std::vector<domain::MailRecord> records;
            try {
                records = reading->take();
            } catch (const std::exception&) {
                return false;
            }
            batch->fetched += records.size();
            batch->fetched_up_to = last;
            for (auto& record : records) {
                batch->bytes += record.body.size();
                batch->records.push_back(std::move(record));
            }
            return batch->bytes < batch_bytes_limit || store_batch();
        });
    }
    line.push([batch, store_batch] { return batch->fetched_up_to == batch->stored_up_to || store_batch(); });
    const bool stored_all = co_await line.drained();
    outcome.fetched += batch->fetched;
    if (!stored_all)
        co_return fail_storage();
    // The conversations the new mail brings into view hold older messages no snapshot of this
    // process has read: they are read on a line of their own while the pass goes on to its searches,
    // and the pass ends once they are.
    StoreLine shown_ahead;
    if (!outcome.backlog && batch->fetched > 0)
        shown_ahead.push([&storage, account_id = account.id] {
            wire::snapshot::read_shown_ahead(storage, account_id);
            return true;
        });
    if (!cursor && wanted.empty()) {
        const std::uint32_t last = state->uid_next.value_or(0) > 0 ? *state->uid_next - 1 : 0;
        if (!storage.apply_mail_batch(account.id, inbox, identity, {}, last, clock::now()))
            co_return fail_storage();
    }

    // Rows whose layout is still unknown.
    auto unknown = storage.mail_uids_without_layout(account.id, inbox, pass_limit);
    if (!unknown)
        co_return fail_storage();
    for (auto& part : chunks(*unknown, chunk)) {
        auto records = co_await fetch_headers(session, part, state->uid_validity, account.address, gmail);
        if (!records)
            co_return Failure(std::move(records.error()));
        outcome.refreshed += records->size();
        if (!storage.apply_mail_batch(account.id, inbox, identity, *records, std::nullopt, clock::now()))
            co_return fail_storage();
        if (!storage.settle_layout(account.id, inbox, part))
            co_return fail_storage();
    }

    // Mail taken for another message's. A stored row that moved to another UID, or that another
    // message displaced, leaves the server's message under the other UID unread, below the cursor
    // that new mail starts from: those UIDs are asked for again, up to the cursor, and what the
    // server holds there that is neither stored nor on its way out is read. The cursor stays, so
    // mail a first pass left out stays out. Rounds go on while each asks from lower down; what is
    // still noted after them is a backlog, which the caller takes up at once.
    std::optional<std::uint32_t> asked_from;
    for (std::size_t round = 0; round < kRecheckRounds; ++round) {
        auto asked = co_await ask_again(session, storage, account, state->uid_validity, identity, esearch);
        if (!asked)
            co_return Failure(std::move(asked.error()));
        outcome.fetched += asked->fetched;
        if (!asked->from || (asked_from && *asked->from >= *asked_from))
            break;
        asked_from = asked->from;
    }
    if (auto left = storage.mail_recheck_from(account.id, inbox); !left)
        co_return fail_storage();
    else if (*left)
        outcome.backlog = true;

    // What left the inbox, up to the cursor (anything above it is newer than what was asked for).
    auto stored = storage.mail_uids(account.id, inbox);
    scope = storage.mail_scope_state(account.id, inbox);
    if (!stored || !scope)
        co_return fail_storage();
    if (!stored->empty() && *scope && (*scope)->cursor) {
        const auto low = stored->front(); // ascending
        const auto high = *(*scope)->cursor;
        std::vector<std::uint32_t> present;
        if (low >= 1 && low <= high) {
            imap::SearchKeys keys;
            keys.atom("UID").range(low, high);
            auto found = co_await imap::uid_search_sorted("busca de reconciliação falhou", session,
                                                          std::move(keys), esearch);
            if (!found)
                co_return Failure(std::move(found.error()));
            present = within(std::move(*found), low, high);
        }
        // The Message-IDs of the rows about to go: one row stands for every copy of a Message-ID (under
        // the latest UID), so a copy still on the server, below the cursor, must be fetched again.
        std::vector<std::uint32_t> gone;
        std::set_difference(stored->begin(), std::upper_bound(stored->begin(), stored->end(), high),
                            present.begin(), present.end(), std::back_inserter(gone));
        // Nothing gone, nothing to remove: the removal would read the whole scope again only to
        // find that out, on every pass of a backlog.
        if (!gone.empty()) {
            auto twins = storage.mail_message_ids(account.id, inbox, gone);
            if (!twins)
                co_return fail_storage();
            auto removed = storage.remove_missing_mail(account.id, inbox, identity, present, high);
            if (!removed)
                co_return fail_storage();
            outcome.removed += *removed;
            auto returned =
                co_await remaining_copies(session, std::move(*twins), state->uid_validity, account, gmail);
            if (!returned)
                co_return Failure(std::move(returned.error()));
            if (!returned->empty() &&
                !storage.apply_mail_batch(account.id, inbox, identity, *returned, std::nullopt, clock::now()))
                co_return fail_storage();
            outcome.fetched += returned->size();
        }
    }

    // The server's marks of the stored rows. The searches name the highest stored UID rather than
    // "*": a server that answers "UID n:*" with nothing (GNU imap4d) still answers "UID n:m".
    auto stored_span =
        [&]() -> std::expected<std::optional<std::pair<std::uint32_t, std::uint32_t>>, std::string> {
        auto uids = storage.mail_uid_span(account.id, inbox);
        if (!uids)
            return std::unexpected(std::string(storage_failed));
        if (!*uids)
            return std::optional<std::pair<std::uint32_t, std::uint32_t>>{};
        return std::optional{std::pair{std::max<std::uint32_t>(1, (*uids)->lowest),
                                       std::max<std::uint32_t>(1, (*uids)->highest)}};
    };
    auto span = stored_span();
    if (!span)
        co_return Failure(std::move(span.error()));
    const std::optional<std::uint32_t> lowest_uid =
        *span ? std::optional<std::uint32_t>((*span)->first) : std::nullopt;
    // Both marks are followed in one read of the stored rows: the walk over the inbox is what a
    // pass with nothing new pays for every message stored.
    if (*span) {
        const auto [low, high] = **span;
        std::vector<std::uint32_t> unseen, flagged;
        if (marks && marks->first <= low) {
            unseen = within(marks->unseen, low, high);
            flagged = within(marks->flagged, low, high);
        } else {
            for (const bool seen_marks : {true, false}) {
                imap::SearchKeys keys;
                keys.atom("UID").range(low, high);
                keys.atom(seen_marks ? "UNSEEN" : "FLAGGED");
                auto found = co_await imap::uid_search_sorted(seen_marks ? "busca de não lidas falhou"
                                                                         : "busca de estrelas falhou",
                                                              session, std::move(keys), esearch);
                if (!found)
                    co_return Failure(std::move(found.error()));
                (seen_marks ? unseen : flagged) = within(std::move(*found), low, high);
            }
        }
        auto changed = storage.apply_marks(account.id, identity, unseen, flagged);
        if (!changed)
            co_return fail_storage();
        outcome.flags += changed->unseen + changed->flagged;
    }
    if (gmail && lowest_uid) {
        auto keys = from_uid(*lowest_uid);
        keys.atom("X-GM-RAW").string("category:promotions");
        auto promotions = co_await search(session, std::move(keys));
        if (!promotions)
            co_return Failure(std::move(promotions.error()));
        keys = from_uid(*lowest_uid);
        keys.atom("X-GM-RAW").string("category:updates OR category:social OR category:forums");
        auto updates = co_await search(session, std::move(keys));
        if (!updates)
            co_return Failure(std::move(updates.error()));
        auto changed = storage.apply_categories(account.id, identity, *promotions, *updates);
        if (!changed)
            co_return fail_storage();
        outcome.flags += *changed;
    }

    // Conversation completion never fails the pass.
    auto completed = co_await completion::run(session, storage, account);
    bool elsewhere = true;
    if (completed) {
        outcome.fetched += completed->added;
        outcome.removed += completed->removed;
        outcome.reset = outcome.reset || completed->reset;
        elsewhere = completed->examined;
    } else {
        outcome.context_failed = true;
    }
    if (elsewhere) {
        auto again = co_await examine(session, inbox);
        if (!again)
            co_return Failure(std::move(again.error()));
        outcome.changed = again->uid_validity != state->uid_validity || again->uid_next != state->uid_next ||
                          again->exists != state->exists;
    }
    co_await shown_ahead.drained();
    co_return outcome;
}

} // namespace mailbox
} // namespace corvella::sync
