// The snooze state exchanged with the user's other devices, and its merge into the local tables.

#include "storage/snooze_sync.h"

#include "base/json/reader.h"
#include "storage/later.h"
#include "storage/storage.h"

#include <date/date.h>
#include <map>
#include <nlohmann/json.hpp>

namespace corvella::storage {

namespace {

using namespace snooze_sync;

// Lookup form of what read_state answers, keyed by thread. merge_snoozes fills it before its first
// write, so remote entries are judged against the state from before the merge.
struct LocalState {
    std::map<std::string, SyncedSnooze> snoozes;
    std::map<std::string, std::string> removed; // thread -> removed_at
};

// Drops removal records older than the window and reads what is left, ordered by thread.
StorageResult<SnoozeState> read_state(Connection& db, std::string_view account_id, std::string_view cutoff) {
    // The delete comes first so that expired removals are neither shared nor compared. With now at
    // 2024-03-31T00:00:00Z the cutoff is 2024-03-01T00:00:00Z: a removal at 2024-02-29T23:59:59Z
    // goes, one exactly at the cutoff stays.
    if (auto r = without_value(db.execute(
            "DELETE FROM mail_snooze_removed WHERE account_id = ?1 AND removed_at < ?2", account_id, cutoff));
        !r)
        return std::unexpected(r.error());
    SnoozeState state;
    // A row without updated_at counts as last changed when it was created. Row::text refuses NULL,
    // so a row lacking both times fails the whole read.
    auto snoozes = db.query_rows(
        "SELECT thread_id, anchor, until, COALESCE(updated_at, created_at) FROM mail_snoozes"
        " WHERE account_id = ?1 ORDER BY thread_id",
        [](const Row& row) -> StorageResult<SyncedSnooze> {
            SyncedSnooze snooze;
            // The order of these pointers must match the column order of the SELECT above; all
            // four are strings, so a swap would compile and go unnoticed.
            std::string* fields[] = {&snooze.thread, &snooze.anchor, &snooze.until, &snooze.at};
            for (int column = 0; column < 4; ++column) {
                auto value = row.text(column);
                if (!value)
                    return std::unexpected(value.error());
                *fields[column] = std::move(*value);
            }
            return snooze;
        },
        account_id);
    if (!snoozes)
        return std::unexpected(snoozes.error());
    state.snoozes = std::move(*snoozes);
    auto removed = db.query_rows(
        "SELECT thread_id, removed_at FROM mail_snooze_removed WHERE account_id = ?1 ORDER BY thread_id",
        [](const Row& row) -> StorageResult<SyncedRemoval> {
            auto thread = row.text(0);
            auto at = row.text(1);
            if (!thread || !at)
                return std::unexpected(!thread ? thread.error() : at.error());
            return SyncedRemoval{std::move(*thread), std::move(*at)};
        },
        account_id);
    if (!removed)
        return std::unexpected(removed.error());
    state.removed = std::move(*removed);
    return state;
}

// Every time text below compares byte by byte; the remote times were checked to have the one form
// in which that order is the time order.
bool local_is_newer(const LocalState& local, const std::string& thread, const std::string& remote_at) {
    // A tie goes to the local side, so the device's own entry read back from the mailbox changes
    // nothing. With a local time of 10:00:00Z, a remote 10:00:00Z of the same day is skipped and
    // 10:00:01Z is applied. When a thread has both a snooze and a removal, the snooze alone
    // decides.
    if (auto snooze = local.snoozes.find(thread); snooze != local.snoozes.end())
        return snooze->second.at >= remote_at;
    if (auto removal = local.removed.find(thread); removal != local.removed.end())
        return removal->second >= remote_at;
    // A thread unknown here has nothing to defend, so the remote entry applies.
    return false;
}

// The error names the key, so from_json can pass it on unchanged. A key present with a JSON null
// counts as "not a string", not as missing.
std::expected<std::string, std::string> string_member(const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    if (found == entry.end())
        return std::unexpected(std::string("missing field `") + key + "`");
    if (!found->is_string())
        return std::unexpected(std::string("field `") + key + "` is not a string");
    return found->get<std::string>();
}

} // namespace

// Checks the shape first and the numbers second: the digit arithmetic below relies on each 'd'
// position holding a digit and on the exact length.
bool snooze_sync::canonical_time(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        // 'd' stands for a digit; any other pattern character must match itself, so a lower-case
        // 't' or 'z' or a space between date and time is refused.
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i])
            return false;
    }
    auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    date::year_month_day day{date::year{number(0, 4)}, date::month{static_cast<unsigned>(number(5, 2))},
                             date::day{static_cast<unsigned>(number(8, 2))}};
    // ok() knows the month lengths and leap years: 2024-02-29 passes, 2023-02-29 and 2024-02-30 do
    // not. A leap second written as :60 is refused too.
    return day.ok() && number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) < 60;
}

// The floor to whole seconds is needed because %S prints a fraction for a finer clock, and
// canonical_time would refuse such a text.
std::string snooze_sync::time_text(std::chrono::system_clock::time_point at) {
    return date::format("%Y-%m-%dT%H:%M:%SZ", date::floor<std::chrono::seconds>(at));
}

// ordered_json writes keys in the order they are inserted, so equal states give equal texts.
std::string snooze_sync::to_json(const SnoozeState& state) {
    nlohmann::ordered_json snoozes = nlohmann::ordered_json::array();
    for (const auto& s : state.snoozes)
        snoozes.push_back({{"t", s.thread}, {"a", s.anchor}, {"u", s.until}, {"at", s.at}});
    nlohmann::ordered_json removed = nlohmann::ordered_json::array();
    for (const auto& r : state.removed)
        removed.push_back({{"t", r.thread}, {"at", r.at}});
    nlohmann::ordered_json document{{"snoozes", std::move(snoozes)}, {"removed", std::move(removed)}};
    // The replace handler puts U+FFFD where bytes are not UTF-8; the default handler would throw
    // here.
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Checks the structure only. Times pass through as plain strings, and merge_snoozes decides which
// of them are usable. Unknown keys are ignored.
std::expected<SnoozeState, std::string> snooze_sync::from_json(std::string_view text) {
    json::ReadOptions options;
    options.refuse_duplicate_keys = true;
    auto document = json::read_value(text, options);
    if (!document)
        return std::unexpected(document.error().message);
    if (!document->is_object())
        return std::unexpected("snooze state is not an object");
    SnoozeState state;
    // Three outcomes: an error when the key holds something other than an array (a JSON null
    // included), a null pointer when the key is missing, otherwise a pointer to the array. That
    // pointer leads into `document`, so it must not outlive it.
    auto entries = [&](const char* key) -> std::expected<const nlohmann::json*, std::string> {
        auto found = document->find(key);
        if (found == document->end())
            return nullptr;
        if (!found->is_array())
            return std::unexpected(std::string("`") + key + "` is not an array");
        return &*found;
    };
    auto snoozes = entries("snoozes");
    if (!snoozes)
        return std::unexpected(snoozes.error());
    if (*snoozes) {
        for (const auto& entry : **snoozes) {
            if (!entry.is_object())
                return std::unexpected("snooze entry is not an object");
            // All four are read before any is moved, so an entry is added whole or not at all; the
            // first failure in the order t, a, u, at supplies the message.
            auto t = string_member(entry, "t"), a = string_member(entry, "a"), u = string_member(entry, "u"),
                 at = string_member(entry, "at");
            for (auto* field : {&t, &a, &u, &at})
                if (!*field)
                    return std::unexpected(field->error());
            state.snoozes.push_back({std::move(*t), std::move(*a), std::move(*u), std::move(*at)});
        }
    }
    auto removed = entries("removed");
    if (!removed)
        return std::unexpected(removed.error());
    if (*removed) {
        for (const auto& entry : **removed) {
            if (!entry.is_object())
                return std::unexpected("removal entry is not an object");
            auto t = string_member(entry, "t"), at = string_member(entry, "at");
            if (!t || !at)
                return std::unexpected(!t ? t.error() : at.error());
            state.removed.push_back({std::move(*t), std::move(*at)});
        }
    }
    return state;
}

// Reading also needs the transaction, because read_state deletes expired removals before it
// selects.
StorageResult<SnoozeState> Storage::snooze_state(std::string_view account_id,
                                                 std::chrono::system_clock::time_point now) {
    const std::string cutoff = time_text(now - kWindow);
    return transaction([&](Connection& db) { return read_state(db, account_id, cutoff); });
}

// Applies the remote snoozes, then the remote removals, and answers whether a local snooze was
// written or deleted. An unusable entry is skipped without failing the rest.
StorageResult<bool> Storage::merge_snoozes(std::string_view account_id, const SnoozeState& remote,
                                           std::chrono::system_clock::time_point now) {
    const std::string cutoff = time_text(now - kWindow);
    const std::string latest_change = time_text(now + kChangeTimeLead);
    const std::string latest_until = time_text(now + kUntilHorizon);
    // A remote time outside the engine's own form, or too far ahead, would win every comparison.
    auto usable_change = [&](const std::string& at) {
        // The form is checked first because <= on texts means time order only within that form.
        // With now at 2024-05-01T12:00:00Z, a change at 2024-05-02T12:00:00Z still counts and one
        // a second later does not.
        return canonical_time(at) && at <= latest_change;
    };

    return transaction([&](Connection& db) -> StorageResult<bool> {
        auto read = read_state(db, account_id, cutoff);
        if (!read)
            return std::unexpected(read.error());
        LocalState local;
        // The key is copied before the value is moved from, since a pair builds its first member
        // first.
        for (auto& snooze : read->snoozes)
            local.snoozes.emplace(snooze.thread, std::move(snooze));
        for (auto& removal : read->removed)
            local.removed.emplace(std::move(removal.thread), std::move(removal.at));

        bool changed = false;
        for (const auto& s : remote.snoozes) {
            // With now at 2024-05-31T00:00:00Z the end must lie from 2024-05-01T00:00:00Z to
            // 2025-06-01T00:00:00Z, both included. A snooze that ended within the window is
            // therefore still merged.
            if (!usable_change(s.at) || !canonical_time(s.until) || s.until > latest_until ||
                s.until < cutoff)
                continue;
            if (local_is_newer(local, s.thread, s.at))
                continue;
            // Same anchor and end: only the change time differs, so nothing is written and the
            // merge does not report a change for it.
            if (auto own = local.snoozes.find(s.thread);
                own != local.snoozes.end() && own->second.anchor == s.anchor && own->second.until == s.until)
                continue;
            // Passes the remote change time, not now, so that the entry is not presented as a
            // fresh change made on this device.
            if (auto r = later::put_snooze(db, account_id, s.thread, s.anchor, s.until, s.at); !r)
                return std::unexpected(r.error());
            changed = true;
        }

        for (const auto& r : remote.removed) {
            if (!usable_change(r.at) || local_is_newer(local, r.thread, r.at))
                continue;
            auto deleted = later::delete_snooze(db, account_id, r.thread);
            if (!deleted)
                return std::unexpected(deleted.error());
            // Only a deletion counts as a change; recording a removal below does not set the flag.
            changed = changed || *deleted;
            // Stored even without a local snooze, so that the removal travels on to further devices.
            if (auto w = later::put_removal(db, account_id, r.thread, r.at); !w)
                return std::unexpected(w.error());
        }
        return changed;
    });
}

} // namespace corvella::storage
