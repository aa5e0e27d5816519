// The SMTP road of delivery, against aiosmtpd on loopback (tests/peers/smtp.sh) and a scripted
// server for the replies a real server will not give.
#include "base/log.h"
#include "smtp/client.h"
#include "support/net_peers.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace corvella::smtp {
namespace {

using namespace std::chrono_literals;
using testing::expect;
using testing::FakeServer;
using testing::send;
using testing::silence;
using testing::Step;
using Kind = SendFailure::Kind;

// Binary mode keeps CRLF as stored, since the tests compare whole messages byte for byte. A file
// that cannot be opened reads as an empty string, so a missing message shows up as a mismatch.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two lines start with a dot. SMTP has the sender double such a dot and the receiver drop the
// extra one, so a mistake on the client's side changes the stored text.
const std::string body = "From: alice@example.org\r\nTo: bob@example.org\r\nSubject: hi\r\n\r\n"
                         "first\r\n.hidden dot\r\n..two dots\r\nlast\r\n";

// One server serves the whole suite, so its ports and directory are static and messages pile up
// from test to test; a test that counts them must compare with an earlier count of its own.
// SetUpTestSuite starts the server, SetUp turns a failed start into a failure of each test, and
// TearDownTestSuite stops it.
class Aiosmtpd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir();
        // A server that does not start fails every test; thrown from here, it would mark them skipped.
        try {
            // The script prints the STARTTLS port first and the implicit TLS port second; read the
            // other way round, a login would speak the wrong protocol to its port.
            std::istringstream ports(
                testing::run_peer_script("smtp.sh", {"start", (dir_->path() / "smtp").string()}));
            ports >> starttls_port_ >> tls_port_;
        } catch (const std::exception& e) {
            start_failure_ = e.what();
        }
    }
    // A fatal failure here keeps the test body from running against ports that are still 0.
    void SetUp() override { ASSERT_TRUE(start_failure_.empty()) << start_failure_; }
    static void TearDownTestSuite() {
        // Stopping comes first, because the server's files lie in the directory that is deleted
        // next.
        testing::run_peer_script("smtp.sh", {"stop", (dir_->path() / "smtp").string()});
        delete dir_;
    }

    // The port follows from the security mode, so a test picks its road by that one argument. The
    // default password is the one the server accepts.
    domain::server::Login login(domain::server::Security security, std::string password = "s3cret") {
        const auto port = security == domain::server::Security::tls ? tls_port_ : starttls_port_;
        return domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", 993, "127.0.0.1", port, security}, std::move(password));
    }
    net::Settings settings() {
        net::Settings s;
        // The client must be told of the test's own certificate authority, or it could not verify
        // the server's certificate.
        s.ca_file = (dir_->path() / "smtp" / "certs" / "ca.pem").string();
        return s;
    }
    // Runs the sending coroutine to its end on this test's context, so a test can treat it as a
    // plain call.
    std::expected<std::string, SendFailure> deliver(domain::server::Login l, OutgoingMessage m) {
        return testing::run(io_, send_message(std::move(l), std::move(m), settings()));
    }
    std::filesystem::path messages() { return dir_->path() / "smtp" / "messages"; }
    // A stored message is an .eml file with its envelope in a .json file beside it, so counting by
    // extension counts a message once.
    std::size_t stored() {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(messages()))
            n += e.path().extension() == ".eml";
        return n;
    }

    static testing::TempDir* dir_;
    static std::uint16_t starttls_port_;
    static std::uint16_t tls_port_;
    static std::string start_failure_;
    asio::io_context io_;
};
testing::TempDir* Aiosmtpd::dir_ = nullptr;
std::string Aiosmtpd::start_failure_;
std::uint16_t Aiosmtpd::starttls_port_ = 0;
std::uint16_t Aiosmtpd::tls_port_ = 0;

TEST_F(Aiosmtpd, DeliversOverStartTlsWithDotStuffing) {
    auto sent = deliver(login(domain::server::Security::starttls),
                        {{"alice@example.org", {"bob@example.org"}}, body, {}});
    ASSERT_TRUE(sent.has_value());
    // The value is the text of the server's final reply, without the 250 in front.
    EXPECT_TRUE(sent->starts_with("2.0.0 queued as test-")) << *sent;
    // What follows the last hyphen names the stored files: test-7 leads to 7.eml and 7.json.
    const auto n = sent->substr(sent->rfind('-') + 1);
    // Equal bytes show that dot stuffing worked: "..two dots" travels with three dots and is
    // stored with two.
    EXPECT_EQ(read_file(messages() / (n + ".eml")), body);
    const auto envelope = nlohmann::json::parse(read_file(messages() / (n + ".json")));
    EXPECT_EQ(envelope["from"], "alice@example.org");
    EXPECT_EQ(envelope["to"], nlohmann::json::array({"bob@example.org"}));
}

TEST_F(Aiosmtpd, DeliversOverImplicitTlsWithUtf8AndEightBit) {
    // The subject is encoded in ASCII, but the body has raw UTF-8 bytes, which call for 8BITMIME;
    // the address with é calls for SMTPUTF8.
    const std::string latin = "Subject: =?utf-8?q?ol=C3=A1?=\r\n\r\nolá, José\r\n";
    auto sent = deliver(login(domain::server::Security::tls),
                        {{"alice@example.org", {"josé@example.org", "bob@example.org"}}, latin, {}});
    ASSERT_TRUE(sent.has_value());
    const auto n = sent->substr(sent->rfind('-') + 1);
    EXPECT_EQ(read_file(messages() / (n + ".eml")), latin);
    const auto envelope = nlohmann::json::parse(read_file(messages() / (n + ".json")));
    EXPECT_EQ(envelope["to"], nlohmann::json::array({"josé@example.org", "bob@example.org"}));
    // JSON arrays compare in order, so the order of the two options is checked as well.
    EXPECT_EQ(envelope["mail_options"], nlohmann::json::array({"SMTPUTF8", "BODY=8BITMIME"}));
}

TEST_F(Aiosmtpd, RejectedRecipientSendsNoData) {
    // Other tests of the suite may have stored messages already, so the count is taken first.
    const auto before = stored();
    auto sent = deliver(
        login(domain::server::Security::tls),
        {{"alice@example.org", {"bob@example.org", "rejected@example.org", "carol@example.org"}}, body, {}});
    // One refused recipient fails the whole message, although another one stands before it in the
    // list.
    EXPECT_EQ(sent.error(), (SendFailure{Kind::failed, "rejected"}));
    EXPECT_EQ(stored(), before);
}

TEST_F(Aiosmtpd, WrongPasswordIsARefusal) {
    for (const auto security : {domain::server::Security::tls, domain::server::Security::starttls}) {
        // The two calls name the same refusal differently: auth_failed for a sending,
        // smtp_rejected for a check of the account.
        EXPECT_EQ(
            deliver(login(security, "wrong"), {{"alice@example.org", {"bob@example.org"}}, body, {}}).error(),
            (SendFailure{Kind::failed, "auth_failed"}));
        EXPECT_EQ(testing::run(io_, check_smtp(login(security, "wrong"), settings())).error(),
                  "smtp_rejected");
        // The right password on the same port passes, so the refusals above come from the
        // password.
        EXPECT_TRUE(testing::run(io_, check_smtp(login(security), settings())).has_value());
    }
}

TEST_F(Aiosmtpd, ImplicitTlsAgainstAPlainPortIsUnreachable) {
    auto l = login(domain::server::Security::tls);
    // This port starts in the clear and waits for a STARTTLS command, so a TLS handshake from the
    // first byte cannot succeed.
    l.server.smtp_port = starttls_port_;
    // Nothing was handed over, so the result is a retry with no reason given. The login is passed
    // by value, which leaves l whole for the check below.
    EXPECT_EQ(deliver(l, {{"alice@example.org", {"bob@example.org"}}, body, {}}).error(),
              (SendFailure{Kind::retry, ""}));
    EXPECT_EQ(testing::run(io_, check_smtp(l, settings())).error(), "smtp_unreachable");
}

// --- scripted server ---------------------------------------------------------------------------

class SmtpFake : public ::testing::Test {
protected:
    // The certificates are made once for the suite; the fake servers and settings() read them from
    // the same directory.
    static void SetUpTestSuite() {
        certs_ = new testing::TempDir();
        testing::make_certs(certs_->path());
    }
    static void TearDownTestSuite() { delete certs_; }

    // Replaces the fake server; the returned reference holds until the next call. With tls false
    // the connection starts in the clear, as STARTTLS needs. A server must exist before a login is
    // built, because the logins read its port.
    FakeServer& serve(std::vector<Step> script, bool tls = true) {
        fake_ = std::make_unique<FakeServer>(io_, certs_->path(), std::move(script),
                                             FakeServer::Options{tls, "server"});
        return *fake_;
    }
    // Greeting and EHLO with `extensions` (one per line), on a TLS connection.
    static std::vector<Step> hello(std::vector<std::string> extensions, std::vector<Step> rest) {
        std::string ehlo = "250-fake.example\r\n";
        // A hyphen after 250 says that more lines follow and a space marks the last: AUTH PLAIN
        // LOGIN and 8BITMIME become "250-AUTH PLAIN LOGIN" and "250 8BITMIME".
        for (std::size_t i = 0; i < extensions.size(); ++i)
            ehlo += (i + 1 == extensions.size() ? "250 " : "250-") + extensions[i] + "\r\n";
        // Without extensions the name line is itself the last, so it takes the space; with a
        // hyphen the client would wait for more.
        if (extensions.empty())
            ehlo = "250 fake.example\r\n";
        std::vector<Step> s = {send("220 fake ESMTP\r\n"), expect("EHLO [127.0.0.1]"), send(ehlo)};
        s.insert(s.end(), rest.begin(), rest.end());
        return s;
    }
    // A sign-in that succeeds, put before the steps of a transaction. It offers 8BITMIME but not
    // SMTPUTF8, on which the test of a UTF-8 recipient below relies.
    static std::vector<Step> signed_in(std::vector<Step> rest) {
        std::vector<Step> s = {expect("AUTH PLAIN"), send("235 ok\r\n")};
        s.insert(s.end(), rest.begin(), rest.end());
        return hello({"AUTH PLAIN LOGIN", "8BITMIME"}, s);
    }

    domain::server::Login password_login(domain::server::Security security = domain::server::Security::tls) {
        return domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", 993, "127.0.0.1", fake_->port(), security}, "pw");
    }
    // The Outlook login gets its SMTP host, port and security replaced, so that the token goes to
    // the fake server.
    domain::server::Login token_login() {
        auto l = domain::server::Login::outlook("alice@example.org", "tok");
        l.server.smtp_host = "127.0.0.1";
        l.server.smtp_port = fake_->port();
        l.server.smtp_security = domain::server::Security::tls;
        return l;
    }
    net::Settings settings(net::Duration stage = 10s) {
        net::Settings s;
        s.ca_file = (certs_->path() / "ca.pem").string();
        // One duration limits connecting, STARTTLS, sign-in and the transaction alike, so a test
        // of silence shortens them together.
        s.limits.smtp_connect = s.limits.smtp_starttls = s.limits.smtp_sign_in = stage;
        s.limits.smtp_transaction = stage;
        // Short whatever the stage limit is, because several scripts leave QUIT without an answer
        // and would hold up the test.
        s.limits.smtp_quit = 200ms;
        return s;
    }
    std::expected<std::string, SendFailure> deliver(domain::server::Login l, OutgoingMessage m,
                                                    net::Duration stage = 10s) {
        return testing::run(io_, send_message(std::move(l), std::move(m), settings(stage)));
    }
    // Goes no further than sign-in, so a script for it can end at the reply to AUTH.
    std::expected<SmtpConnection, OpenFailure> open(domain::server::Login l, net::Duration stage = 10s) {
        return testing::run(io_, open_smtp(std::move(l), settings(stage)));
    }
    // On the wire this is the subject, an empty line, hi and the closing dot, the four lines that
    // the scripts expect after 354.
    static OutgoingMessage simple() {
        return {{"alice@example.org", {"bob@example.org"}}, "Subject: x\r\n\r\nhi\r\n", {}};
    }

    static testing::TempDir* certs_;
    asio::io_context io_;
    // Declared after io_, so it is destroyed before the context it was built on.
    std::unique_ptr<FakeServer> fake_;
};
testing::TempDir* SmtpFake::certs_ = nullptr;

TEST_F(SmtpFake, StartTlsUpgradesAndSaysHelloTwice) {
    // The client must say hello again after the upgrade, as what it learned in the clear no longer
    // counts.
    serve({send("220 fake\r\n"), expect("EHLO [127.0.0.1]"),
           send("250-fake\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n"), expect("STARTTLS"),
           send("220 go ahead\r\n"), testing::starttls(), expect("EHLO [127.0.0.1]"),
           send("250-fake\r\n250 AUTH LOGIN PLAIN\r\n"), expect("AUTH PLAIN AGFsaWNlAHB3"),
           send("235 ok\r\n")},
          false);
    auto c = open(password_login(domain::server::Security::starttls));
    ASSERT_TRUE(c.has_value());
    // LOGIN stood in the second reply alone, so finding it shows that the extensions come from the
    // encrypted hello. A mechanism is kept as AUTH= and its name.
    EXPECT_TRUE(c->extensions().contains("AUTH=LOGIN"));
    EXPECT_TRUE(fake_->mismatches().empty()) << fake_->mismatches().front();
}

TEST_F(SmtpFake, OpenFailsAtEveryStageWithoutRefusal) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        domain::server::Security security;
        std::string certificate;
    };
    // In none of these did the server judge the password, so refused must stay false. In the case
    // with queued bytes, "250 injected" arrives in the clear right behind the 220; taken for a
    // reply after the handshake, it would pass for encrypted data.
    const Case cases[] = {
        {"closed before the greeting", {testing::close()}, domain::server::Security::tls, "server"},
        {"EHLO refused",
         {send("220 x\r\n"), expect("EHLO"), send("502 no\r\n"), silence()},
         domain::server::Security::tls,
         "server"},
        {"STARTTLS refused",
         {send("220 x\r\n"), expect("EHLO"), send("250-x\r\n250 STARTTLS\r\n"), expect("STARTTLS"),
          send("454 not now\r\n"), silence()},
         domain::server::Security::starttls,
         "server"},
        {"STARTTLS with bytes queued behind its reply",
         {send("220 x\r\n"), expect("EHLO"), send("250-x\r\n250 STARTTLS\r\n"), expect("STARTTLS"),
          send("220 go\r\n250 injected\r\n"), silence()},
         domain::server::Security::starttls,
         "server"},
        {"STARTTLS certificate for another name",
         {send("220 x\r\n"), expect("EHLO"), send("250-x\r\n250 STARTTLS\r\n"), expect("STARTTLS"),
          send("220 go\r\n"), testing::starttls(), silence()},
         domain::server::Security::starttls,
         "wrong"},
    };
    for (const auto& c : cases) {
        // An Asio context that has run out of work stays stopped until it is restarted, so the row
        // before must not leave it in that state.
        io_.restart();
        // Built here rather than through serve(), which fixes the certificate to the one named
        // server.
        fake_ = std::make_unique<FakeServer>(
            io_, certs_->path(), c.script,
            FakeServer::Options{c.security == domain::server::Security::tls, c.certificate});
        auto opened = open(password_login(c.security));
        ASSERT_FALSE(opened.has_value()) << c.name;
        EXPECT_FALSE(opened.error().refused) << c.name;
        io_.restart();
    }
}

// A certificate the submission refuses, after STARTTLS or from the first byte, is named in the log
// with the names it was issued for, as the IMAP connection's is.
TEST_F(SmtpFake, ARefusedCertificateIsNamedInTheLog) {
    std::vector<std::string> lines;
    // The sink refers to the local lines, so the previous one must be put back before the test
    // returns. The checks in the loop are non-fatal for that reason: an ASSERT would leave the
    // function and skip the last statement.
    auto previous = log::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });
    const std::string logged = "SMTP 127.0.0.1: o certificado do servidor não é confiável (não vale para "
                               "127.0.0.1); emitido para other.example";
    const std::pair<domain::server::Security, std::vector<Step>> cases[] = {
        {domain::server::Security::tls, {silence()}},
        {domain::server::Security::starttls,
         {send("220 x\r\n"), expect("EHLO"), send("250-x\r\n250 STARTTLS\r\n"), expect("STARTTLS"),
          send("220 go\r\n"), testing::starttls(), silence()}},
    };
    for (const auto& [security, script] : cases) {
        lines.clear();
        io_.restart();
        fake_ = std::make_unique<FakeServer>(
            io_, certs_->path(), script,
            FakeServer::Options{security == domain::server::Security::tls, "wrong"});
        EXPECT_FALSE(open(password_login(security)).has_value());
        // Exactly one line for an attempt, whether TLS starts with the connection or after
        // STARTTLS.
        EXPECT_EQ(lines, std::vector<std::string>{logged});
        io_.restart();
    }
    log::set_sink(std::move(previous));
}

TEST_F(SmtpFake, StartTlsMissingNeverContinuesInTheClear) {
    // The server offers AUTH PLAIN at once but no STARTTLS, so a client that went on would send
    // the password unencrypted.
    serve({send("220 fake\r\n"), expect("EHLO"), send("250-fake\r\n250 AUTH PLAIN\r\n"), silence()}, false);
    EXPECT_EQ(deliver(password_login(domain::server::Security::starttls), simple()).error(),
              (SendFailure{Kind::retry, ""}));
    // The hello is all that reached the server: no AUTH, no MAIL FROM and no QUIT.
    EXPECT_EQ(fake_->lines(), (std::vector<std::string>{"EHLO [127.0.0.1]"}));
}

TEST_F(SmtpFake, MechanismChoiceAndOutcomes) {
    const std::string plain = "AUTH PLAIN AGFsaWNlAHB3"; // \0alice\0pw
    struct Case {
        const char* name;
        bool token;
        std::vector<Step> script;
        std::optional<bool> refused; // none: opened
    };
    // PLAIN is taken even where LOGIN is listed first. A 535 counts as a refusal and a 454 does
    // not. After the XOAUTH2 error challenge the client must send an empty line, since the 535
    // that settles the matter comes only after it.
    const Case cases[] = {
        {"PLAIN before LOGIN", false, hello({"AUTH LOGIN PLAIN"}, {expect(plain), send("235 ok\r\n")}), {}},
        {"LOGIN only",
         false,
         hello({"AUTH LOGIN"}, {expect("AUTH LOGIN"), send("334 VXNlcm5hbWU6\r\n"), expect("YWxpY2U="),
                                send("334 UGFzc3dvcmQ6\r\n"), expect("cHc="), send("235 ok\r\n")}),
         {}},
        {"keywords in lower case beside UTF-8 text",
         false,
         hello({"x-greeting ol\xc3\xa1", "auth login plain"}, {expect(plain), send("235 ok\r\n")}),
         {}},
        {"CRAM-MD5 only", false, hello({"AUTH CRAM-MD5"}, {silence()}), false},
        {"XOAUTH2 only for a password", false, hello({"AUTH XOAUTH2"}, {silence()}), false},
        {"no XOAUTH2 for a token", true, hello({"AUTH PLAIN LOGIN"}, {silence()}), false},
        {"535", false, hello({"AUTH PLAIN"}, {expect(plain), send("535 5.7.8 bad\r\n")}), true},
        {"454", false, hello({"AUTH PLAIN"}, {expect(plain), send("454 4.7.0 later\r\n")}), false},
        {"XOAUTH2 error challenge", true,
         hello({"AUTH XOAUTH2"},
               {expect("AUTH XOAUTH2 dXNlcj1hbGljZUBleGFtcGxlLm9yZwFhdXRoPUJlYXJlciB0b2sBAQ=="),
                send("334 eyJzdGF0dXMiOiI0MDEifQ==\r\n"), expect(""), send("535 5.7.3 no\r\n")}),
         true},
        {"no greeting but an error", false, {send("554 go away\r\n"), silence()}, false},
        {"unreadable reply at AUTH", false, hello({"AUTH PLAIN"}, {expect(plain), send("hello\r\n")}), false},
    };
    for (const auto& c : cases) {
        io_.restart();
        // Comes before the login is built, which reads the port of the new server.
        serve(c.script);
        auto opened = open(c.token ? token_login() : password_login());
        // Here !c.refused asks whether the optional is empty, not what it holds, so a stored false
        // still means that the opening fails.
        EXPECT_EQ(opened.has_value(), !c.refused) << c.name;
        // Reads the error only when there is one to read and one expected; a wrong outcome was
        // reported by the check above, and the loop goes on.
        if (!opened && c.refused) {
            EXPECT_EQ(opened.error().refused, *c.refused) << c.name;
        }
        EXPECT_TRUE(fake_->mismatches().empty()) << c.name << ": " << fake_->mismatches().front();
    }
}

TEST_F(SmtpFake, AtMostTenChallengesAreAnswered) {
    // The first challenge replies to AUTH and the loop adds ten more, eleven in all, so the last
    // one must stay unanswered.
    std::vector<Step> rest = {expect("AUTH PLAIN"), send("334 \r\n")};
    for (int i = 0; i < 10; ++i) {
        rest.push_back(expect(""));
        rest.push_back(send("334 \r\n"));
    }
    // Silence instead of a closed connection, so that the client has to end the exchange by
    // itself.
    rest.push_back(silence());
    serve(hello({"AUTH PLAIN"}, rest));
    auto opened = open(password_login());
    ASSERT_FALSE(opened.has_value());
    EXPECT_FALSE(opened.error().refused);
    EXPECT_EQ(fake_->lines().size(), 12u); // EHLO, AUTH and ten answers
}

TEST_F(SmtpFake, StagesTimeOutOnSilence) {
    // The TLS connection comes up but no greeting follows, so the time runs out before EHLO; the
    // second script falls silent at AUTH instead.
    serve({silence()});
    EXPECT_FALSE(open(password_login(), 300ms).has_value()); // no greeting
    io_.restart();
    serve(hello({"AUTH PLAIN"}, {expect("AUTH"), silence()}));
    auto opened = open(password_login(), 300ms);
    ASSERT_FALSE(opened.has_value());
    // A server that says nothing has not turned the password down.
    EXPECT_FALSE(opened.error().refused);
}

TEST_F(SmtpFake, TransactionOutcomes) {
    const std::string long_text(300, 'x');
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::expected<std::string, SendFailure> expected;
    };
    // What counts is whether a readable answer came. 452 is a clear no, so the failure is certain
    // and marked temporary; a drop after the closing dot leaves open whether the message was
    // taken, so the result is uncertain. An unreadable reply is uncertain even at MAIL FROM. A 250
    // without text becomes OK, and a text of 300 characters is cut to 200.
    const Case cases[] = {
        {"250 without text",
         signed_in({expect("MAIL FROM:<alice@example.org>"), send("250 ok\r\n"),
                    expect("RCPT TO:<bob@example.org>"), send("250 ok\r\n"), expect("DATA"),
                    send("354 go\r\n"), expect("Subject: x"), expect(""), expect("hi"), expect("."),
                    send("250\r\n"), expect("QUIT"), send("221 bye\r\n")}),
         "OK"},
        {"300 characters",
         signed_in({expect("MAIL"), send("250 ok\r\n"), expect("RCPT"), send("250 ok\r\n"), expect("DATA"),
                    send("354 go\r\n"), expect("Subject"), expect(""), expect("hi"), expect("."),
                    send("250-" + long_text + "\r\n250 second\r\n"), expect("QUIT")}),
         std::string(200, 'x')},
        {"452 after the data",
         signed_in({expect("MAIL"), send("250 ok\r\n"), expect("RCPT"), send("250 ok\r\n"), expect("DATA"),
                    send("354 go\r\n"), expect("Subject"), expect(""), expect("hi"), expect("."),
                    send("452 4.3.1 full\r\n"), expect("QUIT")}),
         std::unexpected(SendFailure{Kind::failed, "temporary"})},
        {"dropped after the data",
         signed_in({expect("MAIL"), send("250 ok\r\n"), expect("RCPT"), send("250 ok\r\n"), expect("DATA"),
                    send("354 go\r\n"), expect("Subject"), expect(""), expect("hi"), expect("."),
                    testing::close()}),
         std::unexpected(SendFailure{Kind::uncertain, "no_confirmation"})},
        {"garbage after MAIL FROM", signed_in({expect("MAIL"), send("what\r\n"), silence()}),
         std::unexpected(SendFailure{Kind::uncertain, "no_confirmation"})},
        {"421 at MAIL FROM", signed_in({expect("MAIL"), send("421 closing\r\n"), expect("QUIT")}),
         std::unexpected(SendFailure{Kind::failed, "temporary"})},
    };
    for (const auto& c : cases) {
        io_.restart();
        serve(c.script);
        // Comparing two std::expected covers value and error alike, so one check serves the rows
        // that succeed and those that fail.
        EXPECT_EQ(deliver(password_login(), simple()), c.expected) << c.name;
        EXPECT_TRUE(fake_->mismatches().empty()) << c.name << ": " << fake_->mismatches().front();
    }
}

TEST_F(SmtpFake, SecondRecipientRefusedMeansNoData) {
    // After the 550 the script waits for QUIT, so an RCPT for the third recipient or a DATA would
    // show up as a mismatch.
    serve(signed_in({expect("MAIL"), send("250 ok\r\n"), expect("RCPT TO:<a@example.org>"),
                     send("250 ok\r\n"), expect("RCPT TO:<b@example.org>"),
                     send("550 5.1.1 no such user\r\n"), expect("QUIT"), send("221 bye\r\n")}));
    OutgoingMessage m = simple();
    m.envelope.recipients = {"a@example.org", "b@example.org", "c@example.org"};
    EXPECT_EQ(deliver(password_login(), m).error(), (SendFailure{Kind::failed, "rejected"}));
    EXPECT_TRUE(fake_->mismatches().empty()) << fake_->mismatches().front();
}

TEST_F(SmtpFake, NoReplyToTheDataTimesOutAndStillQuits) {
    serve(signed_in({expect("MAIL"), send("250 ok\r\n"), expect("RCPT"), send("250 ok\r\n"), expect("DATA"),
                     send("354 go\r\n"), silence()}));
    // The content went out and no reply came within 500 ms, so the message may have been taken:
    // uncertain, not failed.
    EXPECT_EQ(deliver(password_login(), simple(), 500ms).error(), (SendFailure{Kind::uncertain, "timeout"}));
    // The client still takes its leave after the timeout, though this server will not answer.
    EXPECT_EQ(fake_->lines().back(), "QUIT");
}

TEST_F(SmtpFake, ClientRefusesWhatTheServerCannotTake) {
    struct Case {
        const char* name;
        OutgoingMessage message;
    };
    // Both are turned down by the client itself, after sign-in. The second address holds a line
    // break and a whole RCPT command, which would add a recipient if it were written out as it
    // stands.
    const Case cases[] = {
        {"UTF-8 recipient without SMTPUTF8", {{"alice@example.org", {"josé@example.org"}}, "hi\r\n", {}}},
        {"line break in a recipient",
         {{"alice@example.org", {"bob@example.org>\r\nRCPT TO:<x@y.z"}}, "hi\r\n", {}}},
    };
    for (const auto& c : cases) {
        io_.restart();
        serve(signed_in({silence()}));
        EXPECT_EQ(deliver(password_login(), c.message).error(), (SendFailure{Kind::failed, "invalid"}))
            << c.name;
        EXPECT_EQ(fake_->lines().size(), 3u) << c.name; // EHLO, AUTH, QUIT: no MAIL FROM
    }
}

TEST_F(SmtpFake, GmailRestAccountsNeverOpenSmtp) {
    serve({send("220 fake\r\n"), silence()});
    auto gmail = domain::server::Login::gmail("alice@example.org", "tok");
    // Pointed at the fake server, so that a command sent over SMTP would show among its lines.
    gmail.server.smtp_host = "127.0.0.1";
    gmail.server.smtp_port = fake_->port();
    // Without a REST sender the message is not sent by another road; the result is a retry.
    EXPECT_EQ(deliver(gmail, simple()).error(), (SendFailure{Kind::retry, ""}));
    RestSend rest = [](const domain::server::Login&,
                       const OutgoingMessage&) -> asio::awaitable<std::expected<std::string, SendFailure>> {
        // The co_return makes the lambda a coroutine, and the text it gives must come back from
        // send_message unchanged.
        co_return std::string("18c0ffee");
    };
    EXPECT_EQ(testing::run(io_, send_message(gmail, simple(), settings(), rest)), "18c0ffee");
    // Covers both sendings above, with and without the REST sender.
    EXPECT_TRUE(fake_->lines().empty());
}

} // namespace
} // namespace corvella::smtp
