// corvella-mcp --socket <path>: the MCP server that outside assistant applications start. It holds
// nothing of its own and asks the running Corvella application for every tool call.
#include "session.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

// Nothing more can be reported if even this write fails.
void write_error(std::string_view line) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

int fail() {
    write_error(corvella_mcp::stream_failure_line);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // A client that closes our output (or our standard error) must end us through the failed write
    // and exit status 1, not silently through SIGPIPE; this holds for the command-line check too.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 1) {
        // Started by hand rather than by an assistant application: say what it expects.
        write_error("usage: corvella-mcp --socket <path>\n");
        return fail();
    }
    if (argc != 3 || std::string_view(argv[1]) != "--socket") {
        return fail();
    }

    // A standard input that was never opened reads as empty input.
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF) {
        return 0;
    }

    corvella_mcp::Session session(argv[2]);
    switch (corvella_mcp::serve(STDIN_FILENO, STDOUT_FILENO, session)) {
    case corvella_mcp::Ending::input_ended:
        return 0;
    case corvella_mcp::Ending::failed:
        break;
    }
    return fail();
}
