/*
 * Passes a draft to the store and reads it back, turning a storage error into its message text;
 * neither body awaits anything, so the storage call runs inline on the executor that resumes the
 * coroutine.
 */
#include "outbox/local_drafts.h"

#include "host/core.h"

namespace corvella::outbox {

asio::awaitable<Outcome<void>> save_draft(std::shared_ptr<host::Core> core, domain::outbox::Draft draft) {
    auto saved = core->storage.save_draft(draft);
    if (!saved)
        co_return std::unexpected(saved.error().message());
    co_return Outcome<void>();
}

asio::awaitable<Outcome<std::optional<domain::outbox::Draft>>>
load_draft(std::shared_ptr<host::Core> core, std::string account_id, std::string conversation_id) {
    auto loaded = core->storage.load_draft(account_id, conversation_id);
    if (!loaded)
        co_return std::unexpected(loaded.error().message());
    co_return std::move(*loaded);
}

} // namespace corvella::outbox
