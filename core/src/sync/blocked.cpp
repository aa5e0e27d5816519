/*
 * Changes the stored lists of blocked senders and muted conversations, and turns them into queued
 * moves after a synchronisation. The commands work on storage alone and answer with the list read
 * back after the write, so the caller gets what the store holds and not an echo of its request. No
 * mail moves until `after_sync` matches the inbox against both lists.
 */
#include "sync/blocked.h"

#include "accounts/hooks.h"
#include "accounts/identities.h"
#include "base/clock.h"
#include "host/core.h"

namespace corvella::sync::blocked {
namespace {

Outcome<Addresses> listed(host::Core& core) {
    auto list = core.storage.blocked_senders();
    if (!list)
        return std::unexpected(std::string("storage_failed"));
    return std::move(*list);
}

} // namespace

asio::awaitable<Outcome<Addresses>> mail_block_sender(std::shared_ptr<host::Core> core, std::string address) {
    if (!core->storage.block_sender(address, clock::iso_ago(0, core->clock)))
        co_return std::unexpected(std::string("invalid_recipient"));
    co_return listed(*core);
}

asio::awaitable<Outcome<Addresses>> mail_unblock_sender(std::shared_ptr<host::Core> core,
                                                        std::string address) {
    if (!core->storage.unblock_sender(address))
        co_return std::unexpected(std::string("storage_failed"));
    co_return listed(*core);
}

asio::awaitable<Outcome<Addresses>> mail_blocked_senders(std::shared_ptr<host::Core> core) {
    co_return listed(*core);
}

asio::awaitable<Outcome<std::vector<std::string>>>
mail_mute(std::shared_ptr<host::Core> core, std::string account_id, std::string thread_id, bool on) {
    if (!core->storage.mute_thread(account_id, thread_id, on, clock::iso_ago(0, core->clock)))
        co_return std::unexpected(std::string("storage_failed"));
    auto muted = core->storage.muted_threads(account_id);
    if (!muted)
        co_return std::unexpected(std::string("storage_failed"));
    co_return std::move(*muted);
}

void after_sync(const std::shared_ptr<host::Core>& core, const std::string& account_id) {
    auto blocked = core->storage.blocked_threads(account_id);
    auto muted = core->storage.muted_inbox_threads(account_id);
    bool queued = false;
    // The inbox message the store reported becomes the move's anchor, and the move is due at once
    // by the clock of the remote actions.
    auto queue = [&](const storage::blocked::InboxThreadRecord& thread, const char* target) {
        storage::actions::MoveRequest move;
        move.id = accounts::random_uuid();
        move.account_id = account_id;
        move.thread_id = thread.thread_id;
        move.source = "inbox";
        move.target = target;
        move.anchor = thread.message_id;
        move.subject = thread.subject;
        move.due_at = accounts::remote_action_now(*core);
        // Two checks: the call succeeded and the value it returned counts as true. Otherwise
        // `queued` stays as it was and the loop goes on with the next conversation.
        if (auto id = core->storage.queue_move(move); id && *id)
            queued = true;
    };
    // Each list is tested on its own, so a failed read of the blocked threads still lets the muted
    // ones be archived.
    if (blocked)
        for (const auto& thread : *blocked)
            queue(thread, "trash");
    if (muted)
        for (const auto& thread : *muted)
            queue(thread, "archive");
    // Runs once after both loops, however many moves were queued; with none queued, nothing is
    // scheduled and no event is emitted.
    if (queued) {
        accounts::schedule_remote_actions(core, account_id);
        core->emit_sync(account_id, true);
    }
}

} // namespace corvella::sync::blocked
