// Must not compile: the row names two keys for a handler of one argument.
#include "commands/table.h"

namespace {

asio::awaitable<corvella::Outcome<void>> one_argument(std::shared_ptr<corvella::host::Core>, std::string) {
    co_return corvella::Outcome<void>();
}

const corvella::commands::Command mismatched =
    corvella::commands::row<&one_argument>("mismatched", "first", "second");

} // namespace
