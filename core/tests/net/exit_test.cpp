// The engine's runtime is never shut down: its threads keep dialling while the process that holds
// it exits. What the process's exit tears down must not be what those threads are using. The child
// below exits with the runtime's workers making TLS contexts, and lingers in its last exit handler
// (registered first, so it runs after every handler the libraries registered later) while they go
// on: every context made in that time must still work, and the child must end as it asked.
#include "host/runtime.h"
#include "net/transport.h"

#include <asio/post.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace corvella::net {
namespace {

// Trivially destructible: still there while the exit handlers run.
std::atomic<long> contexts_made{0};
std::atomic<long> contexts_refused{0};

void linger_in_the_last_exit_handler() {
    const long made_before = contexts_made.load();
    const long refused_before = contexts_refused.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::printf("while exiting: %ld made, %ld refused\n", contexts_made.load() - made_before,
                contexts_refused.load() - refused_before);
    std::fflush(stdout);
}

// Run only by the case below, in a process of its own.
TEST(TlsAtExit, DISABLED_ChildExitsWhileTheRuntimeMakesContexts) {
    // Before the runtime or anything else touches the TLS library.
    std::atexit(linger_in_the_last_exit_handler);
    auto runtime = host::runtime();
    for (unsigned i = 0; i < 4; ++i)
        asio::post(runtime->context(), [] {
            for (;;) {
                if (client_context("localhost", Settings{}))
                    ++contexts_made;
                else
                    ++contexts_refused;
            }
        });
    while (contexts_made.load() < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::exit(0);
}

TEST(TlsAtExit, ContextsMadeWhileTheProcessExitsStillWork) {
    char out_name[] = "/tmp/corvella-tls-exit-XXXXXX";
    const int out = ::mkstemp(out_name);
    ASSERT_GE(out, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=TlsAtExit.DISABLED_ChildExitsWhileTheRuntimeMakesContexts";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::ifstream in(out_name);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(out_name);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status) << "\n" << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    const auto at = text.find("while exiting: ");
    ASSERT_NE(at, std::string::npos) << text;
    long during = 0;
    long failed = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "while exiting: %ld made, %ld refused", &during, &failed), 2);
    EXPECT_GT(during, 0) << "no context was made while the child exited: the case shows nothing";
    EXPECT_EQ(failed, 0) << "contexts refused while the process exited";
}

} // namespace
} // namespace corvella::net
