#pragma once
// What the account lifecycle asks of its neighbours: whether the browser sign-ins are configured
// and whether an account may be watched (the sign-in layer answers both), and the account
// watchers and held sends it starts. Each is one named function here, so the lifecycle and the
// snapshot never depend on how their neighbour is built. The folders beside accounts/ that sit
// above it (sync, organize, outbox) fill these in setup/account_hooks.cpp, at the top of the
// floor, and accounts/ includes none of them.

#include "domain/account.h"
#include "wire/snapshot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace corvella::host {
struct Core;
}

namespace corvella::accounts {

// Answers that replace the sign-in layer's own (the OAuth client settings and `login::can_watch`),
// for tests that need a browser sign-in configured or not whatever the machine's settings say.
struct SignInSeams {
    std::function<bool()> google_configured;    // the Google OAuth client settings are present
    std::function<bool()> microsoft_configured; // the Microsoft application settings are present
    std::function<bool(const domain::AccountRecord&)> can_watch;
};

void install_sign_in_seams(SignInSeams seams);

bool google_configured();
bool microsoft_configured();
// "gmail" only with the Google settings, "outlook" only with the Microsoft ones, every other
// provider always.
bool can_watch(const domain::AccountRecord& account);

// Account watchers (sync/watchers.h) and held sends (outbox/delivery.h: their timers are re-armed).
void ensure_watcher(const std::shared_ptr<host::Core>& core, std::string_view account_id);
void nudge_watcher(const std::shared_ptr<host::Core>& core, std::string_view account_id);
void nudge_all_watchers(const std::shared_ptr<host::Core>& core);
void resume_held_sends(const std::shared_ptr<host::Core>& core);
std::vector<wire::snapshot::SyncStatus> watcher_statuses(const host::Core& core);

// The remote-action worker (organize/queue.h), for the folders below it that queue a move: the
// time base of a due time, and the worker's wake-up once a move is queued.
std::int64_t remote_action_now(const host::Core& core);
void schedule_remote_actions(const std::shared_ptr<host::Core>& core, std::string_view account_id);

} // namespace corvella::accounts
