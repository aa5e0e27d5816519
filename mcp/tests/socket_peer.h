// A scripted application end of the local socket for tests: listens on a Unix socket, accepts one
// connection, reads the request line and answers as told.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace corvella_mcp::testing {

class SocketPeer {
public:
    struct Piece {
        std::string bytes;
        std::chrono::milliseconds pause_before{0};
    };

    struct Script {
        // Read the request line before answering; false leaves the request unread.
        bool read_request = true;
        // Written in order, each after its pause; then the connection is closed.
        std::vector<Piece> reply;
    };

    // Listens at `path`. A path of sizeof(sun_path) bytes is bound without a terminating NUL, as
    // Linux allows.
    SocketPeer(const std::string& path, Script script);
    ~SocketPeer();
    SocketPeer(const SocketPeer&) = delete;
    SocketPeer& operator=(const SocketPeer&) = delete;

    // Stops waiting for a connection and returns once the peer has closed everything and removed
    // its socket file.
    void finish();

    bool connected() const { return connected_; }
    // What the client wrote, up to and including the first "\n" (or up to its close).
    const std::string& received() const { return received_; }

private:
    void serve(Script script);

    std::string path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::string received_;
    std::thread thread_;
};

// A fresh private folder under the system's temporary folder, removed with its content at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // A path inside the folder, padded with "s" to exactly `length` bytes.
    std::string path_of_length(std::size_t length) const;

private:
    std::string path_;
};

} // namespace corvella_mcp::testing
