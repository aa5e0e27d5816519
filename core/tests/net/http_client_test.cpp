// The HTTPS client against the scripted HTTPS server of tests/peers.
#include "net/http_client.h"
#include "support/net_peers.h"

#include <gtest/gtest.h>

namespace corvella::net {
namespace {

using corvella::testing::HttpsPeer;

// Gives a test its own directory, certificates and HTTPS server, with settings that trust the CA
// made for that server. Tests script the peer's answers by path, send through send() and then read
// what the peer recorded.
class Https : public ::testing::Test {
protected:
    Https() : peer_(dir_.path() / "https", dir_.path() / "certs") {
        settings_.ca_file = (dir_.path() / "certs" / "ca.pem").string();
    }
    // A new client is built for each request, so a change a test makes to settings_ takes effect
    // at the next send.
    std::expected<HttpResponse, HttpFailure> send(HttpRequest request) {
        auto client = http_client(settings_);
        // A client that cannot be built throws, so it is not mistaken for one of the HttpFailure
        // kinds under test.
        if (!client)
            throw std::runtime_error(client.error());
        return corvella::testing::run(io_, client->send(std::move(request)));
    }
    HttpRequest get(const std::string& path) {
        HttpRequest r;
        r.url = peer_.url() + path;
        return r;
    }

    // Declaration order counts: the peer is constructed from paths inside dir_, and is destroyed
    // before the directory is.
    corvella::testing::TempDir dir_;
    HttpsPeer peer_;
    Settings settings_;
    asio::io_context io_;
};

TEST_F(Https, SendsTheRequestAndReadsTheAnswer) {
    peer_.script(
        {{"POST /submit", {{"status", 201}, {"headers", {{"X-Answer", "yes"}}}, {"json", {{"ok", true}}}}}});
    HttpRequest request;
    request.method = "POST";
    request.url = peer_.url() + "/submit?b=2&a=1";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", "Bearer t"}};
    request.body = form_encode({{"name", "Ana Luísa"}, {"note", "a&b=c"}});
    const auto answer = send(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 201);
    // The header was sent as X-Answer, so the lookup has to ignore case.
    EXPECT_EQ(answer->header("x-answer"), "yes");
    EXPECT_EQ(nlohmann::json::parse(answer->body), (nlohmann::json{{"ok", true}}));

    const auto r = peer_.requests().at(0);
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(r["path"], "/submit");
    // The query must arrive in the order written, b before a, not sorted.
    EXPECT_EQ(HttpsPeer::names(r["query"]), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(HttpsPeer::value(r["form"], "name"), "Ana Luísa");
    EXPECT_EQ(HttpsPeer::value(r["form"], "note"), "a&b=c");
    bool bearer = false;
    for (const auto& h : r["headers"])
        bearer = bearer || (h[0] == "Authorization" && h[1] == "Bearer t");
    EXPECT_TRUE(bearer);

    // An error status is still an answer: a path without a script gives 404 in the response, not
    // an HttpFailure.
    EXPECT_EQ(send(get("/nothing"))->status, 404);
}

TEST_F(Https, RedirectsAreAnsweredNotFollowed) {
    peer_.script({{"/from", {{"redirect", peer_.url() + "/to"}}}, {"/to", {{"body", "followed"}}}});
    const auto answer = send(get("/from"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302);
    EXPECT_EQ(answer->header("Location"), peer_.url() + "/to");
    // A single recorded request proves that /to was never asked for; the caller gets the 302 and
    // its Location to judge for itself.
    EXPECT_EQ(peer_.requests().size(), 1u);
}

TEST_F(Https, FailuresByKind) {
    settings_.limits.http = std::chrono::milliseconds(400);
    peer_.script({{"/slow", {{"delay", 3}, {"body", "late"}}},
                  {"/big", {{"oversize", 1001}}},
                  {"/fits", {{"oversize", 1000}}},
                  {"/drop", {{"drop", true}}}});
    EXPECT_EQ(send(get("/slow")).error(), HttpFailure::timeout);
    // The body limit is inclusive: 1001 bytes against a limit of 1000 is too_large, and exactly
    // 1000 arrives whole.
    auto big = get("/big");
    big.body_limit = 1000;
    EXPECT_EQ(send(big).error(), HttpFailure::too_large);
    auto fits = get("/fits");
    fits.body_limit = 1000;
    EXPECT_EQ(send(fits)->body.size(), 1000u);
    EXPECT_EQ(send(get("/drop")).error(), HttpFailure::transport);

    auto plain = get("/fits");
    // This points at the live port with a scripted path, so the scheme alone is what gets the
    // request refused.
    plain.url = "http://127.0.0.1:" + std::to_string(peer_.port()) + "/fits";
    EXPECT_EQ(send(plain).error(), HttpFailure::refused);
    plain.url = "ftp://127.0.0.1/fits";
    EXPECT_EQ(send(plain).error(), HttpFailure::refused);
}

TEST_F(Https, TrustsOnlyTheInjectedCaAndTheRightName) {
    peer_.script({{"/ok", {{"body", "fine"}}}});
    EXPECT_EQ(send(get("/ok"))->body, "fine");
    auto by_name = get("/ok");
    by_name.url = "https://localhost:" + std::to_string(peer_.port()) + "/ok";
    EXPECT_EQ(send(by_name)->body, "fine");

    // A second CA that did not sign the peer's certificate must make the same request fail.
    corvella::testing::make_certs(dir_.path() / "other");
    settings_.ca_file = (dir_.path() / "other" / "ca.pem").string();
    EXPECT_EQ(send(get("/ok")).error(), HttpFailure::transport);
    settings_.ca_file.reset(); // the system roots
    EXPECT_EQ(send(get("/ok")).error(), HttpFailure::transport);

    // This peer uses certificates from the first directory and that CA is trusted again below,
    // which leaves the name mismatch as the reason to fail. No request may reach the peer, since
    // the check comes before anything is sent.
    HttpsPeer wrong(dir_.path() / "wrong", dir_.path() / "certs", "wrong");
    wrong.script({{"/ok", {{"body", "fine"}}}});
    settings_.ca_file = (dir_.path() / "certs" / "ca.pem").string();
    auto other_name = get("/ok");
    other_name.url = wrong.url() + "/ok";
    EXPECT_EQ(send(other_name).error(), HttpFailure::transport);
    EXPECT_TRUE(wrong.requests().empty());
}

TEST(HttpClient, AnUnreadableCaMeansNoClient) {
    Settings settings;
    // The CA file is read when the client is made, so a bad path shows up there and not at the
    // first request.
    settings.ca_file = "/nonexistent/ca.pem";
    EXPECT_EQ(http_client(settings).error(), "cliente HTTPS indisponível");
    EXPECT_TRUE(http_client(Settings{}).has_value());
}

TEST(FormEncode, KeepsUnreservedBytesAndEscapesTheRest) {
    EXPECT_EQ(form_encode({}), "");
    EXPECT_EQ(form_encode({{"a", ""}}), "a=");
    EXPECT_EQ(form_encode({{"grant_type", "refresh_token"}, {"k", "A-z_0.9~"}}),
              "grant_type=refresh_token&k=A-z_0.9~");
    // A space becomes %20 rather than the + that forms often use, and + itself becomes %2B. Text
    // is escaped byte by byte, so é gives two escapes.
    EXPECT_EQ(form_encode({{"x y", "1/2+3=&?%"}}), "x%20y=1%2F2%2B3%3D%26%3F%25");
    EXPECT_EQ(form_encode({{"n", "é"}}), "n=%C3%A9");
}

} // namespace
} // namespace corvella::net
