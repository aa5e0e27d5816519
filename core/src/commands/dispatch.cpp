/*
 * Looks the name up in the command table and hands the row itself, with the core and arguments, to
 * its run function.
 */
#include "commands/dispatch.h"

#include "commands/table.h"

namespace corvella::commands {

asio::awaitable<Answer> dispatch(std::shared_ptr<host::Core> core, std::string name, nlohmann::json args) {
    const Command* command = find_command(name);
    if (!command)
        co_return std::unexpected(EngineError::unknown_command(std::move(name)));
    co_return co_await command->run(std::move(core), command, std::move(args));
}

} // namespace corvella::commands
