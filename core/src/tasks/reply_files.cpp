// The one place where the routines download an answer's files from the server.
#include "tasks/replies.h"

namespace corvella::tasks::replies {

// The engine's attachment download is not part of this build yet: an answer whose follow-up must
// carry files fails with the download's own failure code, and one without files is handled fully.
asio::awaitable<Outcome<std::vector<OutgoingPart>>> fetch_files(std::shared_ptr<host::Core>,
                                                                domain::AccountRecord, PendingReply,
                                                                std::vector<domain::MailAttachment>) {
    co_return std::unexpected(std::string("download_failed"));
}

} // namespace corvella::tasks::replies
