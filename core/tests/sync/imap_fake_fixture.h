/*
 * Connects the real IMAP client to a server that plays a fixed list of steps, so a test chooses
 * every reply the client sees. The certificates are made once per suite and shared by its tests,
 * while each test has its own io context and server. A test calls logged_in with the steps that
 * come after login, then goes on using the returned session with the same io_.
 */
#pragma once
// A session logged in to the scripted IMAP server over TLS, for what Dovecot will not do: the
// script given to `logged_in` follows the greeting and the LOGIN exchange.

#include "domain/server.h"
#include "imap/connect.h"
#include "support/net_peers.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvella::sync::testing_support {

class ImapFake : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new corvella::testing::TempDir();
        corvella::testing::make_certs(certs_->path());
    }
    static void TearDownTestSuite() {
        delete certs_;
        certs_ = nullptr;
    }

    imap::Session logged_in(std::vector<corvella::testing::Step> script) {
        using corvella::testing::FakeServer;
        std::vector<corvella::testing::Step> full = {corvella::testing::send(greeting),
                                                     corvella::testing::expect("C1 LOGIN"),
                                                     corvella::testing::send("C1 OK done\r\n")};
        full.insert(full.end(), script.begin(), script.end());
        // The server has to exist before the login is built, since the port comes from
        // fake_->port(). A second call in one test destroys the server of the first.
        fake_ = std::make_unique<FakeServer>(io_, certs_->path(), std::move(full),
                                             FakeServer::Options{true, "server"});
        net::Settings s;
        s.limits.network = std::chrono::seconds(10);
        s.ca_file = (certs_->path() / "ca.pem").string();
        auto login =
            domain::server::Login::password(address_, user_,
                                            domain::server::Server{"127.0.0.1", fake_->port(), "127.0.0.1",
                                                                   465, domain::server::Security::tls},
                                            "pw");
        auto session = corvella::testing::run(io_, imap::connect(login, s));
        // ASSERT macros do not compile in a function that returns a value, so a failed login
        // throws and gtest reports the exception as a test failure.
        if (!session)
            throw std::runtime_error(session.error());
        return std::move(*session);
    }

    static constexpr const char* greeting = "* OK [CAPABILITY IMAP4rev1] ready\r\n";
    inline static corvella::testing::TempDir* certs_ = nullptr;
    // Who logs in; the script only sees "C1 LOGIN".
    std::string address_ = "alice@example.org";
    std::string user_ = "alice";
    // Declared before fake_ so that it is destroyed after it: the server was constructed with this
    // context.
    asio::io_context io_;
    std::unique_ptr<corvella::testing::FakeServer> fake_;
};

} // namespace corvella::sync::testing_support
