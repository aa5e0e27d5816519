// The loopback listener of browser sign-ins: the reading of request lines, the three reply pages
// byte for byte, and the listener itself over real loopback connections (a browser played by plain
// sockets).
#include "accounts/loopback_visit.h"
#include "setup/callback.h"
#include "setup/job_limits.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace corvella::accounts::auth {
namespace {

using namespace std::chrono_literals;

const std::string state = "st-42";

TEST(CallbackCode, ReadsOnlyTheExpectedRedirect) {
    struct Case {
        std::string line;
        CallbackOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"GET /oauth/callback?state=st-42&code=abc HTTP/1.1", CallbackCode{"abc"}},
        {"GET /oauth/callback?code=abc&scope=x&state=st-42 HTTP/1.1", CallbackCode{"abc"}},
        // Form decoding: "%2F" is "/", "+" a space.
        {"GET /oauth/callback?state=st-42&code=4%2F0A+b HTTP/1.1", CallbackCode{"4/0A b"}},
        {"GET\t/oauth/callback?state=st-42&code=abc   HTTP/1.1", CallbackCode{"abc"}},
        {"GET /oauth/callback?state=other&code=abc HTTP/1.1", CallbackIgnored{}},
        {"GET /oauth/callback?state=st-42&state=st-42&code=abc HTTP/1.1", CallbackIgnored{}},
        {"GET /oauth/callback?code=abc HTTP/1.1", CallbackIgnored{}},
        {"GET /oauth/callback HTTP/1.1", CallbackIgnored{}},
        {"GET /favicon.ico HTTP/1.1", CallbackIgnored{}},
        {"POST /oauth/callback?state=st-42&code=abc HTTP/1.1", CallbackIgnored{}},
        {"GET /oauth/callback?state=st-42&code=abc HTTP/1.0", CallbackIgnored{}},
        {"GET /oauth/callback?state=st-42&code=abc HTTP/1.1 extra", CallbackIgnored{}},
        {"get /oauth/callback?state=st-42&code=abc HTTP/1.1", CallbackIgnored{}},
        {"", CallbackIgnored{}},
        // A query the URL parser refuses cannot end the sign-in: it carries no readable state.
        {"GET /oauth/callback?state=st-42&code=a\x01b HTTP/1.1", CallbackIgnored{}},
        {"GET /oauth/callback?state=st-42&error=x\x01 HTTP/1.1", CallbackIgnored{}},
        {"GET /oauth/callback?state=st-42&error=access_denied HTTP/1.1",
         CallbackRefused{std::string(denied_text)}},
        {"GET /oauth/callback?state=st-42&code=abc&error= HTTP/1.1",
         CallbackRefused{std::string(denied_text)}},
        {"GET /oauth/callback?state=st-42&code=a&code=b HTTP/1.1",
         CallbackRefused{std::string(no_single_code_text)}},
        {"GET /oauth/callback?state=st-42&code= HTTP/1.1", CallbackRefused{std::string(no_single_code_text)}},
        {"GET /oauth/callback?state=st-42 HTTP/1.1", CallbackRefused{std::string(no_single_code_text)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callback_code(c.line, state), c.outcome) << c.line;
}

TEST(CallbackCode, ReplyPagesAreExact) {
    const auto page = [](std::string_view status, std::string_view body) {
        return "HTTP/1.1 " + std::string(status) +
               "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nConnection: "
               "close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    };
    const std::string ok = "Autorizacao recebida. Volte ao aplicativo Corvella.";
    const std::string refused = "Autorizacao recusada ou invalida. Volte ao aplicativo Corvella.";
    const std::string ignored = "Requisicao invalida.";
    EXPECT_EQ(ok.size(), 51u);
    EXPECT_EQ(refused.size(), 63u);
    EXPECT_EQ(ignored.size(), 20u);
    EXPECT_EQ(reply_page(CallbackCode{"x"}), page("200 OK", ok));
    EXPECT_EQ(reply_page(CallbackRefused{"y"}), page("400 Bad Request", refused));
    EXPECT_EQ(reply_page(CallbackIgnored{}), page("400 Bad Request", ignored));
}

TEST(Pkce, VerifierAndChallengeFollowS256) {
    // Worked out with Python's hashlib and base64.urlsafe_b64encode, "=" removed.
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r7wW1gFWFWEjXk"),
              "EBRL6Yd6_xCPl-V2irDhiF9kWgY84MWhqPNpc1OeQP8");
    const auto a = make_pkce();
    const auto b = make_pkce();
    EXPECT_EQ(a.verifier.size(), 43u);
    EXPECT_EQ(a.challenge, pkce_challenge(a.verifier));
    EXPECT_NE(a.verifier, b.verifier);
    EXPECT_EQ(a.verifier.find_first_of("=+/"), std::string::npos);
    EXPECT_NE(make_state(), make_state());
}

using corvella::accounts::testing::visit;

std::string body_of(const std::string& reply) {
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? reply : reply.substr(end + 4);
}

class Listener : public ::testing::Test {
protected:
    Listener() : acceptor_(io_, {asio::ip::make_address_v4("127.0.0.1"), 0}) {
        port_ = acceptor_.local_endpoint().port();
    }
    // Starts the wait on its own thread.
    void start(ListenerWindows windows = {300ms, 300ms}) {
        result_ = asio::co_spawn(io_, wait_for_callback(acceptor_, state, windows), asio::use_future);
        thread_ = std::thread([this] { io_.run(); });
    }
    Outcome<std::string> result() {
        auto r = result_.get();
        thread_.join();
        return r;
    }
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::future<Outcome<std::string>> result_;
    std::thread thread_;
};

TEST_F(Listener, AnswersStrayRequestsAndEndsWithTheCode) {
    start();
    // An icon request, a stale redirect and a POST are answered and the wait goes on.
    EXPECT_EQ(body_of(visit(port_, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n")), "Requisicao invalida.");
    EXPECT_EQ(body_of(visit(port_, "GET /oauth/callback?state=old&code=c HTTP/1.1\r\n\r\n")),
              "Requisicao invalida.");
    EXPECT_EQ(body_of(visit(port_, "POST /oauth/callback?state=st-42&code=c HTTP/1.1\r\n\r\n")),
              "Requisicao invalida.");
    // A connection that sends nothing is closed without a reply once the read window passes.
    EXPECT_EQ(visit(port_, std::nullopt), "");
    // A request line without the blank line is still answered, after the read window.
    const auto reply = visit(port_, "GET /oauth/callback?state=st-42&code=4%2Fx HTTP/1.1\r\n", false);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    EXPECT_EQ(body_of(reply), "Autorizacao recebida. Volte ao aplicativo Corvella.");
    EXPECT_EQ(result(), Outcome<std::string>("4/x"));
}

// Any local process can reach the listener: a garbled request, or a connection that says nothing,
// neither ends the sign-in nor holds the listener for long (the sign-in's own read window is 1 s).
TEST_F(Listener, AGarbledOrSilentVisitorLeavesTheWaitGoingOn) {
    EXPECT_EQ(JobLimits{}.callback_read, std::chrono::seconds(1));
    start({JobLimits{}.callback_read, JobLimits{}.callback_write});
    EXPECT_EQ(body_of(visit(port_, "GET /oauth/callback?state=st-42&error=x\x01 HTTP/1.1\r\n\r\n")),
              "Requisicao invalida.");
    EXPECT_EQ(visit(port_, std::nullopt), "");
    const auto reply = visit(port_, "GET /oauth/callback?state=st-42&code=c HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    EXPECT_EQ(result(), Outcome<std::string>("c"));
}

TEST_F(Listener, ARefusalEndsTheWaitWithItsText) {
    start();
    const auto reply = visit(port_, "GET /oauth/callback?state=st-42&error=access_denied HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 Bad Request\r\n")) << reply;
    EXPECT_EQ(body_of(reply), "Autorizacao recusada ou invalida. Volte ao aplicativo Corvella.");
    EXPECT_EQ(result(), Outcome<std::string>(std::unexpected(std::string(denied_text))));
}

} // namespace
} // namespace corvella::accounts::auth
