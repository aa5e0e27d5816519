// What a program started by the engine's process inherits: while the engine holds a dialled mail
// connection, the sign-in callback's listener and its accepted connection, and an HTTPS request in
// flight, a child lists its own /proc/self/fd. None of those sockets may be there.
#include "net/http_client.h"
#include "net/transport.h"
#include "support/net_peers.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace corvella::net {
namespace {

using corvella::testing::HttpsPeer;

// The child's descriptors and what each points at, as `ls -l /proc/self/fd` prints them.
std::map<int, std::string> child_descriptors() {
    std::map<int, std::string> out;
    FILE* child = ::popen("ls -l /proc/self/fd", "re");
    if (child == nullptr)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, child) != nullptr) {
        std::string text(line);
        const auto arrow = text.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        const auto space = text.rfind(' ', arrow - 1);
        out[std::stoi(text.substr(space + 1, arrow - space - 1))] =
            text.substr(arrow + 4, text.find_last_not_of('\n') - arrow - 3);
    }
    ::pclose(child);
    return out;
}

// "socket:[inode]" of one of this process's descriptors.
std::string target(int fd) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

// The inodes of every TCP socket on the machine, as /proc/net/tcp and tcp6 list them.
std::set<std::string> tcp_sockets() {
    std::set<std::string> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 10 && fields >> field; ++i) {
            }
            out.insert("socket:[" + field + "]");
        }
    }
    return out;
}

asio::awaitable<std::error_code> accept_into(asio::ip::tcp::acceptor* listener,
                                             asio::ip::tcp::socket* socket) {
    co_return co_await accept_socket(*listener, *socket);
}

TEST(Descriptors, ChildrenInheritNoSocket) {
    corvella::testing::TempDir dir;
    HttpsPeer peer(dir.path() / "https", dir.path() / "certs");
    peer.script({{"/slow", {{"delay", 3}, {"body", "late"}}}});
    asio::io_context io;

    // The sign-in callback's listener on loopback, and a connection dialled to it as IMAP and SMTP
    // dial their servers.
    asio::ip::tcp::acceptor listener(io);
    ASSERT_FALSE(open_listener(listener, asio::ip::tcp::v4()));
    listener.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
    listener.listen();
    asio::ip::tcp::socket accepted(io);
    auto taken = asio::co_spawn(io, accept_into(&listener, &accepted), asio::use_future);
    auto dialled = corvella::testing::run(io, connect_tcp("127.0.0.1", listener.local_endpoint().port()));
    ASSERT_TRUE(dialled);
    io.restart();
    while (taken.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        io.run_one();
    ASSERT_FALSE(taken.get());

    // An HTTPS request, held open by the peer's delay.
    Settings settings;
    settings.ca_file = (dir.path() / "certs" / "ca.pem").string();
    auto client = http_client(settings);
    ASSERT_TRUE(client);
    std::thread request([&] {
        HttpRequest r;
        r.url = peer.url() + "/slow";
        (void)client->perform(r);
    });
    const bool asked = corvella::testing::eventually([&] { return !peer.requests().empty(); });

    const std::map<std::string, std::string> held = {
        {"dialled connection", target(dialled->native_handle())},
        {"callback listener", target(listener.native_handle())},
        {"accepted connection", target(accepted.native_handle())},
    };
    const auto child = child_descriptors();
    const auto tcp = tcp_sockets();
    request.join();
    ASSERT_TRUE(asked);
    ASSERT_FALSE(child.empty());
    std::string listing;
    for (const auto& [fd, what] : child)
        listing += std::to_string(fd) + " -> " + what + "\n";
    for (const auto& [name, socket] : held) {
        ASSERT_TRUE(socket.starts_with("socket:")) << name;
        for (const auto& [fd, what] : child)
            EXPECT_NE(what, socket) << name << " passed to the child as " << fd << "\n" << listing;
    }
    // The HTTPS connection has no handle here to name: no TCP socket at all may pass. (libcurl's
    // own wake-up pair, a local socket pair it makes without close-on-exec and offers no hook for,
    // is closed by the programs' launchers instead.)
    for (const auto& [fd, what] : child)
        EXPECT_FALSE(tcp.contains(what)) << "TCP socket as fd " << fd << "\n" << listing;
    std::printf("child's descriptors:\n%s", listing.c_str());
}

} // namespace
} // namespace corvella::net
