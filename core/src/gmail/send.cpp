#include "gmail/send.h"

namespace corvella::gmail::send {
namespace {

asio::awaitable<std::expected<std::string, SendFailure>>
send_with(ClientOptions options, domain::server::Login login, smtp::OutgoingMessage message) {
    if (!login.has_access_token())
        co_return std::unexpected(SendFailure{SendFailure::Kind::retry, ""});
    auto client = Client::for_identity(std::get<domain::server::AccessToken>(login.secret).token,
                                       login.address, std::move(options));
    if (!client)
        co_return std::unexpected(SendFailure{SendFailure::Kind::retry, ""});
    co_return co_await client->send_raw(std::move(message));
}

} // namespace

smtp::RestSend rest_send(ClientOptions options) {
    return [options = std::move(options)](const domain::server::Login& login,
                                          const smtp::OutgoingMessage& message) {
        return send_with(options, login, message);
    };
}

} // namespace corvella::gmail::send
