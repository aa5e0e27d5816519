#include "bridge/server.h"

#include "bridge/limits.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace corvella_mcp::bridge {

struct ServerShared {
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> connections{0};
    std::shared_ptr<Reader> reader;
    SystemSeams seams;
    ServerLimits limits;
};

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}
std::error_code error_of(std::errc code) {
    return std::make_error_code(code);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// A connection that accept4 took and that failed before it could be handed over, or a signal:
// accept(2) says to treat these like "nothing waiting" and try again.
bool nothing_waiting(int error) {
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

void set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    timeval value{.tv_sec = static_cast<time_t>(ms / 1000),
                  .tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value); // a failure is ignored
}

// Reads up to and including the first "\n". Nothing when the line would pass max_line_bytes, the
// peer closes first, a read fails or the read time-out passes.
std::optional<std::string> read_line(int fd) {
    std::string line;
    char buffer[read_buffer_bytes];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        const std::string_view chunk(buffer, static_cast<std::size_t>(got));
        if (const auto newline = chunk.find('\n'); newline != std::string_view::npos) {
            if (line.size() + newline + 1 > max_line_bytes)
                return std::nullopt;
            line.append(chunk.substr(0, newline + 1));
            return line;
        }
        // Without its newline yet: even the newline alone would now make the line too long.
        if (line.size() + chunk.size() >= max_line_bytes)
            return std::nullopt;
        line.append(chunk);
    }
}

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return; // a failing or timed-out write is not reported
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void serve(int raw_fd, const std::shared_ptr<ServerShared>& shared) {
    Descriptor fd(raw_fd);
    set_timeout(fd.get(), SO_RCVTIMEO, shared->limits.io_timeout);
    set_timeout(fd.get(), SO_SNDTIMEO, shared->limits.io_timeout);
    const auto line = read_line(fd.get());
    if (!line || !valid_utf8(*line) || shared->stop.load())
        return;
    std::string answer;
    try {
        answer = shared->reader->read(*line);
    } catch (...) {
        return; // a reader that fails answers nothing
    }
    if (shared->stop.load())
        return;
    if (answer.size() >= max_line_bytes || answer.find('\n') != std::string::npos)
        return;
    answer.push_back('\n');
    send_all(fd.get(), answer);
}

void listen_loop(Descriptor listener, std::shared_ptr<ServerShared> shared) {
    while (!shared->stop.load()) {
        const int fd = shared->seams.accept(listener.get());
        if (fd < 0) {
            if (!nothing_waiting(errno))
                break; // the bridge accepts nothing more until it is started again
            // Idle: one wake-up per 20 ms to look at the stop flag, as a sleep would cost, but a
            // connection that arrives meanwhile is taken at once instead of at the next look.
            pollfd waiting{listener.get(), POLLIN, 0};
            ::poll(&waiting, 1, static_cast<int>(shared->limits.idle_poll.count()));
            continue;
        }
        Descriptor connection(fd);
        // Another user's connection, or one whose credentials cannot be read: closed unread and
        // not counted.
        const auto peer = shared->seams.peer_uid(connection.get());
        if (!peer || *peer != shared->seams.effective_uid)
            continue;
        if (shared->connections.load() >= shared->limits.max_connections)
            continue;
        shared->connections.fetch_add(1);
        try {
            std::thread([fd = connection.release(), shared] {
                serve(fd, shared);
                shared->connections.fetch_sub(1);
            }).detach();
        } catch (const std::system_error&) {
            // No thread for it: the lambda never ran, so the descriptor is closed here, unanswered.
            shared->connections.fetch_sub(1);
        }
    }
}

std::expected<void, std::error_code> check_private_folder(const std::string& folder, const SystemSeams& seams,
                                                          struct stat& status) {
    if (seams.status(folder, status) != 0)
        return std::unexpected(last_error());
    if (!S_ISDIR(status.st_mode) || (status.st_mode & 077) != 0 || status.st_uid != seams.effective_uid)
        return std::unexpected(error_of(std::errc::permission_denied));
    auto parent = folder;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    const auto slash = parent.rfind('/');
    if (slash == std::string::npos)
        return std::unexpected(error_of(std::errc::invalid_argument));
    parent = slash == 0 ? std::string("/") : parent.substr(0, slash);
    struct stat parent_status {};
    if (seams.status(parent, parent_status) != 0)
        return std::unexpected(last_error());
    if (parent_status.st_uid != status.st_uid)
        return std::unexpected(error_of(std::errc::permission_denied));
    return {};
}

// A socket file already at the path: another live bridge keeps it; a stale one of this user goes.
std::expected<void, std::error_code> clear_stale_socket(const std::string& path, const SystemSeams& seams) {
    struct stat status {};
    if (seams.status(path, status) != 0)
        return {}; // as a rule: no file
    if (!S_ISSOCK(status.st_mode) || status.st_uid != seams.effective_uid)
        return std::unexpected(error_of(std::errc::permission_denied));
    Descriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.get() < 0)
        return std::unexpected(last_error());
    const auto address = address_of(path);
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return std::unexpected(error_of(std::errc::address_in_use));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(last_error());
    return {};
}

} // namespace

SystemSeams SystemSeams::system() {
    SystemSeams seams;
    seams.status = [](const std::string& path, struct stat& status) {
        return ::lstat(path.c_str(), &status);
    };
    seams.peer_uid = [](int fd) -> std::optional<uid_t> {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
            return std::nullopt;
        return credentials.uid;
    };
    // Linux: the accepted socket does not inherit O_NONBLOCK, so its reads and writes block up to
    // their time-outs.
    seams.accept = [](int fd) {
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    };
    return seams;
}

std::expected<Server, std::error_code> Server::start(const std::string& folder,
                                                     std::shared_ptr<Reader> reader, SystemSeams seams,
                                                     ServerLimits limits) {
    if (folder.empty() || !reader)
        return std::unexpected(error_of(std::errc::invalid_argument));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(last_error());
    struct stat folder_status {};
    if (auto checked = check_private_folder(folder, seams, folder_status); !checked)
        return std::unexpected(checked.error());

    const std::string path = folder + (folder.back() == '/' ? "" : "/") + socket_file_name;
    if (path.size() > max_socket_path_bytes)
        return std::unexpected(error_of(std::errc::filename_too_long));
    if (auto cleared = clear_stale_socket(path, seams); !cleared)
        return std::unexpected(cleared.error());

    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0)
        return std::unexpected(last_error());
    const auto address = address_of(path);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(last_error());
    // The mode is set before listening, so no connection is taken while the file is wider. A
    // failure leaves the file behind; the next start removes it as stale.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(listener.get(), SOMAXCONN) != 0)
        return std::unexpected(last_error());

    auto shared = std::make_shared<ServerShared>();
    shared->reader = std::move(reader);
    shared->seams = std::move(seams);
    shared->limits = limits;
    try {
        std::thread thread(listen_loop, std::move(listener), shared);
        return Server(path, std::move(shared), std::move(thread));
    } catch (const std::system_error& error) {
        ::unlink(path.c_str());
        return std::unexpected(error.code());
    }
}

Server::Server(std::string socket_path, std::shared_ptr<ServerShared> shared, std::thread listener)
    : socket_path_(std::move(socket_path)), shared_(std::move(shared)), listener_(std::move(listener)) {}

Server& Server::operator=(Server&& other) noexcept {
    if (this != &other) {
        stop();
        socket_path_ = std::move(other.socket_path_);
        shared_ = std::move(other.shared_);
        listener_ = std::move(other.listener_);
    }
    return *this;
}

Server::~Server() {
    stop();
}

void Server::stop() {
    if (!shared_)
        return;
    shared_->stop.exchange(true);
    if (!listener_.joinable())
        return;
    listener_.join();
    ::unlink(socket_path_.c_str()); // already gone is fine
}

std::size_t Server::connections() const {
    return shared_ ? shared_->connections.load() : 0;
}

bool valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const auto at = [&](std::size_t k) {
        return static_cast<unsigned char>(bytes[k]);
    };
    while (i < bytes.size()) {
        const unsigned char lead = at(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        char32_t value;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, value = lead & 0x07;
        } else {
            return false;
        }
        if (i + extra >= bytes.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((at(i + k) & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (at(i + k) & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (value < smallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace corvella_mcp::bridge
