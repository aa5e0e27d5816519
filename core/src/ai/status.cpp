#include "ai/status.h"

#include "ai/service.h"
#include "host/core.h"

namespace corvella::ai {

namespace {

constexpr const char* kProvider = "Pelk (Lintwell)";
constexpr const char* kProviderConfigured = "Pelk (Lintwell), pelo Corvella";

} // namespace

asio::awaitable<bool> app_set_ai_access(std::shared_ptr<host::Core>, json::LenientText server,
                                        json::LenientText token) {
    if (server.value && token.value)
        service::set_server_access(service::Access{std::move(*server.value), std::move(*token.value)});
    else
        service::set_server_access(std::nullopt);
    co_return true;
}

asio::awaitable<Outcome<domain::identity::AiStatus>> mail_ai_status(std::shared_ptr<host::Core> core) {
    auto usage = core->storage.ai_usage();
    if (!usage)
        co_return std::unexpected(std::string("storage_failed"));
    domain::identity::AiStatus status;
    status.configured = service::Service::configured().has_value();
    status.provider = status.configured ? kProviderConfigured : kProvider;
    status.messages_30_days = usage->classifications;
    status.chars_30_days = usage->characters;
    co_return status;
}

} // namespace corvella::ai
