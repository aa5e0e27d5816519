#include "bridge/request.h"

#include "bridge/limits.h"
#include "json_line.h"
#include "line_reader.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvella_mcp::bridge {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Closes the descriptor when the exchange ends, whichever way it ends.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// A local stream socket, close-on-exec, never on descriptors 0 to 2: should the program have been
// started with one of its standard streams closed, the socket must not take its place.
std::expected<int, std::error_code> open_socket() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    if (fd <= STDERR_FILENO) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const std::error_code moved_error = last_error();
        ::close(fd);
        if (moved < 0) {
            return std::unexpected(moved_error);
        }
        fd = moved;
    }
    return fd;
}

bool set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    timeval value{.tv_sec = static_cast<time_t>(ms / 1000),
                  .tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000)};
    return ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) == 0;
}

// Writes all of `bytes`. MSG_NOSIGNAL: a peer that has gone away gives EPIPE, never SIGPIPE.
std::error_code send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error(); // EAGAIN here is the send time-out
        }
        if (sent == 0) {
            return std::make_error_code(std::errc::io_error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

} // namespace

std::expected<nlohmann::json, std::error_code>
request(std::string_view socket_path, const nlohmann::json& request, const Timeouts& timeouts) {
    // sun_path must hold the path and its NUL; a NUL inside would silently shorten it, and an
    // empty path would name Linux's abstract namespace rather than a file.
    if (socket_path.empty() || socket_path.size() > max_socket_path_bytes ||
        socket_path.find('\0') != std::string_view::npos) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
    const auto address_size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_path.size() + 1);

    const auto opened = open_socket();
    if (!opened) {
        return std::unexpected(opened.error());
    }
    Socket socket(*opened);

    // The time-outs go on before connecting: a listener whose backlog is full would otherwise hold
    // connect() for ever, and Linux bounds a blocking local connect by the send time-out.
    if (!set_timeout(socket.fd(), SO_RCVTIMEO, timeouts.receive) ||
        !set_timeout(socket.fd(), SO_SNDTIMEO, timeouts.send)) {
        return std::unexpected(last_error());
    }
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), address_size) < 0) {
        return std::unexpected(last_error());
    }

    std::string line = json_line::write(request);
    if (line.size() >= max_line_bytes) {
        return std::unexpected(std::make_error_code(std::errc::message_size));
    }
    line.push_back('\n');
    if (const std::error_code sent = send_all(socket.fd(), line)) {
        return std::unexpected(sent);
    }

    LineReader reader(socket.fd(), max_line_bytes, read_buffer_bytes, LineReader::WouldBlock::fail);
    std::string reply;
    switch (reader.next(reply)) {
    case LineReader::Outcome::line:
        break;
    case LineReader::Outcome::failed:
        return std::unexpected(last_error());
    case LineReader::Outcome::too_long:
        return std::unexpected(std::make_error_code(std::errc::message_size));
    case LineReader::Outcome::end:
    case LineReader::Outcome::truncated:
        return std::unexpected(std::make_error_code(std::errc::connection_aborted));
    }
    auto value = json_line::parse(reply);
    if (!value) {
        return std::unexpected(std::make_error_code(std::errc::bad_message));
    }
    return std::move(*value);
}

} // namespace corvella_mcp::bridge
