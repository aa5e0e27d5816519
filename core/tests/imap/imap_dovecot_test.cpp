// The IMAP client against a private Dovecot on loopback (tests/peers/dovecot.sh).
#include "imap/commands.h"
#include "imap/connect.h"
#include "imap/folders.h"
#include "support/net_peers.h"

#include <algorithm>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

namespace corvella::imap {
namespace {

using namespace std::chrono_literals;
namespace session = imap::session;

// The space and the quotes make each login here pass through the escaping of quoted strings,
// checked by a real server.
const std::string password = "s3cret \"q\"";

// The number makes the subject, Message-ID and body differ from one message to the next.
std::string message(int n) {
    return "From: bob@example.org\r\nTo: alice@example.org\r\nSubject: note " + std::to_string(n) +
           "\r\nMessage-ID: <n" + std::to_string(n) + "@example.org>\r\n\r\nbody " + std::to_string(n) +
           "\r\n";
}

// APPEND (RFC 3501 section 6.3.11), as a second client would deliver mail; the message goes as a
// literal, non-synchronising when the server announced LITERAL+ (RFC 7888).
asio::awaitable<session::Result<void>> append(imap::Session& s, std::string folder, std::string bytes) {
    // folder and bytes are taken by value, so they live in the coroutine frame; the session is
    // only referenced and must outlive the call.
    Command command("APPEND");
    command.mailbox(folder).literal(bytes);
    co_return co_await s.run_ok(std::move(command));
}

SearchKeys keys(std::string_view key) {
    // The result is moved out of the chain before the temporary builder is destroyed at the end of
    // the statement.
    return std::move(SearchKeys().atom(key));
}

// Starts one server process per suite in a temporary directory and opens sessions to it from each
// test. The port, the directory and any start failure are static because gtest's suite hooks are
// static. The UIDs and counts the tests expect start from an empty INBOX, so a test needs a server
// whose INBOX no earlier test has filled.
class Dovecot : public ::testing::Test {
protected:
    static void start(const char* variant) {
        dir_ = new testing::TempDir();
        std::vector<std::string> args = {"start", (dir_->path() / "dovecot").string()};
        // The default server is asked for by leaving the argument out, not by passing an empty
        // one.
        if (*variant)
            args.push_back(variant);
        // A server that does not start fails every test; thrown from here, it would mark them skipped.
        start_failure_.clear();
        try {
            // The script's output is the port number. Text that is not a number makes stoi throw,
            // which lands in the same catch as a failing script.
            port_ = static_cast<std::uint16_t>(std::stoi(testing::run_peer_script("dovecot.sh", args)));
        } catch (const std::exception& e) {
            start_failure_ = e.what();
        }
    }
    static void SetUpTestSuite() { start(""); }
    // A fatal failure in SetUp keeps the test body from running, so no test tries to connect to
    // port 0.
    void SetUp() override { ASSERT_TRUE(start_failure_.empty()) << start_failure_; }
    static void TearDownTestSuite() {
        // The server is stopped first, since its files live in the directory that is deleted next.
        testing::run_peer_script("dovecot.sh", {"stop", (dir_->path() / "dovecot").string()});
        delete dir_;
    }

    // Server lists IMAP host and port, then SMTP host and port. These tests speak only IMAP, but
    // the SMTP half must still be valid, because connect() rejects a login whose SMTP port is 0.
    domain::server::Login login(std::string secret = password) {
        return domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", port_, "127.0.0.1", 465, domain::server::Security::tls},
            std::move(secret));
    }
    net::Settings settings() {
        net::Settings s;
        // The server's certificate is issued by a CA made for the tests, so that CA has to be
        // named as the trusted one.
        s.ca_file = (dir_->path() / "dovecot" / "certs" / "ca.pem").string();
        return s;
    }
    imap::Session open() {
        auto s = testing::run(io_, imap::connect(login(), settings()));
        // A function that returns a value cannot use ASSERT, so a failed connection is thrown;
        // gtest reports the exception as a failure of the running test.
        if (!s)
            throw std::runtime_error(s.error());
        return std::move(*s);
    }
    void seed(imap::Session& s, const std::string& folder, int first, int count) {
        for (int i = first; i < first + count; ++i)
            ASSERT_TRUE(testing::run(io_, append(s, folder, message(i))).has_value());
    }

    // A name with a double quote, a backslash, letters beyond ASCII and "&" goes through the one
    // encoder and then CREATE, APPEND, SELECT, SEARCH and LIST, and reads back as it was typed.
    void round_trip(Literals expected) {
        auto s = open();
        // The answer may depend on the literal's size, so it is asked for 100 bytes, a small one.
        EXPECT_EQ(s.literals_for(100), expected); // as the capabilities after LOGIN say
        const std::string typed = "Relat\xC3\xB3rios \"2024\" \\ & Co";
        const auto raw = imap::folders::folder_key(typed);
        EXPECT_EQ(raw, "Relat&APM-rios \"2024\" \\ &- Co");
        ASSERT_TRUE(testing::run(io_, create("create_failed", s, raw)).has_value());
        // These two messages have plain ASCII subjects. The accented one appended next becomes UID
        // 3, which makes {3} the only right answer to the accented search below.
        seed(s, raw, 1, 2);
        ASSERT_TRUE(
            testing::run(io_, append(s, raw, "Subject: Relat\xC3\xB3rio anual\r\n\r\nx\r\n")).has_value());

        auto selected = testing::run(io_, select("SELECT falhou", s, raw));
        ASSERT_TRUE(selected.has_value());
        EXPECT_EQ(selected->exists, 3u);
        SearchKeys accented; // the 8-bit search string goes as a literal
        accented.atom("CHARSET").atom("UTF-8").atom("SUBJECT").string("Relat\xC3\xB3rio");
        EXPECT_EQ(*testing::run(io_, uid_search("busca", s, accented)), (std::set<std::uint32_t>{3}));

        auto folders = testing::run(io_, imap::folders::Folders::load(s));
        ASSERT_TRUE(folders.has_value());
        const auto listed = std::find(folders->folders.begin(), folders->folders.end(), raw);
        // A fatal check, since the iterator is dereferenced on the next line.
        ASSERT_NE(listed, folders->folders.end());
        EXPECT_EQ(imap::folders::display_name(*listed), typed);

        // The typed name itself is not modified UTF-7: it goes as a literal, the server refuses it,
        // and the session stays usable.
        EXPECT_EQ(testing::run(io_, create("create_failed", s, typed)).error(), "create_failed");
        EXPECT_TRUE(s.usable());
        EXPECT_EQ(testing::run(io_, examine("EXAMINE falhou", s, raw))->exists, 3u);
    }

    static testing::TempDir* dir_;
    static std::uint16_t port_;
    static std::string start_failure_;
    asio::io_context io_;
};
testing::TempDir* Dovecot::dir_ = nullptr;
std::uint16_t Dovecot::port_ = 0;
std::string Dovecot::start_failure_;

TEST_F(Dovecot, ConnectsAuthenticatesAndRefusesAWrongPassword) {
    auto s = open();
    EXPECT_TRUE(s.usable());
    // The refused password comes back as a fixed code, not as the server's own text.
    EXPECT_EQ(testing::run(io_, imap::connect(login("wrong"), settings())).error(), "password_rejected");
    auto wrong_ca = settings();
    wrong_ca.ca_file.reset(); // the system roots do not know the test CA
    EXPECT_EQ(testing::run(io_, imap::connect(login(), wrong_ca)).error(),
              "certificado/conexão TLS IMAP inválido");
}

TEST_F(Dovecot, TheEightCommands) {
    auto s = open();
    auto caps = testing::run(io_, capabilities("CAPABILITY falhou", s));
    ASSERT_TRUE(caps.has_value());
    EXPECT_TRUE(caps->contains("IDLE") && caps->contains("UIDPLUS") &&
                caps->contains("MOVE")); // read after login

    EXPECT_TRUE(testing::run(io_, create("create_failed", s, "Work")).has_value());
    // The name now exists, so the server answers NO, and the caller's own error code is what comes
    // back.
    EXPECT_EQ(testing::run(io_, create("create_failed", s, "Work")).error(), "create_failed");
    seed(s, "INBOX", 1, 3);

    auto examined = testing::run(io_, examine("EXAMINE falhou", s, "INBOX"));
    ASSERT_TRUE(examined.has_value());
    EXPECT_EQ(examined->exists, 3u);
    EXPECT_TRUE(examined->uid_validity.has_value());
    // Three messages took UIDs 1 to 3, so the next one is 4.
    EXPECT_EQ(examined->uid_next, 4u);
    EXPECT_EQ(testing::run(io_, examine("EXAMINE falhou", s, "Nowhere")).error(), "EXAMINE falhou");

    auto selected = testing::run(io_, select("SELECT falhou", s, "INBOX"));
    ASSERT_TRUE(selected.has_value());
    EXPECT_FALSE(selected->permanent_flags.empty());
    EXPECT_EQ(*testing::run(io_, uid_search("busca", s, keys("ALL"))), (std::set<std::uint32_t>{1, 2, 3}));
    SearchKeys nothing;
    nothing.atom("SUBJECT").string("nothing-like-this");
    EXPECT_TRUE(testing::run(io_, uid_search("busca", s, nothing))->empty());

    // Only UIDs 1 and 3 are copied. The later EXAMINE of Work, which finds two messages, confirms
    // it.
    EXPECT_TRUE(testing::run(io_, uid_copy("copy_failed", s, {1, 3}, "Work")).has_value());
    EXPECT_EQ(testing::run(io_, uid_copy("copy_failed", s, {1}, "Nowhere")).error(), "copy_failed");
    const std::vector<std::uint32_t> two = {2};
    const std::vector<std::string> flagged = {"\\Flagged"};
    // Sends UID STORE 2 +FLAGS.SILENT (\Flagged). The search that follows checks the effect on the
    // server, since a silent store reports no new flags.
    EXPECT_TRUE(testing::run(io_, command("store_failed", s,
                                          Command("UID STORE").set(two).atom("+FLAGS.SILENT").flags(flagged)))
                    .has_value());
    EXPECT_EQ(*testing::run(io_, uid_search("busca", s, keys("FLAGGED"))), (std::set<std::uint32_t>{2}));
    // Well formed for the command builder but meaningless to the server. A command the server
    // rejects must not cost the session.
    EXPECT_EQ(testing::run(io_, command("store_failed", s, Command("UID STORE").atom("x"))).error(),
              "store_failed");
    EXPECT_TRUE(s.usable());

    EXPECT_EQ(testing::run(io_, examine("EXAMINE falhou", s, "Work"))->exists, 2u);
    EXPECT_TRUE(testing::run(io_, logout("logout_failed", s)).has_value());
    // LOGOUT ends the session, so a second one has nothing to talk to and must fail.
    EXPECT_EQ(testing::run(io_, logout("logout_failed", s)).error(), "logout_failed");
}

// The folders are created out of order on purpose. The expected list runs in order of the decoded
// names: "&AME-lbum" would sort first by its raw bytes, but "Álbum" comes after "zeta". "Corvella"
// is reported as the label folder, and neither it nor "Notes" appears among the ordinary ones.
TEST_F(Dovecot, LoadsTheFolderMap) {
    auto s = open();
    for (const char* name : {"zeta", "&AME-lbum", "alpha", "Corvella", "Notes"})
        ASSERT_TRUE(testing::run(io_, create("create_failed", s, name)).has_value()) << name;
    auto folders = testing::run(io_, imap::folders::Folders::load(s));
    ASSERT_TRUE(folders.has_value()) << folders.error();
    EXPECT_EQ(folders->archive, "Archive");
    EXPECT_EQ(folders->trash, "Trash");
    EXPECT_EQ(folders->drafts, "Drafts");
    EXPECT_EQ(folders->sent, "Sent");
    EXPECT_EQ(folders->spam, "Junk");
    EXPECT_EQ(folders->label, "Corvella");
    EXPECT_EQ(folders->prefix, "");
    EXPECT_EQ(folders->folders, (std::vector<std::string>{"alpha", "zeta", "&AME-lbum"}));
    EXPECT_EQ(imap::folders::display_name(folders->folders.back()), "Álbum");
}

TEST_F(Dovecot, MovesWithMove) {
    auto s = open();
    seed(s, "INBOX", 1, 2);
    ASSERT_TRUE(testing::run(io_, select("SELECT falhou", s, "INBOX")).has_value());
    auto caps = testing::run(io_, imap::folders::capabilities(s));
    ASSERT_TRUE(caps.has_value());
    // Out of all the server announces, this set holds just the two capabilities that choose how a
    // move is done.
    EXPECT_EQ(*caps, (std::set<std::string>{"MOVE", "UIDPLUS"}));
    ASSERT_TRUE(
        testing::run(io_, imap::folders::move_messages(s, *caps, imap::folders::Move{"Archive"}, {2, 1}))
            .has_value());
    EXPECT_EQ(testing::run(io_, examine("EXAMINE falhou", s, "INBOX"))->exists, 0u);
    EXPECT_EQ(testing::run(io_, examine("EXAMINE falhou", s, "Archive"))->exists, 2u);
}

TEST_F(Dovecot, MailboxNamesRoundTripWithNonSynchronisingLiterals) {
    round_trip(Literals::non_synchronising);
}

// The delay lets the other session get into IDLE first, so the new message arrives while it is
// waiting.
asio::awaitable<session::Result<void>> append_later(imap::Session& s, std::string bytes) {
    asio::steady_timer timer(co_await asio::this_coro::executor, 300ms);
    co_await timer.async_wait(asio::use_awaitable);
    co_return co_await append(s, "INBOX", std::move(bytes));
}

asio::awaitable<std::pair<session::Result<bool>, session::Result<void>>>
idle_while_appending(imap::Session& watcher, imap::Session& writer) {
    using namespace asio::experimental::awaitable_operators;
    // The && waits for both sides on one io_context. Two sessions are needed, because the
    // watcher's connection is busy with IDLE for as long as it waits.
    auto [news, appended] = co_await (imap::idle(watcher, 20s) && append_later(writer, message(9)));
    co_return std::pair{std::move(news), std::move(appended)};
}

TEST_F(Dovecot, IdleSeesAnAppendFromAnotherSession) {
    auto watcher = open();
    auto writer = open();
    ASSERT_TRUE(testing::run(io_, select("SELECT falhou", watcher, "INBOX")).has_value());
    // Silence first: the IDLE ends quietly, and the session is usable afterwards.
    EXPECT_EQ(testing::run(io_, imap::idle(watcher, 100ms)), session::Result<bool>(false));
    EXPECT_TRUE(watcher.usable());

    auto [news, appended] = testing::run(io_, idle_while_appending(watcher, writer));
    EXPECT_TRUE(appended.has_value());
    ASSERT_TRUE(news.has_value());
    EXPECT_TRUE(*news);
    EXPECT_TRUE(watcher.usable());
    // A search after IDLE shows that the session really left it and that the message is there.
    EXPECT_EQ(*testing::run(io_, uid_search("busca", watcher, keys("ALL"))), (std::set<std::uint32_t>{1}));
}

// Hides the base class's SetUpTestSuite to start the server variant without MOVE; teardown and
// helpers are inherited unchanged.
class DovecotWithoutMove : public Dovecot {
protected:
    static void SetUpTestSuite() { start("no-move"); }
};

TEST_F(DovecotWithoutMove, MovesThroughTheUidplusFallback) {
    auto s = open();
    seed(s, "INBOX", 1, 3);
    ASSERT_TRUE(testing::run(io_, select("SELECT falhou", s, "INBOX")).has_value());
    auto caps = testing::run(io_, imap::folders::capabilities(s));
    ASSERT_TRUE(caps.has_value());
    EXPECT_EQ(*caps, (std::set<std::string>{"UIDPLUS"}));
    // UID 2 lies between the moved ones and must stay, so the fallback has to touch exactly the
    // UIDs it was given.
    ASSERT_TRUE(
        testing::run(io_, imap::folders::move_messages(s, *caps, imap::folders::Move{"Trash"}, {1, 3}))
            .has_value());
    EXPECT_EQ(*testing::run(io_, uid_search("busca", s, keys("ALL"))), (std::set<std::uint32_t>{2}));
    EXPECT_EQ(testing::run(io_, examine("EXAMINE falhou", s, "Trash"))->exists, 2u);
}

// This variant's capabilities after LOGIN lack LITERAL+: every literal waits for the server's "+".
TEST_F(DovecotWithoutMove, MailboxNamesRoundTripWithSynchronisingLiterals) {
    round_trip(Literals::synchronising);
}

} // namespace
} // namespace corvella::imap
