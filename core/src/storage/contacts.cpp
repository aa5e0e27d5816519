/*
 * Collects who the user writes to and hears from, and turns it into a ranked contact list. The
 * data comes by two routes: record_people adds batches of sightings to the stored mail_people
 * counts, and contact_sources reads those rows together with fresh sightings taken slice by slice
 * from the messages table. mail_contacts hands both to rank_contacts, which works in memory only.
 * On either route a sighting passes through person_address and display_name, so the normalised
 * address is the key that identifies a person. Times are compared as plain text throughout, which
 * orders them correctly only while they share one fixed-width format.
 */
#include "storage/contacts.h"

#include "base/text/unicode.h"
#include "storage/storage.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unordered_map>

namespace corvella::storage::contacts {

namespace {

// Local parts of robots: counting them as people would fill completion lists with addresses nobody
// writes to.
constexpr std::array<std::string_view, 8> kAutomatedWords = {
    "noreply", "no-reply", "no_reply", "donotreply", "do-not-reply", "mailer-daemon", "postmaster", "bounce",
};

// The root locale keeps the result independent of the machine's language: under Turkish rules "I"
// would become a dotless i, and the same address would give different keys on different systems.
std::string lower_case(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// Bytes outside A-Z must match exactly, so accented letters that differ in case count as
// different.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // The length test has to come first: this form of std::equal takes no end for `b` and would
    // read past it if `b` were shorter.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

// Lower-casing comes before the word test because kAutomatedWords is matched as written, in lower
// case. The words match anywhere in the local part, so "bounces+17" is refused for containing
// "bounce". The domain is not examined, and an empty local part passes.
std::optional<std::string> person_address(std::string_view address) {
    std::string normalised = lower_case(text::trim(address));
    auto at = normalised.find('@');
    if (at == std::string::npos)
        return std::nullopt;
    // A view into `normalised`, cut at the first "@"; it must not be used once that string is
    // moved or changed.
    std::string_view local(normalised.data(), at);
    for (std::string_view word : kAutomatedWords)
        if (local.find(word) != std::string_view::npos)
            return std::nullopt;
    return normalised;
}

// Callers pass the address already normalised by person_address, so a name that only repeats the
// address, in whatever ASCII case, comes back empty and cannot displace a real name in merge or in
// the upsert.
std::string display_name(std::string_view name, std::string_view address) {
    std::string_view cleaned = text::trim(name);
    // Each end is stripped on its own, so unpaired quotes go too. Stripping stops at the first
    // other character, a space included: from "'Ann' " with its outer double quotes, the result is
    // Ann' because the space shields the last single quote.
    while (!cleaned.empty() && (cleaned.front() == '"' || cleaned.front() == '\''))
        cleaned.remove_prefix(1);
    while (!cleaned.empty() && (cleaned.back() == '"' || cleaned.back() == '\''))
        cleaned.remove_suffix(1);
    cleaned = text::trim(cleaned);
    if (cleaned.empty() || equals_ignoring_ascii_case(cleaned, address))
        return {};
    return std::string(cleaned);
}

namespace {

// One person while the contact list is built.
struct Entry {
    std::string name;
    // Time of the message that gave `name`, kept apart from last_at because the newest message may
    // carry no name. Empty while no name is known, and since every text is >= the empty one, the
    // first name found is accepted.
    std::string name_at;
    std::string last_at;
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
};

using Table = std::unordered_map<std::string, Entry>;

// Counts add up (unsigned 32-bit arithmetic); the latest time wins; a name replaces the known one
// when it is at least as recent.
void merge(Table& table, const std::string& address, std::string_view name, std::string_view at,
           std::uint32_t sent, std::uint32_t received) {
    // An unknown address gets an entry with zero counts and empty texts, so the first mention
    // follows the same path as later ones.
    Entry& entry = table[address];
    entry.sent += sent;
    entry.received += received;
    if (at > entry.last_at)
        entry.last_at = at;
    // With >= the last of several equally recent names stays, which makes the order of the calls
    // matter; contact_sources arranges its sightings with this in mind.
    if (!name.empty() && at >= entry.name_at) {
        entry.name = name;
        entry.name_at = at;
    }
}

// The cap on received mail keeps frequent senders from outranking people the user writes to: 200
// messages received and none sent score 5, while being named twice in To scores 6.
std::uint32_t score(const Entry& entry) {
    return entry.sent + std::min<std::uint32_t>(entry.received, 5);
}

} // namespace

// Each source is first merged into a table of its own, then the message table is folded into the
// people table. Summing is right within one source but not between the two, so the tables must not
// be filled together.
std::vector<Contact> rank_contacts(const ContactSources& sources, std::uint32_t limit) {
    Table from_messages;
    for (const auto& sighting : sources.sightings) {
        auto address = person_address(sighting.address);
        if (!address)
            continue;
        merge(from_messages, *address, display_name(sighting.name, *address), sighting.at,
              sent_weight(sighting.role), sighting.role == PersonRole::From ? 1 : 0);
    }
    Table people;
    for (const auto& row : sources.people) {
        auto address = person_address(row.address);
        if (!address)
            continue;
        // Two calls because a row carries two times: the counts go with last_at, the name with
        // name_at. A single call would date the name by last_at and let an old name beat a newer
        // one. Rows of the same address from several accounts add up here.
        merge(people, *address, "", row.last_at, row.sent, row.received);
        merge(people, *address, row.name, row.name_at, 0, 0);
    }
    // The people table was counted from whole folders, the messages from what is stored now: the two
    // see much of the same mail, so adding them would count it twice.
    for (auto& [address, seen] : from_messages) {
        // A person known only from the messages is copied whole; the steps below run only when
        // both sources know the address. With 12 sent and 4 received in the row, and 6 and 9 from
        // the messages, the entry ends at 12 and 9.
        auto [it, fresh] = people.try_emplace(address, seen);
        if (fresh)
            continue;
        Entry& entry = it->second;
        entry.sent = std::max(entry.sent, seen.sent);
        entry.received = std::max(entry.received, seen.received);
        entry.last_at = std::max(entry.last_at, seen.last_at);
        if (!seen.name.empty() && seen.name_at >= entry.name_at) {
            entry.name = seen.name;
            entry.name_at = seen.name_at;
        }
    }
    // Removed after the join, so neither source can bring them back, and before ranking, so they
    // take no place within `limit`. The match is exact: these addresses must be lower-cased like
    // the keys.
    for (const auto& own : sources.own_addresses)
        people.erase(own);

    // Pointers into `people` avoid copying strings while sorting; no entry may be erased from the
    // table until the contacts are built.
    std::vector<std::pair<const std::string*, const Entry*>> ranked;
    ranked.reserve(people.size());
    for (const auto& [address, entry] : people)
        ranked.emplace_back(&address, &entry);
    // Entries equal in both score and time come out in no particular order.
    auto better = [](const auto& a, const auto& b) {
        const auto score_a = score(*a.second), score_b = score(*b.second);
        if (score_a != score_b)
            return score_a > score_b;
        return a.second->last_at > b.second->last_at;
    };
    // Clamped because partial_sort needs its middle inside the range. A limit of 0 gives an empty
    // list, and one above the number of people gives them all.
    const std::size_t kept = std::min<std::size_t>(limit, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end(),
                      better);
    std::vector<Contact> contacts;
    contacts.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const auto& [address, entry] = ranked[i];
        contacts.push_back({entry->name, *address, entry->last_at, entry->sent, entry->received});
    }
    return contacts;
}

} // namespace corvella::storage::contacts

namespace corvella::storage {

using contacts::PeopleScan;
using contacts::PersonRole;
using contacts::SeenPerson;

// An empty optional means no progress is recorded for this folder; a column that cannot be read is
// an error instead.
StorageResult<std::optional<PeopleScan>> Storage::people_scan(std::string_view account_id,
                                                              std::string_view folder) {
    return transaction([&](Connection& db) {
        return db.query_row(
            "SELECT identity, newest_uid, floor_uid, scanned, done, checked_at FROM mail_people_scans"
            " WHERE account_id = ?1 AND folder = ?2",
            [](const Row& row) -> StorageResult<PeopleScan> {
                PeopleScan scan;
                auto identity = row.text(0);
                if (!identity)
                    return std::unexpected(identity.error());
                scan.identity = std::move(*identity);
                // Column numbers follow the order of the SELECT list, so a change there has to be
                // repeated here.
                const std::pair<int, std::uint32_t*> numbers[] = {
                    {1, &scan.newest_uid}, {2, &scan.floor_uid}, {3, &scan.scanned}};
                for (const auto& [column, field] : numbers) {
                    auto value = row.integer<std::uint32_t>(column);
                    if (!value)
                        return std::unexpected(value.error());
                    *field = *value;
                }
                auto done = row.integer<bool>(4);
                if (!done)
                    return std::unexpected(done.error());
                scan.done = *done;
                auto checked_at = row.integer<std::int64_t>(5);
                if (!checked_at)
                    return std::unexpected(checked_at.error());
                scan.checked_at = *checked_at;
                return scan;
            },
            account_id, folder);
    });
}

// Counts and progress share one transaction because the upsert adds to what is stored: progress
// saved separately could leave a batch counted twice or not at all. With no sightings the progress
// is still written.
StorageResult<void> Storage::record_people(std::string_view account_id, std::string_view folder,
                                           const PeopleScan& scan, const std::vector<SeenPerson>& sightings) {
    return transaction([&](Connection& db) -> StorageResult<void> {
        // Applies the rules of merge in SQL. A To mention takes a stored sent count of 4 to 7.
        // Both CASE conditions read the row as it was before the update, and must stay identical
        // so that a name and its time change together.
        auto upsert =
            db.prepare("INSERT INTO mail_people(account_id, address, name, name_at, sent, received, last_at)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(account_id, address) DO UPDATE SET"
                       " sent = sent + excluded.sent, received = received + excluded.received,"
                       " last_at = max(last_at, excluded.last_at),"
                       " name = CASE WHEN excluded.name <> '' AND excluded.name_at >= name_at THEN "
                       "excluded.name ELSE name END,"
                       " name_at = CASE WHEN excluded.name <> '' AND excluded.name_at >= name_at"
                       "           THEN excluded.name_at ELSE name_at END");
        if (!upsert)
            return std::unexpected(upsert.error());
        for (const auto& sighting : sightings) {
            auto address = contacts::person_address(sighting.address);
            if (!address)
                continue;
            const std::string name = contacts::display_name(sighting.name, *address);
            // A nameless sighting must not leave its time behind: if a message from May without a
            // name stored its time, the name in a message from March, read later, would be refused
            // as older.
            const std::string name_at = name.empty() ? std::string() : sighting.at;
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            upsert->reset();
            upsert->bind(account_id, *address, name, name_at, contacts::sent_weight(sighting.role),
                         sighting.role == PersonRole::From ? 1 : 0, sighting.at);
            if (auto done = upsert->run(); !done)
                return std::unexpected(done.error());
        }
        // The values replace the stored ones, unlike the counts above, so `scan` has to hold the
        // folder's full progress and not an increment.
        auto progress = db.execute(
            "INSERT INTO mail_people_scans(account_id, folder, identity, newest_uid, floor_uid, scanned, "
            "done,"
            " checked_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(account_id, folder) DO UPDATE "
            "SET"
            " identity = excluded.identity, newest_uid = excluded.newest_uid, floor_uid = excluded.floor_uid,"
            " scanned = excluded.scanned, done = excluded.done, checked_at = excluded.checked_at",
            account_id, folder, scan.identity, scan.newest_uid, scan.floor_uid, scan.scanned, scan.done,
            scan.checked_at);
        if (!progress)
            return std::unexpected(progress.error());
        return {};
    });
}

namespace {

// Messages read per transaction while the contact list is built. The storage lock is released
// between slices, so a sync pass or a command waits for one slice at most (a few milliseconds)
// instead of a scan of the whole mailbox. Slices see the store at slightly different moments: a
// message stored or removed meanwhile may be counted or missed once, which a ranking of people by
// how often they write can bear.
constexpr std::int64_t kSliceRows = 4096;

// Senders of received non-list mail, and the own mail's recipient lists still as stored: the lists
// are parsed after the lock is released.
constexpr const char* kSliceSql =
    "SELECT m.author_self, m.sender_address, COALESCE(m.sender_name, ''), m.sent_at,"
    " CASE WHEN m.author_self = 1 THEN m.to_json END, CASE WHEN m.author_self = 1 THEN m.cc_json END"
    " FROM messages m CROSS JOIN accounts a ON a.id = m.account_id"
    " WHERE m.rowid >= ?1 AND m.rowid < ?2 AND a.service = 'email' AND (m.author_self = 1"
    "   OR (m.author_self = 0 AND m.list_id IS NULL AND instr(m.sender_address, '@') > 0))"
    " ORDER BY m.rowid";

struct StoredMessage {
    bool own = false;
    std::string sender_address;
    std::string sender_name;
    std::string at;
    // Both lists are filled only for the user's own messages; kSliceSql gives NULL for received
    // ones.
    std::optional<std::string> to_json;
    std::optional<std::string> cc_json;
};

StorageResult<StoredMessage> read_stored(const Row& row) {
    StoredMessage message;
    auto own = row.integer<bool>(0);
    if (!own)
        return std::unexpected(own.error());
    message.own = *own;
    auto address = row.optional_text(1);
    auto name = row.text(2);
    auto at = row.text(3);
    auto to = row.optional_text(4);
    auto cc = row.optional_text(5);
    if (!address)
        return std::unexpected(address.error());
    if (!name)
        return std::unexpected(name.error());
    if (!at)
        return std::unexpected(at.error());
    if (!to)
        return std::unexpected(to.error());
    if (!cc)
        return std::unexpected(cc.error());
    // Only an own message can lack a sender address here, since the instr test in kSliceSql drops
    // received rows without one, and for own messages the sender is not used.
    message.sender_address = address->value_or("");
    message.sender_name = std::move(*name);
    message.at = std::move(*at);
    message.to_json = std::move(*to);
    message.cc_json = std::move(*cc);
    return message;
}

// The recipients of a stored list: an object gives its address and name, a text is an address.
// A list that does not parse, and entries of any other kind, name nobody.
void add_recipients(const std::optional<std::string>& list, const std::string& at, PersonRole role,
                    std::vector<SeenPerson>& out) {
    if (!list)
        return;
    // With exceptions turned off, malformed text yields a discarded value, which is not an array
    // and so ends at the next test.
    auto parsed = nlohmann::json::parse(*list, nullptr, false);
    if (!parsed.is_array())
        return;
    // A missing key or a value that is not a string reads as empty. An entry without an address is
    // still added, and person_address drops it later for having no "@".
    auto text_of = [](const nlohmann::json& object, const char* key) {
        auto found = object.find(key);
        return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    for (const auto& entry : parsed) {
        if (entry.is_object())
            out.push_back({text_of(entry, "address"), text_of(entry, "name"), at, role});
        else if (entry.is_string())
            out.push_back({entry.get<std::string>(), "", at, role});
    }
}

} // namespace

// Small tables are read in one transaction, then the messages in one transaction per slice. Any
// failed read ends the call with its error, so a partial set of sources is never returned.
StorageResult<contacts::ContactSources> Storage::contact_sources() {
    contacts::ContactSources sources;
    std::int64_t last_rowid = 0;
    auto small = transaction([&](Connection& db) -> StorageResult<void> {
        auto people = db.query_rows(
            "SELECT p.address, p.name, p.name_at, p.sent, p.received, p.last_at"
            " FROM mail_people p JOIN accounts a ON a.id = p.account_id WHERE a.service = 'email'",
            [](const Row& row) -> StorageResult<contacts::PersonRow> {
                contacts::PersonRow person;
                const std::pair<int, std::string*> texts[] = {
                    {0, &person.address}, {1, &person.name}, {2, &person.name_at}, {5, &person.last_at}};
                for (const auto& [column, field] : texts) {
                    auto value = row.text(column);
                    if (!value)
                        return std::unexpected(value.error());
                    *field = std::move(*value);
                }
                auto sent = row.integer<std::uint32_t>(3);
                if (!sent)
                    return std::unexpected(sent.error());
                auto received = row.integer<std::uint32_t>(4);
                if (!received)
                    return std::unexpected(received.error());
                person.sent = *sent;
                person.received = *received;
                return person;
            });
        if (!people)
            return std::unexpected(people.error());
        sources.people = std::move(*people);

        // SQLite's built-in lower() folds ASCII letters only.
        auto own = db.query_rows("SELECT lower(address) FROM accounts WHERE service = 'email'",
                                 [](const Row& row) { return row.text(0); });
        if (!own)
            return std::unexpected(own.error());
        sources.own_addresses = std::move(*own);

        auto last = db.query_row("SELECT max(rowid) FROM messages",
                                 [](const Row& row) { return row.optional_integer<std::int64_t>(0); });
        if (!last)
            return std::unexpected(last.error());
        // max() over an empty table still returns one row, holding NULL, hence the two steps: the
        // first covers no row, the second a NULL. Both give 0.
        last_rowid = last->value_or(std::nullopt).value_or(0);
        return {};
    });
    if (!small)
        return std::unexpected(small.error());

    // Senders (weight 0), then the To (3) and Cc (2) recipients of the user's own mail, list mail
    // included: writing to a list address is still writing to it. Each kind in message order, as
    // the ranking's tie on equal times keeps the later name.
    std::vector<SeenPerson> to_sightings;
    std::vector<SeenPerson> cc_sightings;
    // Slices are ranges of rowids, not counts of rows, so gaps left by deleted messages only make
    // a slice smaller. A last rowid of 9000 gives three slices, starting at 0, 4096 and 8192.
    for (std::int64_t from = 0; from <= last_rowid; from += kSliceRows) {
        auto slice = transaction(
            [&](Connection& db) { return db.query_rows(kSliceSql, read_stored, from, from + kSliceRows); });
        if (!slice)
            return std::unexpected(slice.error());
        for (auto& message : *slice) {
            if (!message.own) {
                // The time is copied while the address and name are moved.
                sources.sightings.push_back({std::move(message.sender_address),
                                             std::move(message.sender_name), message.at, PersonRole::From});
                continue;
            }
            add_recipients(message.to_json, message.at, PersonRole::To, to_sightings);
            add_recipients(message.cc_json, message.at, PersonRole::Cc, cc_sightings);
        }
    }
    sources.sightings.reserve(sources.sightings.size() + to_sightings.size() + cc_sightings.size());
    // Senders are already in place, so To and then Cc follow. If one message names a person "Ann"
    // in To and "Annie" in Cc, the times are equal and merge keeps "Annie".
    for (auto* kind : {&to_sightings, &cc_sightings})
        std::move(kind->begin(), kind->end(), std::back_inserter(sources.sightings));
    return sources;
}

StorageResult<std::vector<contacts::Contact>> Storage::mail_contacts(std::uint32_t limit) {
    auto sources = contact_sources();
    if (!sources)
        return std::unexpected(sources.error());
    // Ranking runs after the lock is released: merging and sorting every person must not hold up the
    // sync passes and commands waiting on the storage.
    return contacts::rank_contacts(*sources, limit);
}

} // namespace corvella::storage
