#pragma once
// Commands sent through the engine's dispatcher the way the C interface sends them, for the
// suites that drive the engine by command name and JSON.

#include "commands/dispatch.h"
#include "net_peers.h"

#include <asio/io_context.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace corvella::testing {

// One command, driven to its answer on an io_context of its own.
inline commands::Answer dispatch(std::shared_ptr<host::Core> core, std::string name, nlohmann::json args) {
    asio::io_context io;
    return run(io, commands::dispatch(std::move(core), std::move(name), std::move(args)));
}

// The answer parsed as JSON, or {"error": code} for a failed command.
inline nlohmann::json answer_json(const commands::Answer& answer) {
    if (!answer)
        return {{"error", answer.error().field}};
    return nlohmann::json::parse(*answer);
}

} // namespace corvella::testing
