#include "commands/dispatch.h"

#include "commands/table.h"

namespace corvella::commands {

namespace {

const nlohmann::json& lookup(const nlohmann::json& args, std::string_view key) {
    static const nlohmann::json absent;
    if (!args.is_object())
        return absent;
    auto found = args.find(key);
    return found == args.end() ? absent : *found;
}

} // namespace

asio::awaitable<Answer> dispatch(std::shared_ptr<host::Core> core, std::string name, nlohmann::json args) {
    const Command* command = find_command(name);
    if (!command)
        co_return std::unexpected(Error::unknown_command(std::move(name)));

    Call call{std::move(core), {}};
    call.values.reserve(command->arguments.size());
    for (const Argument& argument : command->arguments) {
        auto value = argument.read(lookup(args, argument.key));
        if (!value)
            co_return std::unexpected(
                Error::invalid_arguments(std::string(argument.key) + ": " + value.error()));
        call.values.push_back(std::move(*value));
    }
    co_return co_await command->handler(std::move(call));
}

} // namespace corvella::commands
