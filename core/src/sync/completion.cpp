#include "sync/completion.h"

namespace corvella::sync::completion {

asio::awaitable<std::expected<Completed, std::string>> run(imap::Session&, storage::Storage&,
                                                           domain::AccountRecord) {
    co_return Completed{};
}

} // namespace corvella::sync::completion
