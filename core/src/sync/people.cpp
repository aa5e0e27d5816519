/*
 * Reads address headers folder by folder and stores the people they name together with a resumable
 * position. scan picks the folder kinds that are due and runs scan_folder on each; that takes its
 * position from starting_point, gathers UIDs above newest_uid and, until the backward scan is
 * done, below floor_uid, then has people turn the fetched headers into entries. The session's
 * selected folder is shared state: scan_folder examines its own folder, and scan examines INBOX
 * again afterwards.
 */
#include "sync/people.h"

#include "base/clock.h"
#include "base/text/unicode.h"
#include "message/date.h"
#include "message/mime.h"
#include "sync/mailbox.h"
#include "sync/pass.h"

#include <algorithm>

namespace corvella::sync::people {
namespace {

using Failure = std::unexpected<std::string>;

constexpr std::string_view kSentKind = "sent";
constexpr std::string_view kInboxKind = "inbox";
constexpr std::size_t kHeadersPerFetch = 100;
// Must name every field that people() reads: one left out here would look there like a header the
// message lacks.
const std::string kFields = "HEADER.FIELDS (FROM TO CC DATE LIST-ID)";

// Changes only A to Z, whatever the locale, so the bytes of non-ASCII characters are compared
// exactly as they are.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_address(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The address is kept trimmed but in its original case. Repeats are not merged here: each
// occurrence becomes its own entry.
void add(const std::vector<message::Mailbox>& list, PersonRole role, std::string_view own,
         const std::string& at, std::vector<SeenPerson>& out) {
    for (const auto& mailbox : list) {
        const std::string_view address = text::trim(mailbox.address);
        if (address.empty() || same_address(address, own))
            continue;
        out.push_back({std::string(address), mailbox.name, at, role});
    }
}

// UIDs ascending; the highest `n` of them.
std::vector<std::uint32_t> highest(std::vector<std::uint32_t> uids, std::size_t n) {
    // The list is ascending, so the surplus is cut from the front: 3, 5, 9 with n = 2 leaves 5, 9.
    // With n = 0 nothing is left, which the caller uses once the depth is spent.
    if (uids.size() > n)
        uids.erase(uids.begin(), uids.end() - static_cast<std::ptrdiff_t>(n));
    return uids;
}

// A missing or zero UIDNEXT gives 0; without the test, 0 - 1 would wrap to the largest UID and no
// later mail would count as new.
std::uint32_t last_uid(std::optional<std::uint32_t> uid_next) {
    return uid_next.value_or(0) > 0 ? *uid_next - 1 : 0;
}

// One folder kind's scan; any failure leaves its stored record as it was.
asio::awaitable<std::expected<void, std::string>>
scan_folder(imap::Session& session, storage::Storage& storage, const domain::AccountRecord& account,
            std::string_view kind, std::int64_t now, const Limits& limits) {
    auto stored = storage.people_scan(account.id, kind);
    if (!stored)
        co_return Failure(std::string(mailbox::storage_failed));
    const bool inbox = kind == kInboxKind;
    std::string folder = "INBOX";
    if (!inbox) {
        auto sent = co_await mailbox::list(session);
        if (!sent)
            co_return Failure(std::move(sent.error()));
        if (!*sent) {
            // No sent folder: finished for now, looked for again after the recheck interval.
            PeopleScan record = stored->value_or(PeopleScan{});
            record.done = true;
            record.checked_at = now;
            if (!storage.record_people(account.id, kind, record, {}))
                co_return Failure(std::string(mailbox::storage_failed));
            co_return std::expected<void, std::string>{};
        }
        folder = std::move(**sent);
    }
    auto state = co_await mailbox::examine(session, folder);
    if (!state)
        co_return Failure(std::move(state.error()));
    // UIDs are comparable only under one UIDVALIDITY of one folder. With the folder name included,
    // as in "7:INBOX", a different folder taken as the sent folder also counts as another
    // identity.
    const std::string identity = std::to_string(state->uid_validity) + ":" + folder;
    PeopleScan record = starting_point(*stored, identity, state->uid_next);

    std::vector<std::uint32_t> candidates;
    // A finished scan whose newest UID is 0 anchored on an empty folder: everything in it is new.
    // (Skipping this case would leave a Sent folder that was empty at the first round unread for
    // good.)
    if (record.newest_uid != 0 || record.done) {
        // As in the inbox: a server that answers "UID n:*" with nothing is read by UID FETCH.
        auto mail = co_await mailbox::new_mail(session, record.newest_uid, state->exists, state->uid_next,
                                               record.newest_uid);
        if (!mail)
            co_return Failure(std::move(mail.error()));
        auto& found = mail->uids;
        // The last entry is the highest UID. It has to be read before the list is moved from
        // below.
        if (!found.empty())
            record.newest_uid = found.back();
        candidates = highest(std::move(found), limits.per_round);
    }
    if (!record.done) {
        std::vector<std::uint32_t> older;
        // A floor_uid of 0 means the backward scan has not begun, so ALL is searched; 1 means
        // nothing can lie below, and the range would otherwise run from 1 to 0.
        if (record.floor_uid != 1) {
            imap::SearchKeys keys;
            if (record.floor_uid == 0) {
                keys.atom("ALL");
            } else {
                keys.atom("UID").range(1, record.floor_uid - 1);
            }
            auto found = co_await mailbox::search(session, std::move(keys));
            if (!found)
                co_return Failure(std::move(found.error()));
            // The bound is applied again to the answer, so that a UID at or above the floor is not
            // read and counted a second time.
            for (auto uid : *found)
                if (record.floor_uid == 0 || uid < record.floor_uid)
                    older.push_back(uid);
        }
        // The first round anchors the forward scan at the newest message present; later rounds
        // then ask only for mail above it, while the backward scan works down from there.
        if (record.newest_uid == 0)
            record.newest_uid = older.empty() ? last_uid(state->uid_next) : older.back();
        // What is left of the depth caps the round: with 4000 of 5000 scanned and 2500 per round,
        // the limit is 1000. The test for a spent depth comes first because the unsigned
        // subtraction could wrap.
        const std::uint32_t limit =
            record.scanned >= limits.depth ? 0 : std::min(limits.per_round, limits.depth - record.scanned);
        auto taken = highest(older, limit);
        // The lowest UID taken becomes the new floor. If the first search yields nothing, the
        // floor goes to 1.
        if (!taken.empty())
            record.floor_uid = taken.front();
        else if (record.floor_uid == 0)
            record.floor_uid = 1;
        record.scanned += static_cast<std::uint32_t>(taken.size());
        // Finished when everything older fitted into this round or the depth is reached. With 6000
        // old messages, two rounds of 2500 bring scanned to 5000, and the lowest 1000 stay unread.
        record.done = older.size() <= limit || record.scanned >= limits.depth;
        candidates.insert(candidates.end(), taken.begin(), taken.end());
    }
    // unique drops only neighbouring repeats, so the sort has to come first.
    std::ranges::sort(candidates);
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::vector<SeenPerson> seen;
    // 250 candidates go out as batches of 100, 100 and 50; the min keeps the last batch inside the
    // list.
    for (std::size_t i = 0; i < candidates.size(); i += kHeadersPerFetch) {
        std::vector<std::uint32_t> part(candidates.begin() + static_cast<std::ptrdiff_t>(i),
                                        candidates.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                 candidates.size(), i + kHeadersPerFetch)));
        auto sections = co_await mailbox::fetch_section(session, std::move(part), kFields);
        if (!sections)
            co_return Failure(std::move(sections.error()));
        for (const auto& [uid, bytes] : *sections) {
            auto found = people(bytes, inbox, account.address);
            std::ranges::move(found, std::back_inserter(seen));
        }
    }
    // Until this point the moved position exists only in the local record, so each failure return
    // above discards it along with the people gathered.
    record.checked_at = now;
    if (!storage.record_people(account.id, kind, record, seen))
        co_return Failure(std::string(mailbox::storage_failed));
    co_return std::expected<void, std::string>{};
}

} // namespace

std::vector<SeenPerson> people(std::string_view header, bool inbox, std::string_view own_address) {
    auto message = message::read_message(header);
    if (!message)
        return {};
    std::string at;
    // A date before 1970 is negative and would become a huge number in the unsigned cast, so it
    // leaves the time empty as an unreadable one does.
    if (auto date = message->header("Date"))
        if (auto seconds = message::header_date(*date); seconds && *seconds >= 0)
            at = clock::iso_text(static_cast<std::uint64_t>(*seconds));
    std::vector<SeenPerson> seen;
    if (inbox) {
        // The mere presence of List-Id is enough; its value is not looked at. Sent mail skips this
        // test, so an address the user wrote to counts even when it is a list.
        if (message->header("List-Id"))
            return {};
        add(message->from, PersonRole::From, own_address, at, seen);
    } else {
        add(message->to, PersonRole::To, own_address, at, seen);
        add(message->cc, PersonRole::Cc, own_address, at, seen);
    }
    return seen;
}

// For a changed identity with UIDNEXT 51 the record gets newest_uid 50, floor_uid 1 and done set:
// scan_folder then skips the backward part and asks only for UIDs above 50.
PeopleScan starting_point(const std::optional<PeopleScan>& stored, const std::string& identity,
                          std::optional<std::uint32_t> uid_next) {
    PeopleScan record;
    if (stored && stored->identity == identity) {
        record = *stored;
    } else if (stored) {
        record.newest_uid = last_uid(uid_next);
        record.floor_uid = 1;
        record.done = true;
    }
    record.identity = identity;
    return record;
}

asio::awaitable<std::expected<bool, std::string>> scan(imap::Session& session, storage::Storage& storage,
                                                       domain::AccountRecord account, std::int64_t now,
                                                       Limits limits) {
    std::vector<std::string_view> planned;
    for (auto kind : {kSentKind, kInboxKind}) {
        auto stored = storage.people_scan(account.id, kind);
        if (!stored)
            co_return std::unexpected(std::string(mailbox::storage_failed));
        // Due when never scanned, unfinished, or rested long enough: a folder finished at 1000
        // with a recheck of 1800 is due from 2800 on.
        if (!*stored || !(*stored)->done || now - (*stored)->checked_at >= limits.recheck)
            planned.push_back(kind);
    }
    // Returning before any command is sent leaves INBOX examined, as the caller had it.
    if (planned.empty())
        co_return false;
    // This state is the baseline for the answer, so it must be taken before scan_folder selects
    // another folder.
    auto before = co_await mailbox::examine(session, "INBOX");
    if (!before)
        co_return std::unexpected(std::move(before.error()));
    for (auto kind : planned)
        if (!co_await scan_folder(session, storage, account, kind, now, limits))
            break; // the rest waits for the next round
    // Runs after a failed folder too, since the sent folder may still be the selected one.
    auto after = co_await mailbox::examine(session, "INBOX");
    if (!after)
        co_return std::unexpected(std::move(after.error()));
    co_return *before != *after;
}

} // namespace corvella::sync::people
