// Probes of the engine's call path, compiled only into the engine's test variant: they let the
// interface's tests drive a command answered on an engine thread, a host event, a failing
// command and a text generation through the real call path.

#include "ai/device_model.h"
#include "call_path.h"
#include "host/runtime.h"

#include <stdexcept>

namespace corvella::engine {

namespace {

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

asio::awaitable<std::optional<Answer>> probe(const std::shared_ptr<host::Core>& core, const std::string& name,
                                             const nlohmann::json& args) {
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
        auto text =
            co_await ai::device_model::generate(text_arg(args, "instructions"), text_arg(args, "prompt"));
        if (!text)
            co_return std::unexpected(commands::EngineError::command(text.error()));
        co_return compact(*text);
    }
    co_return std::nullopt;
}

} // namespace corvella::engine
