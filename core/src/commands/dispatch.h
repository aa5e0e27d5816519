#pragma once
// The engine's single entry for named commands: finds the row of the command, reads its
// arguments in the row's order, runs the operation and writes the answer.

#include "commands/result.h"

#include <asio/awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace corvella::host {
struct Core;
}

namespace corvella::commands {

// Answers the command's JSON text; UnknownCommand with `name` exactly as given when no command has
// that name; InvalidArguments "key: reason" for the first argument that fails to read, before
// anything runs; Command with the operation's failure code. `args` may be any JSON value: one
// that is not an object has no keys.
asio::awaitable<Answer> dispatch(std::shared_ptr<host::Core> core, std::string name, nlohmann::json args);

} // namespace corvella::commands
