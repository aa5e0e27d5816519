#pragma once
// Snooze sync through the mailbox: with the setting "snooze_sync" on, each account's snoozes are
// mirrored into one hidden state message in the account's own mailbox (the Gmail label "Corvella"
// on REST accounts, the IMAP folder "Corvella" under the folder prefix elsewhere), and every state
// message found there is merged into the local tables first, so installations sharing an account
// converge. A run reads every copy, merges each, writes one fresh copy unless exactly one copy
// already equals the local state, then removes the copies it read. Runs of one account never
// overlap; an unforced run (after a sync) goes ahead at most once per `Timing::unforced_gap`.
//
// Every failure ends a run quietly: no event, no code, no retry of its own.

#include "base/outcome.h"
#include "storage/snooze_sync.h"

#include <asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::host {
struct Core;
}

namespace corvella::sync::snooze_sync {

using storage::snooze_sync::SnoozeState;

// The setting's key and its "on" value.
inline constexpr std::string_view kSetting = "snooze_sync";
// The product's own mail domain, on the right of the state message's Message-ID.
inline constexpr std::string_view kMailDomain = "corvella.app";
// The marker header and its value.
inline constexpr std::string_view kMarker = "X-Corvella-State";
inline constexpr std::string_view kMarkerValue = "snoozes";
inline constexpr std::string_view kSubject = "Corvella: conversas adiadas (usado pelo app, não apague)";
// Most messages listed under the label per run (REST).
inline constexpr std::uint32_t kListLimit = 500;

struct Timing {
    std::chrono::steady_clock::duration delay = std::chrono::seconds(3);          // change → forced run
    std::chrono::steady_clock::duration unforced_gap = std::chrono::seconds(120); // between unforced runs
    std::chrono::steady_clock::duration fetch = std::chrono::seconds(180);        // one IMAP FETCH
    std::chrono::steady_clock::duration write = std::chrono::seconds(30);         // APPEND, STORE, EXPUNGE
};
Timing timing();
void set_timing(Timing timing);

// The whole state message, CRLF lines: headers in fixed order, the state's JSON in Base64 lines of
// 76 characters. `now` is formatted in the machine's local time zone for the Date header.
std::string message(std::string_view address, const SnoozeState& state,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// The state carried by the raw bytes of one fetched message; none for anything that is not a
// readable state message (no marker, another marker value, no text part, bad JSON).
std::optional<SnoozeState> read(std::string_view bytes);

// "mail_snooze_sync": true exactly when the setting reads "on"; a storage failure answers false.
asio::awaitable<bool> mail_snooze_sync(std::shared_ptr<host::Core> core);
// "mail_set_snooze_sync": stores the switch, and when switched on arms a run for every account.
asio::awaitable<Outcome<bool>> mail_set_snooze_sync(std::shared_ptr<host::Core> core, bool on);

// Arms a forced run for the account after `Timing::delay`, when the setting is on.
void schedule(std::shared_ptr<host::Core> core, std::string account_id);
// Spawns an unforced run on the runtime (the watchers' after-sync step).
void start(std::shared_ptr<host::Core> core, std::string account_id);
// One run; its effects are the mailbox, the local snooze tables and "gmail:sync" when a merge
// changed something and the run succeeded.
asio::awaitable<void> run(std::shared_ptr<host::Core> core, std::string account_id, bool force);

// Forgets every account's last run start (tests).
void forget_runs();

} // namespace corvella::sync::snooze_sync
