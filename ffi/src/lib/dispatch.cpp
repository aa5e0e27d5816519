// The commands the engine knows so far. The full command table replaces this file.

#include "dispatch.h"

#include "connectors/gmail/ai/apple.h"
#include "host/runtime.h"

#include <stdexcept>

namespace corvella::engine {

namespace {

namespace apple = connectors::gmail::ai::apple;

std::string text_arg(const nlohmann::json& args, const char* key) {
    if (!args.is_object())
        return {};
    auto found = args.find(key);
    return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

asio::awaitable<Answer> dispatch(std::shared_ptr<host::Core> core, std::string name, nlohmann::json args) {
    if (name == "mail_ai_text_status")
        co_return compact(co_await apple::status());

    // Probes of the call path itself, for the interface's own tests.
    if (name == "engine_probe_echo")
        co_return compact(args);
    if (name == "engine_probe_thread")
        co_return compact(host::this_thread_name());
    if (name == "engine_probe_emit") {
        nlohmann::json payload =
            args.is_object() && args.contains("payload") ? args["payload"] : nlohmann::json();
        core->host->emit(text_arg(args, "event"), std::move(payload));
        co_return "null";
    }
    if (name == "engine_probe_fail")
        throw std::runtime_error(text_arg(args, "message"));
    if (name == "engine_probe_generate") {
        auto text = co_await apple::generate(text_arg(args, "instructions"), text_arg(args, "prompt"));
        if (!text)
            co_return std::unexpected(EngineError::command(text.error()));
        co_return compact(*text);
    }
    co_return std::unexpected(EngineError::unknown_command(std::move(name)));
}

} // namespace corvella::engine
