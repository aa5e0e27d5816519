// The one place where the routines download an answer's files from the server.
#include "host/core.h"
#include "outbox/download.h"
#include "tasks/replies.h"

namespace corvella::tasks::replies {

// Finds the answer's place on the server from its account and message id, then fetches just the
// given attachments there. Codes from either step pass through unchanged, and one failure yields
// no parts at all.
asio::awaitable<Outcome<std::vector<OutgoingPart>>> fetch_files(std::shared_ptr<host::Core> core,
                                                                domain::AccountRecord account,
                                                                PendingReply reply,
                                                                std::vector<domain::MailAttachment> files) {
    auto located = outbox::download::locate(core->storage, account.id, reply.message_id);
    if (!located)
        co_return std::unexpected(std::move(located.error()));
    // The account, location and file list are moved away here, so nothing after this line may read
    // them.
    auto fetched = co_await outbox::download::fetch_parts(core, std::move(account), std::move(*located),
                                                          std::move(files));
    if (!fetched)
        co_return std::unexpected(std::move(fetched.error()));
    std::vector<OutgoingPart> parts;
    // Parts keep the order of the download, and their bytes are moved, not copied, since files can
    // be large.
    for (auto& file : *fetched)
        parts.push_back({std::move(file.name), std::move(file.mime), std::move(file.bytes)});
    co_return parts;
}

} // namespace corvella::tasks::replies
