#pragma once
// A browser's visit to the sign-in's loopback listener, over a plain socket so the test controls
// exactly what is sent and when the sending side closes.

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace corvella::accounts::testing {

// One browser connection: sends `request` (none: sends nothing; `half_close`: then closes the
// sending side), then reads until the listener closes. Answers what came back (empty: closed without
// a reply).
inline std::string visit(std::uint16_t port, const std::optional<std::string>& request,
                         bool half_close = true) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "connect failed";
    }
    if (request) {
        ::send(fd, request->data(), request->size(), MSG_NOSIGNAL);
        if (half_close)
            ::shutdown(fd, SHUT_WR);
    }
    std::string reply;
    char buffer[4096];
    while (true) {
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return reply;
}

} // namespace corvella::accounts::testing
