// The seam between a call and the command table: the engine's interface error carries the
// dispatcher's failures one to one. A few probes of the call path itself come first, for the
// interface's own tests; every other name goes to the table.

#include "dispatch.h"

#include "commands/dispatch.h"
#include "connectors/gmail/ai/apple.h"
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

EngineError engine_error(commands::Error error) {
    switch (error.kind) {
    case commands::Error::Kind::unknown_command:
        return EngineError::unknown_command(std::move(error.field));
    case commands::Error::Kind::invalid_arguments:
        return EngineError::invalid_arguments(std::move(error.field));
    case commands::Error::Kind::command:
        break;
    }
    return EngineError::command(std::move(error.field));
}

} // namespace

asio::awaitable<Answer> dispatch(std::shared_ptr<host::Core> core, std::string name, nlohmann::json args) {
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
        auto text = co_await connectors::gmail::ai::apple::generate(text_arg(args, "instructions"),
                                                                    text_arg(args, "prompt"));
        if (!text)
            co_return std::unexpected(EngineError::command(text.error()));
        co_return compact(*text);
    }

    auto answer = co_await commands::dispatch(std::move(core), std::move(name), std::move(args));
    if (!answer)
        co_return std::unexpected(engine_error(std::move(answer.error())));
    co_return std::move(*answer);
}

} // namespace corvella::engine
