// The seam between a call and the command table: the engine's interface error carries the
// dispatcher's failures one to one. Only the engine's test variant answers a few probes of the
// call path itself first (ffi/tests/engine_probes.cpp); the shipped engine has none, so every
// name outside the table is unknown.

#include "dispatch.h"

#include "commands/dispatch.h"

namespace corvella::engine {

namespace {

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
#ifdef CORVELLA_ENGINE_PROBES
    if (auto probed = co_await probe(core, name, args))
        co_return std::move(*probed);
#endif
    auto answer = co_await commands::dispatch(std::move(core), std::move(name), std::move(args));
    if (!answer)
        co_return std::unexpected(engine_error(std::move(answer.error())));
    co_return std::move(*answer);
}

} // namespace corvella::engine
