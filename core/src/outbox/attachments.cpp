/*
 * Runs the composer's two staging commands without suspending: each makes one call into the
 * compose layer on the core's data directory. Only staging can report an error, which
 * accounts::ui_error rewrites first; unstaging answers success whatever the id was.
 */
#include "outbox/attachments.h"

#include "accounts/errors.h"
#include "content/compose/outgoing.h"
#include "host/core.h"

namespace corvella::outbox {

asio::awaitable<Outcome<domain::outbox::StagedFile>> mail_attachment_stage(std::shared_ptr<host::Core> core,
                                                                           std::string name, std::string mime,
                                                                           std::string data) {
    auto staged = content::compose::outgoing::stage(core->data_dir, name, mime, data);
    if (!staged)
        co_return std::unexpected(accounts::ui_error(staged.error()));
    co_return std::move(*staged);
}

asio::awaitable<Outcome<void>> mail_attachment_unstage(std::shared_ptr<host::Core> core, std::string id) {
    content::compose::outgoing::unstage(core->data_dir, id);
    co_return Outcome<void>{};
}

} // namespace corvella::outbox
