#include "ai/text_program.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace corvella::ai::text_program {

namespace {

struct FallbackSlot {
    std::mutex lock;
#ifdef CORVELLA_TEXT_PROGRAM
    std::optional<std::filesystem::path> path = std::filesystem::path(CORVELLA_TEXT_PROGRAM);
#else
    std::optional<std::filesystem::path> path;
#endif
};

FallbackSlot& fallback_slot() {
    static FallbackSlot slot;
    return slot;
}

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

// A started program that is killed and reaped unless it was reaped already.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    // True once the program has exited (and was reaped); false while it runs.
    std::expected<bool, int> exited() {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done < 0)
            return errno == EINTR ? std::expected<bool, int>(false) : std::unexpected(errno);
        if (done == 0)
            return false;
        pid_ = -1;
        return true;
    }

private:
    pid_t pid_;
};

using Clock = std::chrono::steady_clock;

int wait_millis(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 50));
}

} // namespace

void set_fallback(std::optional<std::filesystem::path> path) {
    auto& slot = fallback_slot();
    std::lock_guard lock(slot.lock);
    slot.path = std::move(path);
}

std::optional<std::filesystem::path> helper() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && executable.has_parent_path()) {
        auto beside = executable.parent_path() / "corvella-ai";
        if (is_file(beside))
            return beside;
    }
    std::optional<std::filesystem::path> fallback;
    {
        auto& slot = fallback_slot();
        std::lock_guard lock(slot.lock);
        fallback = slot.path;
    }
    if (fallback && !fallback->empty() && is_file(*fallback))
        return fallback;
    return std::nullopt;
}

std::expected<std::string, std::string> exchange(const std::filesystem::path& program, std::string_view input,
                                                 Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    const std::unexpected<std::string> failed(std::string("text_failed"));

    // Standard input is a socket so that writing to a program that quit early fails with EPIPE
    // (MSG_NOSIGNAL) instead of raising SIGPIPE in the whole engine.
    int input_pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input_pair) != 0)
        return std::unexpected(std::string("text_unavailable"));
    Descriptor ours_in(input_pair[0]), theirs_in(input_pair[1]);
    int output_pipe[2];
    if (::pipe2(output_pipe, O_CLOEXEC) != 0)
        return std::unexpected(std::string("text_unavailable"));
    Descriptor ours_out(output_pipe[0]), theirs_out(output_pipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs_in.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs_out.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::unexpected(std::string("text_unavailable"));
    Child child(pid);
    theirs_in.reset();
    theirs_out.reset();
    ::fcntl(ours_in.get(), F_SETFL, ::fcntl(ours_in.get(), F_GETFL) | O_NONBLOCK);
    ::fcntl(ours_out.get(), F_SETFL, ::fcntl(ours_out.get(), F_GETFL) | O_NONBLOCK);

    std::size_t written = 0;
    if (input.empty())
        ours_in.reset();
    std::string output;
    bool output_done = false;
    while (ours_in || !output_done) {
        if (Clock::now() >= deadline)
            return std::unexpected(std::string("text_timeout"));
        pollfd fds[2];
        nfds_t count = 0;
        if (ours_in)
            fds[count++] = {ours_in.get(), POLLOUT, 0};
        if (!output_done)
            fds[count++] = {ours_out.get(), POLLIN, 0};
        int ready = ::poll(fds, count, wait_millis(deadline));
        if (ready < 0 && errno != EINTR)
            return failed;
        if (ready <= 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == ours_in.get()) {
                ssize_t sent =
                    ::send(fds[i].fd, input.data() + written, input.size() - written, MSG_NOSIGNAL);
                if (sent < 0 && errno != EAGAIN && errno != EINTR)
                    return failed;
                if (sent > 0)
                    written += static_cast<std::size_t>(sent);
                if (written == input.size())
                    ours_in.reset(); // end of the request
            } else {
                char buffer[16384];
                ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got < 0 && errno != EAGAIN && errno != EINTR)
                    return failed;
                if (got == 0)
                    output_done = true;
                if (got > 0) {
                    output.append(buffer, static_cast<std::size_t>(got));
                    if (output.size() > kOutputLimit)
                        return failed;
                }
            }
        }
    }
    while (true) {
        auto exited = child.exited();
        if (!exited)
            return failed;
        if (*exited)
            return output;
        if (Clock::now() >= deadline)
            return std::unexpected(std::string("text_timeout"));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_millis(deadline) / 5 + 1));
    }
}

} // namespace corvella::ai::text_program
