#pragma once
// Where a call meets the command dispatcher. It runs inside the call's own task on the runtime.

#include "commands/dispatch.h"
#include "host/core.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace corvella::engine {

using commands::Answer;

// The command's answer (commands::dispatch). May throw: the call's task turns that into Command.
asio::awaitable<Answer> run_command(std::shared_ptr<host::Core> core, std::string name, nlohmann::json args);

// Called once on the shared state right after it is built, before any thread or task reads it.
// Nothing in the shipped engine; the test variant gives the state a clock its probes can move.
void prepare_core(host::Core& core);

#ifdef CORVELLA_ENGINE_PROBES
// The test variant's part of prepare_core.
void prepare_probed_core(host::Core& core);

// The engine's test variant only: answers the probes of the call path (an echo, the answering
// thread's name, a host event, a failure, a text generation, the count of a command so far),
// nothing for any other name.
asio::awaitable<std::optional<Answer>> probe(const std::shared_ptr<host::Core>& core, const std::string& name,
                                             const nlohmann::json& args);
#endif

} // namespace corvella::engine
