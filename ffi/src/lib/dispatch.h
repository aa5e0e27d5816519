#pragma once
// The one seam between a call and the command it names: `dispatch` picks the command, runs
// it and writes its answer. It runs inside the call's own task on the runtime.

#include "engine_error.h"
#include "host/core.h"

#include <asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace corvella::engine {

using Answer = std::expected<std::string, EngineError>;

// Answers the command's JSON text, UnknownCommand with `name` as given, InvalidArguments or
// Command with a code. May throw: the call's task turns that into Command.
asio::awaitable<Answer> dispatch(std::shared_ptr<host::Core> core, std::string name, nlohmann::json args);

#ifdef CORVELLA_ENGINE_PROBES
// The engine's test variant only: answers the probes of the call path (an echo, the answering
// thread's name, a host event, a failure, a text generation), nothing for any other name.
asio::awaitable<std::optional<Answer>> probe(const std::shared_ptr<host::Core>& core, const std::string& name,
                                             const nlohmann::json& args);
#endif

} // namespace corvella::engine
