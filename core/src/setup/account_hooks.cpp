/*
 * Connects the accounts code to sign-in, watchers, the outbox and the action queue. The sign-in
 * questions first ask a replaceable set of functions shared by the whole process and fall back to
 * the real clients where none is installed. The remaining functions pass straight through to the
 * sync, outbox and organize services.
 */
#include "accounts/hooks.h"
#include "accounts/login.h"
#include "accounts/oauth.h"
#include "organize/queue.h"
#include "outbox/delivery.h"
#include "sync/watchers.h"

#include <mutex>

namespace corvella::accounts {

namespace {

// Guards every read and replacement of the installed functions.
std::mutex seams_lock;
SignInSeams& seams() {
    static SignInSeams installed;
    return installed;
}

// Returns a copy, so the lock is released before the caller runs the function. The mutex is not
// recursive: calling under it would deadlock if that function came back to these hooks.
template <class R, class... A> std::function<R(A...)> current(std::function<R(A...)> SignInSeams::*member) {
    std::lock_guard held(seams_lock);
    return seams().*member;
}

} // namespace

void install_sign_in_seams(SignInSeams installed) {
    std::lock_guard held(seams_lock);
    // Replaces the whole set, so a member left empty in the new one returns to its default.
    seams() = std::move(installed);
}

bool google_configured() {
    if (auto answer = current(&SignInSeams::google_configured))
        return answer();
    return DesktopClient::configured();
}

bool microsoft_configured() {
    if (auto answer = current(&SignInSeams::microsoft_configured))
        return answer();
    return MicrosoftClient::configured();
}

bool can_watch(const domain::AccountRecord& account) {
    if (auto answer = current(&SignInSeams::can_watch))
        return answer(account);
    // One installed configuration answer is enough to bypass the login check for all accounts.
    // With only the Google one installed, an "outlook" account still asks the real Microsoft
    // client, and a provider other than these two can be watched.
    if (current(&SignInSeams::google_configured) || current(&SignInSeams::microsoft_configured)) {
        if (account.provider == "gmail")
            return google_configured();
        if (account.provider == "outlook")
            return microsoft_configured();
        return true;
    }
    return login::can_watch(account);
}

void ensure_watcher(const std::shared_ptr<host::Core>& core, std::string_view account_id) {
    sync::watchers(*core).ensure(core, account_id);
}
void nudge_watcher(const std::shared_ptr<host::Core>& core, std::string_view account_id) {
    sync::watchers(*core).nudge(account_id);
}
void nudge_all_watchers(const std::shared_ptr<host::Core>& core) {
    sync::watchers(*core).nudge_all();
}
void resume_held_sends(const std::shared_ptr<host::Core>& core) {
    outbox::resume_held(core);
}
std::vector<wire::snapshot::SyncStatus> watcher_statuses(const host::Core& core) {
    std::vector<wire::snapshot::SyncStatus> out;
    // Each status is moved field by field into the wire form, in the order the watchers list them.
    for (auto& status : sync::watchers(core).statuses())
        out.push_back({std::move(status.account_id), std::move(status.state),
                       std::move(status.last_synced_at), std::move(status.error)});
    return out;
}

std::int64_t remote_action_now(const host::Core& core) {
    return organize::queue::now(core);
}

void schedule_remote_actions(const std::shared_ptr<host::Core>& core, std::string_view account_id) {
    organize::queue::schedule(core, std::string(account_id));
}

} // namespace corvella::accounts
