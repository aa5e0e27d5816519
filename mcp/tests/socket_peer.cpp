/*
 * Plays a scripted peer on a Unix socket and provides temporary folders for tests. The constructor
 * binds and listens before it starts the thread, so a client can connect as soon as it returns.
 * The thread takes one connection, reads a request line if the script says so, sends the reply
 * pieces with their pauses and closes. What it received is stored without a lock, so it is settled
 * only once `finish` has joined the thread.
 */
#include "socket_peer.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvella_mcp::testing {

SocketPeer::SocketPeer(const std::string& path, Script script) : path_(path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() > sizeof address.sun_path) {
        throw std::invalid_argument("socket path too long for any listener");
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    // Ends at the last byte of the path, so a path that fills sun_path completely needs no
    // terminating zero.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 8) != 0) {
        throw std::runtime_error("cannot listen at " + path + ": " + std::strerror(errno));
    }
    thread_ = std::thread(&SocketPeer::serve, this, std::move(script));
}

SocketPeer::~SocketPeer() {
    finish();
}

// The thread polls the listener, so it is joined before the descriptor is closed. A second call,
// such as the destructor's, finds nothing left to do.
void SocketPeer::finish() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
        ::unlink(path_.c_str());
    }
}

void SocketPeer::serve(Script script) {
    int connection = -1;
    while (!stop_) {
        pollfd waiting{.fd = listener_, .events = POLLIN, .revents = 0};
        // The 10 ms limit lets the loop notice `stop_` when no client ever connects.
        if (::poll(&waiting, 1, 10) == 1) {
            connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            break;
        }
    }
    if (connection < 0) {
        return;
    }
    connected_ = true;
    if (script.read_request) {
        char buffer[8192];
        for (;;) {
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            received_.append(buffer, static_cast<std::size_t>(count));
            if (const auto newline = received_.find('\n'); newline != std::string::npos) {
                // Drops what came after the newline: "{}\nmore" is kept as the three bytes "{}\n".
                received_.resize(newline + 1);
                break;
            }
        }
    }
    for (const Piece& piece : script.reply) {
        std::this_thread::sleep_for(piece.pause_before);
        std::string_view rest = piece.bytes;
        while (!rest.empty()) {
            const ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    if (!script.read_request) {
        // Hold the connection, unread, until the test is done with it.
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ::close(connection);
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvella-mcp-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::path_of_length(std::size_t length) const {
    std::string path = path_ + "/";
    // At least one byte must be left for the file name. With a 31-byte prefix and a length of 100,
    // 69 letters are added.
    if (path.size() >= length) {
        throw std::invalid_argument("temporary folder path too long");
    }
    path.append(length - path.size(), 's');
    return path;
}

} // namespace corvella_mcp::testing
