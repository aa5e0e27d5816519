#pragma once

// The snooze state an account shares with the user's other devices through a hidden message in its
// mailbox: the local snoozes and recent removals, their JSON form, and the merge of a state read back.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::storage::snooze_sync {

// Removals are shared for this long; a remote snooze that ended longer ago is ignored.
inline constexpr std::chrono::seconds kWindow{30 * 24 * 3600};

// The state arrives from the mailbox, so anybody who can put a message there can write it, and the
// merge orders entries by comparing time texts. A remote entry takes part only when its times have
// the form the engine writes (YYYY-MM-DDTHH:MM:SSZ, where text order is time order) and lie within
// these bounds of now: a change time ("at") no more than a day ahead, which leaves room for devices
// whose clocks disagree but stops an entry from winning every later comparison; a snooze end ("u")
// no more than a year ahead.
inline constexpr std::chrono::seconds kChangeTimeLead{24 * 3600};
inline constexpr std::chrono::seconds kUntilHorizon{366 * 24 * 3600};

struct SyncedSnooze {
    std::string thread; // "t"
    std::string anchor; // "a"
    std::string until;  // "u"
    std::string at;     // "at": when the snooze last changed

    bool operator==(const SyncedSnooze&) const = default;
};

struct SyncedRemoval {
    std::string thread; // "t"
    std::string at;     // "at": when the snooze was taken away

    bool operator==(const SyncedRemoval&) const = default;
};

struct SnoozeState {
    std::vector<SyncedSnooze> snoozes;
    std::vector<SyncedRemoval> removed;

    bool operator==(const SnoozeState&) const = default;
};

// {"snoozes":[{"t","a","u","at"}...],"removed":[{"t","at"}...]} without white space; both arrays are
// always written. Text that is not UTF-8 is repaired, never refused.
std::string to_json(const SnoozeState& state);

// Reads what to_json writes. A missing "snoozes" or "removed" is an empty list; an entry that lacks
// one of its keys, repeats one or holds a value that is not a string makes the whole state unreadable.
std::expected<SnoozeState, std::string> from_json(std::string_view text);

// True when `text` is exactly YYYY-MM-DDTHH:MM:SSZ naming a real date and time.
bool canonical_time(std::string_view text);

// `at` as YYYY-MM-DDTHH:MM:SSZ (whole seconds, truncated).
std::string time_text(std::chrono::system_clock::time_point at);

} // namespace corvella::storage::snooze_sync
