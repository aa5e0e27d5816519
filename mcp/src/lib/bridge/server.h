// The application's end of the local socket: a private folder holding "bridge.sock", a listening
// thread that looks for a connection every 20 ms, and one short-lived thread per connection that
// reads one request line, hands it to the reader and writes the answer back as one line.
//
// Any local program may try the socket, so the bridge trusts nothing it did not make itself:
//  - the folder is made 0700 and refused (never repaired) when it is anything but a private
//    directory of this user inside a parent of this user;
//  - the socket file is bound and made 0600 before it listens, so nothing is accepted earlier;
//  - every peer's credentials are read right after accept; another user's connection is closed
//    unread;
//  - at most 8 connections are served at once, each bounded by 2 s read and write time-outs and a
//    line of max_line_bytes; invalid UTF-8 is closed unread.
// The bridge never looks into a request or an answer: what is shared is the reader's business.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace corvella_mcp::bridge {

// Answers one request line (with its "\n") with one answer text. Called on a connection thread,
// up to max_connections calls at once; the thread waits for the answer.
class Reader {
public:
    virtual ~Reader() = default;
    virtual std::string read(std::string request) = 0;
};

// What the bridge asks of the system where tests need to stand in for another user: a normal
// user cannot make a file of another owner or a peer of another uid, so these are injectable.
struct SystemSeams {
    uid_t effective_uid = ::geteuid();
    // lstat(2): the status of a path without following a link.
    std::function<int(const std::string& path, struct stat& status)> status;
    // The uid of the connected peer, or nothing when its credentials cannot be read.
    std::function<std::optional<uid_t>(int fd)> peer_uid;
    // accept4(2) on the listening socket.
    std::function<int(int fd)> accept;

    static SystemSeams system();
};

struct ServerLimits {
    std::chrono::milliseconds idle_poll{20};
    std::chrono::milliseconds io_timeout{2'000};
    std::size_t max_connections = 8;
};

inline constexpr const char* socket_file_name = "bridge.sock";

// What the listening thread and the connection threads share; released by the last of them.
struct ServerShared;

class Server {
public:
    // Makes the folder (0700, no missing parents), checks it, clears a stale socket, binds, sets
    // 0600, listens and starts the listening thread. The bridge is live when this returns. Every
    // failure leaves nothing listening (a live bridge already at the path is left serving).
    static std::expected<Server, std::error_code> start(const std::string& folder,
                                                        std::shared_ptr<Reader> reader,
                                                        SystemSeams seams = SystemSeams::system(),
                                                        ServerLimits limits = {});

    Server(Server&&) noexcept = default;
    Server& operator=(Server&& other) noexcept;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    // Sets the stop flag, waits for the listening thread (never for connection threads: one may be
    // waiting on the caller's own thread) and removes the socket file. A second call does nothing.
    void stop();

    const std::string& socket_path() const { return socket_path_; }
    // Connections being served right now.
    std::size_t connections() const;

private:
    Server(std::string socket_path, std::shared_ptr<ServerShared> shared, std::thread listener);

    std::string socket_path_;
    std::shared_ptr<ServerShared> shared_;
    std::thread listener_;
};

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view bytes);

} // namespace corvella_mcp::bridge
