// What follows every synchronisation of an account, for the IMAP and the REST watchers alike
// (declared in sync/watcher_session.h). Most of it is work of the folders above sync (the rules,
// the remote-action worker, delivery, the drafts mirror), so it is defined here, at the top of the
// floor, and sync does not include them.
#include "ai/signin_notices.h"
#include "host/core.h"
#include "organize/queue.h"
#include "organize/rules.h"
#include "outbox/delivery.h"
#include "outbox/server_drafts.h"
#include "sync/blocked.h"
#include "sync/offline_index.h"
#include "sync/search_merge.h"
#include "sync/snooze_sync.h"
#include "sync/unread.h"
#include "sync/watcher_session.h"

namespace corvella::sync::watcher {

void after_sync(const std::shared_ptr<host::Core>& core, const std::string& account_id) {
    ai::signin::after_sync(core, account_id);
    blocked::after_sync(core, account_id);
    (void)organize::rules::apply(core, account_id, std::nullopt);
    if (auto marked = core->storage.mark_alias_messages(account_id); marked && *marked > 0)
        core->emit_sync(account_id, true);
    outbox::start_deliver_due(core, account_id);
    unread::start_push_seen(core, account_id);
    organize::queue::schedule(core, account_id);
    outbox::server_drafts::start_mirror(core, account_id);
    offline_index::start(core, account_id);
    snooze_sync::start(core, account_id);
    search_merge::start(core);
}

} // namespace corvella::sync::watcher
