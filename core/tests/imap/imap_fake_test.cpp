// The IMAP client against a scripted server: every failure text a peer can cause, deadlines on
// silence, XOAUTH2 challenges, Gmail FETCH items, and the session becoming unusable midway.
#include "base/log.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "imap/folders.h"
#include "support/net_peers.h"

#include <gtest/gtest.h>

namespace corvella::imap {
namespace {

using namespace std::chrono_literals;
using testing::expect;
using testing::FakeServer;
using testing::send;
using testing::silence;
using testing::Step;

// Announces XOAUTH2 but no LITERAL+, so literals in sessions opened with this greeting wait for
// the server's "+".
constexpr const char* greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2] ready\r\n";

// Plays scripted server answers to the real client over loopback. Certificates are made once per
// suite; each serve() builds a new server on the same io_context. The client numbers its commands
// C1, C2 and so on, and login takes C1, so the scripts also check that a locally refused command
// uses up no tag and that nothing extra is sent.
class ImapFake : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new testing::TempDir();
        testing::make_certs(certs_->path());
    }
    static void TearDownTestSuite() { delete certs_; }

    net::Settings settings(net::Duration network = 10s) {
        // The network limit is a parameter so that a test on silence can shorten it, while the
        // others keep ten seconds and do not hit it by chance.
        net::Settings s;
        s.limits.network = network;
        s.ca_file = (certs_->path() / "ca.pem").string();
        return s;
    }

    // Replaces any earlier server. The login helpers read the port from fake_, so serve() has to
    // come before them.
    FakeServer& serve(std::vector<Step> script, FakeServer::Options options = {true, "server"}) {
        fake_ = std::make_unique<FakeServer>(io_, certs_->path(), std::move(script), options);
        return *fake_;
    }

    domain::server::Login password_login(std::string user = "alice", std::string password = "pw") {
        return domain::server::Login::password("alice@example.org", std::move(user),
                                               domain::server::Server{"127.0.0.1", fake_->port(), "127.0.0.1",
                                                                      465, domain::server::Security::tls},
                                               std::move(password));
    }

    domain::server::Login token_login() {
        // The Outlook login comes with its provider's own server settings. Host and port are
        // pointed at the fake one, and the token login stays as it is.
        auto login = domain::server::Login::outlook("alice@example.org", "tok");
        login.server.imap_host = "127.0.0.1";
        login.server.imap_port = fake_->port();
        return login;
    }

    std::expected<imap::Session, std::string> connect(domain::server::Login login, net::Settings s) {
        return testing::run(io_, imap::connect(std::move(login), std::move(s)));
    }

    // A logged-in session followed by `script`.
    imap::Session logged_in(std::vector<Step> script, net::Duration network = 10s) {
        // The greeting and LOGIN come first, which is why scripts passed in start at C2. The
        // network limit also governs the commands that follow on the returned session.
        std::vector<Step> full = {send(greeting), expect("C1 LOGIN"), send("C1 OK done\r\n")};
        full.insert(full.end(), script.begin(), script.end());
        serve(std::move(full));
        auto session = connect(password_login(), settings(network));
        EXPECT_TRUE(session.has_value()) << (session ? "" : session.error());
        return std::move(*session);
    }

    static testing::TempDir* certs_;
    asio::io_context io_;
    // Declared after io_ and therefore destroyed before it, since the server is built on that
    // io_context.
    std::unique_ptr<FakeServer> fake_;
};
testing::TempDir* ImapFake::certs_ = nullptr;

TEST_F(ImapFake, ConnectFailureTextsByStep) {
    // Options say whether the server speaks TLS and which certificate it shows; "wrong" is issued
    // for another name.
    struct Case {
        const char* name;
        std::vector<Step> script;
        FakeServer::Options options;
        std::string expected;
    };
    // The cases follow the connection's steps: certificate and TLS, greeting, then LOGIN. A tagged
    // NO or BAD to LOGIN is read as a rejected password, except that a NO saying the account is
    // not enabled for IMAP gives imap_disabled. A closed connection or an unreadable answer says
    // nothing about the password and gets the general text. PREAUTH is refused as well, as the
    // client expects to log in itself.
    const Case cases[] = {
        {"certificate for another name",
         {send(greeting)},
         {true, "wrong"},
         "certificado/conexão TLS IMAP inválido"},
        {"plain server", {send(greeting)}, {false, "server"}, "certificado/conexão TLS IMAP inválido"},
        {"closed after TLS", {testing::close()}, {true, "server"}, "servidor IMAP encerrou a conexão"},
        {"unreadable greeting", {send("hello there\r\n")}, {true, "server"}, "saudação IMAP inválida"},
        {"PREAUTH greeting", {send("* PREAUTH hi\r\n")}, {true, "server"}, "servidor IMAP recusou a sessão"},
        {"BYE greeting", {send("* BYE busy\r\n")}, {true, "server"}, "servidor IMAP recusou a sessão"},
        {"NO greeting", {send("* NO go away\r\n")}, {true, "server"}, "servidor IMAP recusou a sessão"},
        {"LOGIN refused",
         {send(greeting), expect("C1 LOGIN"), send("C1 NO [AUTHENTICATIONFAILED] Invalid credentials\r\n")},
         {true, "server"},
         "password_rejected"},
        {"LOGIN refused for IMAP",
         {send(greeting), expect("C1 LOGIN"),
          send("C1 NO [ALERT] Your account is not enabled for IMAP use.\r\n")},
         {true, "server"},
         "imap_disabled"},
        {"LOGIN BAD",
         {send(greeting), expect("C1 LOGIN"), send("C1 BAD syntax\r\n")},
         {true, "server"},
         "password_rejected"},
        {"LOGIN connection closed",
         {send(greeting), expect("C1 LOGIN"), testing::close()},
         {true, "server"},
         "autenticação IMAP falhou"},
        {"LOGIN unreadable answer",
         {send(greeting), expect("C1 LOGIN"), send("C1 MAYBE\r\n")},
         {true, "server"},
         "autenticação IMAP falhou"},
    };
    for (const auto& c : cases) {
        // Clears a stopped state the previous case may have left; a stopped io_context returns
        // from run() at once.
        io_.restart();
        serve(c.script, c.options);
        auto session = connect(password_login(), settings());
        // The check is fatal because error() may only be read when there is no value.
        ASSERT_FALSE(session.has_value()) << c.name;
        EXPECT_EQ(session.error(), c.expected) << c.name;
    }
}

TEST_F(ImapFake, LocalFailuresSendNothing) {
    // One server serves the whole test: each attempt below fails before the script could matter.
    serve({send(greeting), silence()});
    auto gmail = domain::server::Login::gmail("alice@example.org", "tok");
    EXPECT_EQ(connect(gmail, settings()).error(), "unsupported_provider");

    auto named = password_login();
    // A display name around the address is refused; only a bare address is taken.
    named.address = "Alice <alice@example.org>";
    EXPECT_EQ(connect(named, settings()).error(), imap::invalid_address_text);

    auto bad_port = password_login();
    // The whole server record is checked before connecting, so a bad SMTP port stops an IMAP
    // connection too.
    bad_port.server.smtp_port = 0;
    EXPECT_EQ(connect(bad_port, settings()).error(), "invalid_server");

    auto missing_ca = settings();
    // Trust roots that cannot be loaded give a text of their own, distinct from the one for a
    // certificate that does not verify.
    missing_ca.ca_file = (certs_->path() / "no-such-ca.pem").string();
    EXPECT_EQ(connect(password_login(), missing_ca).error(), "TLS indisponível");

    auto unresolvable = password_login();
    // The .invalid top-level domain is reserved and does not resolve, so the failure comes from
    // the name lookup.
    unresolvable.server.imap_host = "no-such-host.invalid";
    EXPECT_EQ(connect(unresolvable, settings()).error(), "conexão IMAP indisponível");
}

TEST_F(ImapFake, PasswordWithLineBreakIsNeverSent) {
    serve({send(greeting), silence()});
    // The break would turn the rest of the password into a second command. The connection and the
    // greeting succeed, but LOGIN is refused while it is being built, so the server has received
    // no line at all.
    EXPECT_EQ(connect(password_login("alice", "pw\nC9 DELETE INBOX"), settings()).error(),
              "autenticação IMAP falhou");
    EXPECT_TRUE(fake_->lines().empty());
}

TEST_F(ImapFake, LoginQuotesUserAndPassword) {
    serve({send(greeting), expect("C1 LOGIN"), send("C1 OK\r\n")});
    ASSERT_TRUE(connect(password_login("al\"ice", "p\\w \"x\""), settings()).has_value());
    // Quotes and backslashes are escaped one by one, in the user name and the password alike.
    EXPECT_EQ(fake_->lines().at(0), "C1 LOGIN \"al\\\"ice\" \"p\\\\w \\\"x\\\"\"");
}

TEST_F(ImapFake, LiteralsWaitForTheServerUnlessItTakesLiteralPlus) {
    const std::string password = "senh\xC3\xA1"; // 8-bit: a literal, never a quoted string
    struct Case {
        const char* name;
        std::vector<Step> script;
        // No failure text means the login must succeed.
        std::optional<std::string> failure;
        std::vector<std::string> lines;
    };
    // In the synchronising case an untagged OK arrives before the "+", so the client has to read
    // past it instead of taking it for the go-ahead. With LITERAL+ or LITERAL- the header is {6+}
    // and the bytes follow without waiting. A tagged answer in place of "+" ends the command, and
    // the exact list of received lines shows that the password bytes stayed behind.
    const Case cases[] = {
        {"synchronising",
         {send(greeting), expect("C1 LOGIN \"alice\" {6}"), send("* OK still there\r\n+ go on\r\n"),
          expect(password), send("C1 OK\r\n")},
         {},
         {"C1 LOGIN \"alice\" {6}", password}},
        {"LITERAL+ in the greeting",
         {send("* OK [CAPABILITY IMAP4rev1 LITERAL+] hi\r\n"), expect("C1 LOGIN \"alice\" {6+}"),
          expect(password), send("C1 OK\r\n")},
         {},
         {"C1 LOGIN \"alice\" {6+}", password}},
        {"LITERAL- for a small literal",
         {send("* OK [CAPABILITY IMAP4rev1 LITERAL-] hi\r\n"), expect("C1 LOGIN \"alice\" {6+}"),
          expect(password), send("C1 OK\r\n")},
         {},
         {"C1 LOGIN \"alice\" {6+}", password}},
        {"refused instead of \"+\": the literal is never sent",
         {send(greeting), expect("C1 LOGIN"), send("C1 NO [AUTHENTICATIONFAILED] not like that\r\n"),
          silence()},
         "password_rejected",
         {"C1 LOGIN \"alice\" {6}"}},
        {"closed while waiting for \"+\"",
         {send(greeting), expect("C1 LOGIN"), testing::close()},
         "autenticação IMAP falhou",
         {"C1 LOGIN \"alice\" {6}"}},
    };
    for (const auto& c : cases) {
        io_.restart();
        serve(c.script);
        auto session = connect(password_login("alice", password), settings());
        // has_value() must hold exactly when no failure text is given.
        EXPECT_EQ(session.has_value(), !c.failure) << c.name;
        if (c.failure && !session) {
            EXPECT_EQ(session.error(), *c.failure) << c.name;
        }
        EXPECT_EQ(fake_->lines(), c.lines) << c.name;
    }
}

// Each script falls silent one step later than the one before. For the handshake the server does
// not speak TLS at all, so the client's opening message is left without an answer. All steps must
// end in the same timeout text.
TEST_F(ImapFake, DeadlineFiresOnSilenceAtEveryStep) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        FakeServer::Options options;
    };
    const Case cases[] = {
        {"TLS handshake", {silence()}, {false, "server"}},
        {"greeting", {silence()}, {true, "server"}},
        {"LOGIN", {send(greeting), silence()}, {true, "server"}},
    };
    for (const auto& c : cases) {
        io_.restart();
        serve(c.script, c.options);
        EXPECT_EQ(connect(password_login(), settings(250ms)).error(), imap::timeout_text) << c.name;
    }
    io_.restart();
    // XOAUTH2 needs the token login, so it is run apart from the table.
    serve({send(greeting), silence()});
    EXPECT_EQ(connect(token_login(), settings(250ms)).error(), imap::timeout_text) << "XOAUTH2";
}

TEST_F(ImapFake, Xoauth2SecondChallengeGetsAnEmptyLine) {
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows:
    // written together, "\x01a" would be the single byte 0x1A and the "a" of "auth" would be lost.
    const std::string initial = net::encode_base64("user=alice@example.org\x01"
                                                   "auth=Bearer tok\x01\x01");
    // The first "+" is empty and asks for the token line. The second carries the error details,
    // and the server holds back its tagged NO until the client answers with an empty line; a
    // client that went straight to reading would hang until its deadline.
    serve({send(greeting), expect("C1 AUTHENTICATE XOAUTH2"), send("+ \r\n"), expect(initial),
           send("+ eyJzdGF0dXMiOiI0MDEifQ==\r\n"), expect(""),
           send("C1 NO [AUTHENTICATIONFAILED] nope\r\n")});
    EXPECT_EQ(connect(token_login(), settings()).error(),
              "autenticação IMAP recusada; confira conta, escopo e políticas Workspace");
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(fake_->mismatches().empty()) << fake_->mismatches().front();
    EXPECT_EQ(fake_->lines(), (std::vector<std::string>{"C1 AUTHENTICATE XOAUTH2", initial, ""}));
}

TEST_F(ImapFake, Xoauth2Outcomes) {
    const std::string xoauth2_text =
        "autenticação IMAP recusada; confira conta, escopo e políticas Workspace";
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::optional<std::string> failure;
    };
    // expect() without a text accepts any line. The challenge that is not Base64 is followed by
    // silence, so the client has to give up by itself; waiting would end in the timeout text
    // instead.
    const Case cases[] = {
        {"accepted", {send(greeting), expect("C1 AUTH"), send("+ \r\n"), expect(), send("C1 OK hi\r\n")}, {}},
        {"challenge not Base64",
         {send(greeting), expect("C1 AUTH"), send("+ %%%\r\n"), silence()},
         xoauth2_text},
        {"closed", {send(greeting), expect("C1 AUTH"), testing::close()}, xoauth2_text},
        // A refusal that names IMAP is not read as "imap_disabled" here.
        {"BAD naming IMAP",
         {send(greeting), expect("C1 AUTH"), send("C1 BAD IMAP disabled\r\n")},
         xoauth2_text},
    };
    for (const auto& c : cases) {
        io_.restart();
        serve(c.script);
        auto session = connect(token_login(), settings());
        EXPECT_EQ(session.has_value(), !c.failure) << c.name;
        if (c.failure && !session) {
            EXPECT_EQ(session.error(), *c.failure) << c.name;
        }
    }
}

TEST_F(ImapFake, GmailIdentifiersAndLiterals) {
    // Only answers for requested UIDs count: UID 99 and the item without a UID are dropped, and so
    // is the completion with the old tag C1. The literal "Work )x" is seven bytes long and holds a
    // ")" that must not close the label list.
    auto session = logged_in({
        expect("C2 UID FETCH 7,42,9 (UID X-GM-MSGID X-GM-THRID X-GM-LABELS)"),
        send("* 1 FETCH (UID 7 X-GM-MSGID 100 X-GM-THRID 200 X-GM-LABELS (\\Inbox \"\\\\DRAFT\"))\r\n"),
        send("* 3 EXISTS\r\n"),
        send("* 2 FETCH (UID 99 X-GM-MSGID 1 X-GM-THRID 1)\r\n"), // not asked for
        send("* 3 FETCH (X-GM-THRID 5 UID 42 X-GM-LABELS ({7}\r\nWork )x \\draft))\r\n"),
        send("* 4 FETCH (X-GM-MSGID 5)\r\n"), // no UID
        send("C1 OK stray completion\r\n"),
        send("C2 OK done\r\n"),
    });
    auto records = testing::run(io_, imap::message_ids(session, {7, 42, 9}));
    ASSERT_TRUE(records.has_value()) << records.error();
    // UID 42 came without X-GM-MSGID and keeps its thread id alone. UID 9 was not answered for and
    // has no record. Both records are drafts, as the label is recognised in either case and
    // whether quoted or bare.
    EXPECT_EQ(*records, (std::vector<imap::ThreadRecord>{{7, 100, 200, true}, {42, std::nullopt, 5, true}}));
    EXPECT_TRUE(session.usable());
}

TEST_F(ImapFake, GmailIdentifierBatchesAndRefusal) {
    auto session = logged_in({expect("C2 UID FETCH 1 (UID X-GM-THRID)"), send("C2 NO not Gmail\r\n"),
                              expect("C3 UID FETCH 2 (UID X-GM-THRID)"), send("* BYE shutting down\r\n")});
    // An empty request succeeds with no records and without sending anything.
    EXPECT_EQ(testing::run(io_, imap::thread_ids(session, {}))->size(), 0u);
    // The two calls have different batch limits: 21 UIDs are too many here, and 101 are too many
    // for message_ids below.
    EXPECT_EQ(testing::run(io_, imap::thread_ids(session, std::vector<std::uint32_t>(21, 1))).error(),
              "lote de UIDs inválido");
    EXPECT_EQ(testing::run(io_, imap::message_ids(session, std::vector<std::uint32_t>(101, 1))).error(),
              "lote de UIDs inválido");
    // One zero spoils the whole batch, even next to a valid UID.
    EXPECT_EQ(testing::run(io_, imap::message_ids(session, {3, 0})).error(), "lote de UIDs inválido");
    // A tagged NO and a BYE in place of the answer both come back as the same text.
    EXPECT_EQ(testing::run(io_, imap::thread_ids(session, {1})).error(), "leitura de X-GM-THRID falhou");
    EXPECT_EQ(testing::run(io_, imap::thread_ids(session, {2})).error(), "leitura de X-GM-THRID falhou");
    EXPECT_EQ(fake_->lines().size(), 3u); // LOGIN and the two FETCH commands
}

// Asked with ESEARCH where the server offers it, plainly where not; either answer comes back
// ascending and each UID once, as the pass compares it with its stored rows.
TEST_F(ImapFake, SortedSearchAsksForRangesOnlyWhereTheServerOffersThem) {
    // The two answers describe one set in different ways. In ESEARCH 7:9,2,4 expands to 7, 8, 9, 2
    // and 4; the plain SEARCH lists the same numbers unsorted with 4 twice. Both must give 2, 4,
    // 7, 8, 9. An ESEARCH without ALL is how a server reports no match, so it is an empty result
    // and not a failure.
    auto session = logged_in({
        expect("C2 UID SEARCH RETURN (ALL) UID 1:20"),
        send("* ESEARCH (TAG \"C2\") UID ALL 7:9,2,4\r\nC2 OK\r\n"),
        expect("C3 UID SEARCH UID 1:20"),
        send("* SEARCH 9 2 8 4 7 4\r\nC3 OK\r\n"),
        expect("C4 UID SEARCH RETURN (ALL) UID 1:20 FLAGGED"),
        send("* ESEARCH (TAG \"C4\") UID\r\nC4 OK\r\n"),
        expect("C5 UID SEARCH UID 1:20 FLAGGED"),
        send("C5 NO no\r\n"),
    });
    // Builds new keys for each call, so a FLAGGED added for one search does not leak into the
    // next.
    auto keys = [] {
        SearchKeys keys;
        keys.atom("UID").range(1, 20);
        return keys;
    };
    const std::vector<std::uint32_t> matches = {2, 4, 7, 8, 9};
    EXPECT_EQ(*testing::run(io_, uid_search_sorted("busca", session, keys(), true)), matches);
    EXPECT_EQ(*testing::run(io_, uid_search_sorted("busca", session, keys(), false)), matches);
    EXPECT_TRUE(
        testing::run(io_, uid_search_sorted("busca", session, keys().atom("FLAGGED"), true))->empty());
    EXPECT_EQ(testing::run(io_, uid_search_sorted("busca", session, keys().atom("FLAGGED"), false)).error(),
              "busca");
}

TEST_F(ImapFake, CommandsCollectTheirAnswers) {
    auto session = logged_in({
        expect("C2 SELECT \"a\\\"b\\\\c\""),
        send("* FLAGS (\\Answered \\Seen)\r\n* 172 EXISTS\r\n* 1 RECENT\r\n* OK [UNSEEN 12] x\r\n"
             "* OK [PERMANENTFLAGS (\\Seen \\*)] y\r\n* OK [UIDVALIDITY 3857529045] z\r\n* OK [UIDNEXT 4392] "
             "n\r\n"
             "* OK [HIGHESTMODSEQ 715194045007] m\r\nC2 OK [READ-WRITE] done\r\n"),
        expect("C3 UID SEARCH UNSEEN"),
        send("* SEARCH\r\nC3 OK\r\n"),
        expect("C4 CAPABILITY"),
        send("* CAPABILITY IMAP4rev1 MOVE move UIDPLUS\r\nC4 OK\r\n"),
        expect("C5 CREATE \"Work\""),
        send("C5 NO [ALREADYEXISTS] exists\r\n"),
        expect("C6 UID SEARCH 1:* SINCE 1-Feb-1994"),
        send("* SEARCH 4 2 4\r\nC6 OK\r\n"),
    });
    // The name holds a quote and a backslash, and the first script step expects them escaped.
    auto selected = testing::run(io_, select("SELECT falhou", session, "a\"b\\c"));
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->flags.size(), 2u);
    EXPECT_EQ(selected->exists, 172u);
    EXPECT_EQ(selected->recent, 1u);
    EXPECT_EQ(selected->unseen, 12u);
    // "\*" is kept in the list as the server sent it.
    EXPECT_EQ(selected->permanent_flags, (std::vector<std::string>{"\\Seen", "\\*"}));
    EXPECT_EQ(selected->uid_validity, 3857529045u);
    EXPECT_EQ(selected->uid_next, 4392u);
    // This value is beyond 32 bits, which hold at most 4294967295, so the field has to be wider
    // than the UID ones.
    EXPECT_EQ(selected->highest_modseq, 715194045007u);
    // "* SEARCH" with no numbers is a valid empty answer.
    EXPECT_TRUE(testing::run(io_, uid_search("busca", session, SearchKeys().atom("UNSEEN")))->empty());
    // Names are kept as the server spells them, so MOVE and move stay two entries.
    EXPECT_EQ(*testing::run(io_, capabilities("CAPABILITY falhou", session)),
              (std::set<std::string>{"IMAP4rev1", "MOVE", "move", "UIDPLUS"}));
    EXPECT_EQ(testing::run(io_, create("create_failed", session, "Work")).error(), "create_failed");
    EXPECT_TRUE(session.usable()); // a tagged NO leaves it usable
    SearchKeys since;
    since.set_from(1).atom("SINCE").atom("1-Feb-1994");
    // The answer 4 2 4 collapses into the set {2, 4}.
    EXPECT_EQ(*testing::run(io_, uid_search("busca", session, since)), (std::set<std::uint32_t>{2, 4}));
}

TEST_F(ImapFake, LongAnswersArriveInPieces) {
    // Numbers up to 200000 make a line of about 1.29 million bytes. A TLS record carries at most
    // 16 KB of data, so the client must join many reads before it finds the line's end.
    std::string search = "* SEARCH";
    for (int uid = 1; uid <= 200000; ++uid)
        search += " " + std::to_string(uid);
    // One MiB, so the literal too spans many reads and the client has to go by the announced
    // length.
    const std::string literal(1 << 20, 'x');
    auto session =
        logged_in({expect("C2 UID SEARCH ALL"), send(search + "\r\nC2 OK\r\n"), expect("C3 UID FETCH 5"),
                   send("* 1 FETCH (UID 5 X-GM-THRID 6 BODY[] {" + std::to_string(literal.size()) + "}\r\n" +
                        literal + ")\r\nC3 OK\r\n")});
    EXPECT_EQ(testing::run(io_, uid_search("busca", session, SearchKeys().atom("ALL")))->size(), 200000u);
    EXPECT_EQ(testing::run(io_, imap::gmail_ids(session, {5}, {"UID", "X-GM-THRID", "BODY[]"}))->size(), 1u);
}

TEST_F(ImapFake, FolderNameWithLineBreakIsRefusedBeforeSending) {
    // Only one command is scripted. It is expected as C2, right after LOGIN, so the four refused
    // calls below may neither reach the server nor use up a tag.
    auto session = logged_in({expect("C2 CAPABILITY"), send("* CAPABILITY IMAP4rev1\r\nC2 OK\r\n")});
    EXPECT_EQ(testing::run(io_, create("create_failed", session, "Work\r\nC9 DELETE INBOX")).error(),
              "create_failed");
    EXPECT_EQ(testing::run(io_, uid_copy("copy_failed", session, {1}, "a\nb")).error(), "copy_failed");
    EXPECT_EQ(testing::run(io_, uid_search("busca", session, SearchKeys().atom("ALL\r\nC9 EXPUNGE"))).error(),
              "busca");
    // An empty UID set cannot be written as a command and fails in the same way as a bad name.
    EXPECT_EQ(testing::run(io_, uid_copy("copy_failed", session, {}, "Work")).error(), "copy_failed");
    EXPECT_TRUE(testing::run(io_, capabilities("CAPABILITY falhou", session)).has_value());
    // LOGIN and CAPABILITY.
    EXPECT_EQ(fake_->lines().size(), 2u);
}

TEST_F(ImapFake, AnExchangeDroppedMidwayLeavesTheSessionUnusable) {
    auto session =
        logged_in({expect("C2 NOOP"), send("* 4 EXISTS\r\nC2 OK\r\n"), expect("C3 NOOP"), silence()});
    {
        // An exchange is read response by response: first the untagged count, then the tagged
        // status. While it is open the session refuses to be used, and complete() gives it back
        // once the tagged answer has been read.
        auto exchange = testing::run(io_, session.begin(Command("NOOP")));
        ASSERT_TRUE(exchange.has_value());
        EXPECT_FALSE(session.usable()); // in flight
        EXPECT_TRUE(std::holds_alternative<response::Count>(*testing::run(io_, exchange->read())));
        EXPECT_TRUE(std::holds_alternative<response::StatusResponse>(*testing::run(io_, exchange->read())));
        exchange->complete();
        EXPECT_TRUE(session.usable());
    }
    // Destroying a completed exchange must not mark the session as broken.
    EXPECT_TRUE(session.usable());
    {
        auto exchange = testing::run(io_, session.begin(Command("NOOP")));
        ASSERT_TRUE(exchange.has_value());
    } // dropped before its completion was read
    // The answer to the second NOOP may still arrive, and the next command could take it for its
    // own, so the session stays unusable from here on.
    EXPECT_FALSE(session.usable());
    EXPECT_EQ(testing::run(io_, capabilities("CAPABILITY falhou", session)).error(), "CAPABILITY falhou");
    // LOGIN and the two NOOPs; the CAPABILITY was refused locally.
    EXPECT_EQ(fake_->lines().size(), 3u);
}

TEST_F(ImapFake, SessionIsUnusableAfterATimeout) {
    // LOGIN runs under the same 300 ms limit, but its answer is scripted to come at once.
    auto session = logged_in({expect("C2 SELECT"), silence()}, 300ms);
    EXPECT_EQ(testing::run(io_, select("SELECT falhou", session, "INBOX")).error(), imap::timeout_text);
    EXPECT_FALSE(session.usable());
    // These two fail with their own texts and not with the timeout text, because they are refused
    // before anything is sent or waited for.
    EXPECT_EQ(testing::run(io_, capabilities("CAPABILITY falhou", session)).error(), "CAPABILITY falhou");
    EXPECT_EQ(testing::run(io_, logout("logout_failed", session)).error(), "logout_failed");
    EXPECT_EQ(fake_->lines().size(), 2u); // nothing after the abandoned SELECT
}

TEST_F(ImapFake, SessionIsUnusableAfterAnUnreadableAnswer) {
    // The announced five bytes are "ab)" plus CR and LF, so the literal swallows the closing
    // parenthesis and the line end. The response then runs on into "* 2 FE(" and cannot be parsed.
    // The well-formed answer that follows must not be picked up, because the client no longer
    // knows where responses begin.
    auto session =
        logged_in({expect("C2 UID FETCH"), send("* 1 FETCH (UID 1 BODY[] {5}\r\nab)\r\n* 2 FE(\r\n"),
                   send("* 2 FETCH (UID 2 X-GM-THRID 9)\r\nC2 OK\r\n"), silence()});
    EXPECT_EQ(testing::run(io_, imap::thread_ids(session, {1, 2})).error(), "leitura de X-GM-THRID falhou");
    const std::vector<std::uint32_t> one = {1};
    const std::vector<std::string> seen = {"\\Seen"};
    EXPECT_EQ(testing::run(io_, command("store_failed", session,
                                        Command("UID STORE").set(one).atom("+FLAGS").flags(seen)))
                  .error(),
              "store_failed");
    // LOGIN and the FETCH; the STORE, which would have changed mail, was not sent.
    EXPECT_EQ(fake_->lines().size(), 2u);
}

// A server that sends more than the line limit without a line end, and then nothing, is refused
// as soon as the limit is passed: the client neither keeps buffering nor waits for its deadline.
TEST_F(ImapFake, ALineOverTheLimitIsRefusedWhileItArrives) {
    // Goes 64 KiB past the limit with no line end, so the refusal must come from the length alone.
    const std::string endless = "* OK " + std::string(response::max_line + 64 * 1024, 'a');
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"a status line", endless},
        {"the line after a literal",
         "* 1 FETCH (UID 1 BODY[] {3}\r\nabc" + std::string(response::max_line + 64 * 1024, 'b')},
    };
    for (const auto& c : cases) {
        io_.restart();
        // The deadline is set at two minutes so that it cannot be what ends the command; had it
        // fired, the error would be the timeout text.
        auto session = logged_in({expect("C2 SELECT"), send(c.answer), silence()}, 120s);
        EXPECT_EQ(testing::run(io_, select("SELECT falhou", session, "INBOX")).error(), "SELECT falhou")
            << c.name;
        EXPECT_FALSE(session.usable()) << c.name;
    }
}

// A response of many one-byte literals, cut into reads anywhere, is framed whole; one whose list
// is longer than any server sends ends the command with a parse error and leaves the session
// unusable, as any unreadable answer does.
TEST_F(ImapFake, ListsOfTinyItemsAreReadUpToTheirBound) {
    // Writes each label as a one-byte literal, six bytes on the wire plus a separating space:
    // 5,000 labels take 34,999 bytes and 5,000 line breaks that do not end the response.
    const auto labels = [](std::size_t count) {
        std::string out = "* 1 FETCH (UID 5 X-GM-LABELS (";
        for (std::size_t i = 0; i < count; ++i)
            out += i == 0 ? "{1}\r\na" : " {1}\r\na";
        return out + "))\r\n";
    };
    // The second list is one item over the bound, the smallest size that must be refused.
    auto session =
        logged_in({expect("C2 UID FETCH 5"), send(labels(5'000) + "C2 OK\r\n"), expect("C3 UID FETCH 5"),
                   send(labels(response::max_list_items + 1) + "C3 OK\r\n"), silence()});
    // Sends the FETCH and counts the labels in the handler that sees each response. The count is
    // reset first so that a refused answer cannot show the number from the call before.
    const auto fetch_labels = [&](std::size_t& count) {
        count = 0;
        return testing::run(io_, session.run_ok(Command("UID FETCH").atom("5").atom("X-GM-LABELS"),
                                                [&](response::Response& r) {
                                                    if (auto* f = std::get_if<response::Fetch>(&r))
                                                        count = f->gmail_labels ? f->gmail_labels->size() : 0;
                                                    return true;
                                                }));
    };
    std::size_t count = 0;
    ASSERT_TRUE(fetch_labels(count).has_value());
    EXPECT_EQ(count, 5'000u);
    EXPECT_TRUE(session.usable());
    const auto refused = fetch_labels(count);
    ASSERT_FALSE(refused.has_value());
    // run_ok reports the kind of failure itself, so a parse failure can be told apart from a
    // refusal or a timeout here.
    EXPECT_EQ(refused.error(), session::Failure::parse);
    EXPECT_FALSE(session.usable());
}

// The code a failed connection shows stays what it was; the server's own reason, given with BYE,
// goes to the log so that a user or a support reply can see why. LOGOUT's BYE is no reason.
TEST_F(ImapFake, AServersByeTextIsWrittenToTheLog) {
    std::vector<std::string> lines;
    // The sink collects log lines in the local vector. The previous sink is kept and put back on
    // the last line, since the vector ends with the test.
    auto previous = log::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });
    const struct {
        const char* name;
        std::vector<Step> script;
        std::string error; // of the connection, "" when it opens
        // The exact lines expected in the log. The response code in brackets is left out, and the
        // escape character in the second case is written as a space, so server text cannot drive
        // the terminal that shows the log: "connections\x1b[2J" becomes "connections [2J".
        std::vector<std::string> logged;
    } cases[] = {
        {"after LOGIN",
         {send(greeting), expect("C1 LOGIN"), send("* BYE Fatal error: couldn't create proc directory\r\n"),
          testing::close()},
         "autenticação IMAP falhou",
         {"IMAP 127.0.0.1: o servidor encerrou a sessão: Fatal error: couldn't create proc directory"}},
        {"as the greeting",
         {send("* BYE [UNAVAILABLE] Too many connections\x1b[2J\r\n")},
         "servidor IMAP recusou a sessão",
         {"IMAP 127.0.0.1: o servidor encerrou a sessão: Too many connections [2J"}},
        {"answering LOGOUT",
         {send(greeting), expect("C1 LOGIN"), send("C1 OK done\r\n"), expect("C2 LOGOUT"),
          send("* BYE Logging out\r\nC2 OK done\r\n")},
         "",
         {}},
    };
    for (const auto& c : cases) {
        // Each case is compared with the whole log, so lines of the case before have to go.
        lines.clear();
        io_.restart();
        serve(c.script);
        auto session = connect(password_login(), settings());
        if (c.error.empty()) {
            ASSERT_TRUE(session.has_value()) << c.name;
            // The BYE that answers LOGOUT belongs to a normal end: the call succeeds and the log
            // stays empty.
            EXPECT_TRUE(testing::run(io_, logout("logout_failed", *session)).has_value()) << c.name;
        } else {
            ASSERT_FALSE(session.has_value()) << c.name;
            EXPECT_EQ(session.error(), c.error) << c.name;
        }
        EXPECT_EQ(lines, c.logged) << c.name;
    }
    log::set_sink(std::move(previous));
}

// A certificate the connection refuses keeps the code shown on screen; the log says that the
// server's certificate was not trusted, why, and what names it was issued for, as it says why a
// server said BYE. A trusted certificate writes nothing.
TEST_F(ImapFake, ARefusedCertificateIsNamedInTheLog) {
    std::vector<std::string> lines;
    // Captured as in the test above, with the previous sink put back at the end.
    auto previous = log::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });
    auto unknown_ca = settings();
    unknown_ca.ca_file.reset(); // the system roots do not know the test CA
    const struct {
        const char* name;
        FakeServer::Options options;
        net::Settings settings;
        std::string error;
        // The reason in parentheses is the TLS library's own text for an unknown issuer and a
        // Portuguese one for a wrong name. Without TLS the error on screen is the same, but no
        // certificate was ever shown, so nothing is logged.
        std::vector<std::string> logged;
    } cases[] = {
        {"issued by an authority nobody here knows",
         {true, "server"},
         unknown_ca,
         "certificado/conexão TLS IMAP inválido",
         {"IMAP 127.0.0.1: o certificado do servidor não é confiável (unable to get local issuer "
          "certificate); emitido para localhost, 127.0.0.1"}},
        {"issued for another name",
         {true, "wrong"},
         settings(),
         "certificado/conexão TLS IMAP inválido",
         {"IMAP 127.0.0.1: o certificado do servidor não é confiável (não vale para 127.0.0.1); emitido "
          "para other.example"}},
        {"trusted", {true, "server"}, settings(), "", {}},
        {"no TLS at all", {false, "server"}, settings(), "certificado/conexão TLS IMAP inválido", {}},
    };
    for (const auto& c : cases) {
        lines.clear();
        io_.restart();
        // Only the trusted case gets as far as LOGIN; the others end during the handshake and need
        // no more than a greeting.
        serve(c.error.empty() ? std::vector<Step>{send(greeting), expect("C1 LOGIN"), send("C1 OK done\r\n")}
                              : std::vector<Step>{send(greeting)},
              c.options);
        auto session = connect(password_login(), c.settings);
        if (c.error.empty()) {
            EXPECT_TRUE(session.has_value()) << c.name;
        } else {
            ASSERT_FALSE(session.has_value()) << c.name;
            EXPECT_EQ(session.error(), c.error) << c.name;
        }
        EXPECT_EQ(lines, c.logged) << c.name;
    }
    log::set_sink(std::move(previous));
}

// Courier keeps every folder under its personal namespace "INBOX." with "." between levels; the
// titles drop the prefix and show the levels as everywhere else, the names stay as the server
// spells them. A server without such a prefix keeps its titles.
TEST_F(ImapFake, FolderTitlesDropThePersonalNamespace) {
    // With "." as separator, "INBOX.Projetos.A&AOcA4w-o" loses its prefix, is decoded and becomes
    // "Projetos/Ação". In the second case the separator is "/", so the dot in "v1.2" is part of
    // the name and stays. INBOX itself and the Sent and Trash folders are not among the ordinary
    // folders.
    const struct {
        const char* name;
        std::string list;
        std::vector<std::string> folders;
        std::vector<std::string> titles;
    } cases[] = {
        {"Courier",
         "* LIST (\\HasChildren) \".\" \"INBOX\"\r\n"
         "* LIST (\\HasNoChildren) \".\" \"INBOX.Or&AOc-amentos\"\r\n"
         "* LIST (\\HasChildren) \".\" \"INBOX.Projetos\"\r\n"
         "* LIST (\\HasNoChildren) \".\" \"INBOX.Projetos.A&AOcA4w-o\"\r\n"
         "* LIST (\\HasNoChildren) \".\" \"INBOX.Sent\"\r\n"
         "* LIST (\\HasNoChildren) \".\" \"INBOX.Trash\"\r\n",
         {"INBOX.Or&AOc-amentos", "INBOX.Projetos", "INBOX.Projetos.A&AOcA4w-o"},
         {"Orçamentos", "Projetos", "Projetos/Ação"}},
        {"a server with \"/\" and no prefix",
         "* LIST (\\HasNoChildren) \"/\" INBOX\r\n* LIST (\\HasNoChildren) \"/\" \"Projetos/A&AOcA4w-o\"\r\n"
         "* LIST (\\HasNoChildren) \"/\" \"v1.2\"\r\n",
         {"Projetos/A&AOcA4w-o", "v1.2"},
         {"Projetos/Ação", "v1.2"}},
    };
    for (const auto& c : cases) {
        io_.restart();
        auto session = logged_in({expect("C2 LIST \"\" \"*\""), send(c.list + "C2 OK LIST completed\r\n")});
        auto folders = testing::run(io_, folders::Folders::load(session));
        ASSERT_TRUE(folders) << c.name;
        EXPECT_EQ(folders->folders, c.folders) << c.name;
        std::vector<std::string> titles;
        // Titles are asked from the loaded folder map, which knows the prefix and the separator;
        // the name alone does not tell them.
        for (const auto& name : folders->folders)
            titles.push_back(folders->title(name));
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_TRUE(fake_->mismatches().empty()) << c.name;
    }
}

TEST_F(ImapFake, LogoutExpectsByeAndFailsOnAClosedConnection) {
    // The BYE comes before the tagged OK, and LOGOUT has to read past it to its completion.
    auto session = logged_in({expect("C2 LOGOUT"), send("* BYE bye\r\nC2 OK done\r\n")});
    EXPECT_TRUE(testing::run(io_, logout("logout_failed", session)).has_value());

    io_.restart();
    // The server closes straight after login, so LOGOUT gets no completion and must not report
    // success.
    auto closed = logged_in({testing::close()});
    EXPECT_EQ(testing::run(io_, logout("logout_failed", closed)).error(), "logout_failed");
}

TEST_F(ImapFake, MoveChoosesByCapabilities) {
    // With MOVE a single command does the work. With UIDPLUS alone the order is COPY, then STORE
    // \Deleted, then UID EXPUNGE, so a copy that fails removes nothing from the source. UID
    // EXPUNGE names the UIDs, so other messages already marked as deleted are left alone.
    auto session = logged_in({
        expect("C2 UID MOVE 7,42,9 \"Archive\""),
        send("C2 OK\r\n"),
        expect("C3 UID COPY 7,42,9 \"Archive\""),
        send("C3 OK\r\n"),
        expect("C4 UID STORE 7,42,9 +FLAGS.SILENT (\\Deleted)"),
        send("C4 OK\r\n"),
        expect("C5 UID EXPUNGE 7,42,9"),
        send("C5 OK\r\n"),
        expect("C6 UID STORE 42 +FLAGS.SILENT (\\Flagged)"),
        send("C6 OK\r\n"),
        expect("C7 UID COPY 7 \"Trash\""),
        send("C7 NO full\r\n"),
    });
    const std::vector<std::uint32_t> uids = {7, 42, 9};
    EXPECT_TRUE(testing::run(io_, imap::folders::move_messages(session, {"MOVE", "UIDPLUS"},
                                                               imap::folders::Move{"Archive"}, uids)));
    EXPECT_TRUE(testing::run(
        io_, imap::folders::move_messages(session, {"UIDPLUS"}, imap::folders::Move{"Archive"}, uids)));
    // Without MOVE or UIDPLUS a move is refused before anything is sent; the next scripted
    // command, C6, belongs to a later call.
    EXPECT_EQ(
        testing::run(io_, imap::folders::move_messages(session, {}, imap::folders::Move{"Archive"}, uids))
            .error(),
        "move_unsupported");
    // With no messages there is nothing to do, so the call succeeds even where a move would be
    // unsupported.
    EXPECT_TRUE(
        testing::run(io_, imap::folders::move_messages(session, {}, imap::folders::Move{"Archive"}, {})));
    // Changing flags needs neither capability. With the first member true, the scripted STORE
    // names only 42, the highest of the three UIDs.
    EXPECT_TRUE(testing::run(
        io_, imap::folders::move_messages(
                 session, {},
                 imap::folders::Store{true, {imap::folders::FlagChange::Sign::add, {"\\Flagged"}}}, uids)));
    // A copy leaves the source as it is, so it uses UID COPY even though MOVE is offered.
    EXPECT_EQ(
        testing::run(io_, imap::folders::move_messages(session, {"MOVE"}, imap::folders::Copy{"Trash"}, {7}))
            .error(),
        "copy_failed");
    EXPECT_TRUE(fake_->mismatches().empty()) << fake_->mismatches().front();
}

// A server that gives one UID twice (Courier, for mail delivered while the folder is open read-only)
// holds another message under a UID than the one stored or just found for it: only the UIDs whose
// messages carry the expected Message-IDs are left to act on, in their order. Nothing to check
// leaves them all and sends nothing; a failed check acts on none.
TEST_F(ImapFake, OnlyTheUidsCarryingTheirMessageIdsAreLeftToActOn) {
    using Ids = std::optional<std::set<std::string>>;
    struct Case {
        const char* name;
        Ids ids;
        std::vector<std::uint32_t> uids;
        const char* search; // the search sent, or nullptr for none
        // nullptr next to a search means that the server answers that search with NO.
        const char* answer;
        std::optional<std::vector<std::uint32_t>> left; // none: the check failed
    };
    // Two IDs are joined with OR, so one search covers them all. The result follows the order of
    // the given UIDs and not of the answer: 9,3 stays 9,3 although the server lists 3 first. An ID
    // with a space in it cannot be searched for, so the UIDs pass unchecked, whereas a search
    // without hits leaves none and a refused one gives an error.
    const std::vector<Case> cases = {
        {"one UID given twice",
         Ids{{"a@x.org"}},
         {5, 7},
         "UID SEARCH UID 5,7 HEADER Message-ID \"<a@x.org>\"",
         "* SEARCH 7\r\n",
         std::vector<std::uint32_t>{7}},
        {"each carries one",
         Ids{{"a@x.org", "b@x.org"}},
         {9, 3},
         "UID SEARCH UID 9,3 OR HEADER Message-ID \"<a@x.org>\" HEADER Message-ID \"<b@x.org>\"",
         "* SEARCH 3 9\r\n",
         std::vector<std::uint32_t>{9, 3}},
        {"none carries one",
         Ids{{"a@x.org"}},
         {4},
         "UID SEARCH UID 4 HEADER Message-ID \"<a@x.org>\"",
         "* SEARCH\r\n",
         std::vector<std::uint32_t>{}},
        {"no Message-ID to look for",
         std::nullopt,
         {4, 6},
         nullptr,
         nullptr,
         std::vector<std::uint32_t>{4, 6}},
        {"an ID no plain search carries",
         Ids{{"a b@x.org"}},
         {4},
         nullptr,
         nullptr,
         std::vector<std::uint32_t>{4}},
        {"the check refused",
         Ids{{"a@x.org"}},
         {4},
         "UID SEARCH UID 4 HEADER Message-ID \"<a@x.org>\"",
         nullptr,
         std::nullopt},
    };
    std::vector<Step> script;
    // LOGIN took C1. Only cases that send a search use up a tag, so the count skips the others.
    int tag = 2;
    for (const auto& c : cases) {
        if (!c.search)
            continue;
        const std::string t = "C" + std::to_string(tag++);
        script.push_back(expect(t + " " + c.search));
        script.push_back(send(c.answer ? std::string(c.answer) + t + " OK done\r\n" : t + " NO busy\r\n"));
    }
    // All cases run on one session, so they must be called in the order in which the script was
    // built.
    auto session = logged_in(std::move(script));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto left = testing::run(io_, imap::folders::vouched_only(session, c.ids, c.uids));
        // A fatal check, because both sides are dereferenced below.
        ASSERT_EQ(left.has_value(), c.left.has_value());
        if (left) {
            EXPECT_EQ(*left, *c.left);
        }
    }
    EXPECT_TRUE(fake_->mismatches().empty()) << fake_->mismatches().front();
}

// The witness of a message without a Message-ID: what its stored copy was read from (the first
// bytes of the message) and what a check reads (BODY[HEADER], with its empty line) give the same
// digest; another size, date or header gives another; a header cut short gives none.
TEST(Witness, TheSameMessageGivesTheSameWitnessWhicheverWayItIsRead) {
    const std::string header =
        "From: bob@x.org\r\nSubject: Sem identificação\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000";
    // The header text ends without a line break, so the first CR LF here ends the Date line and
    // the second is the empty line that closes the header.
    const std::string whole = header + "\r\n\r\ncorpo\r\n";
    const std::optional<std::string> date = "07-Dec-2026 10:00:00 +0000";
    // The size stands for the whole message as the server reports it, not for the number of bytes
    // passed along with it; that is how a header alone can give the same digest.
    const auto size = static_cast<std::uint32_t>(whole.size());
    const auto stored = folders::witness(size, date, whole);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 64u);
    EXPECT_EQ(folders::witness(size, date, header + "\r\n\r\n"), stored);
    // Header, four bytes of line breaks and the first byte of the body: as long as the empty line
    // is included, the cut does not matter.
    EXPECT_EQ(folders::witness(size, date, whole.substr(0, header.size() + 5)), stored); // cut in the body
    EXPECT_NE(folders::witness(size + 1, date, whole), stored);
    EXPECT_NE(folders::witness(size, std::optional<std::string>("07-Dec-2026 10:00:01 +0000"), whole),
              stored);
    // The size is kept as it was, so it is the changed header alone that makes the difference.
    EXPECT_NE(folders::witness(size, date, "X-Other: 1\r\n" + whole), stored);
    // Size and date are both required; without either one there is no witness instead of a weaker
    // one.
    EXPECT_EQ(folders::witness(std::nullopt, date, whole), std::nullopt);
    EXPECT_EQ(folders::witness(size, std::nullopt, whole), std::nullopt);
    // Twenty bytes hold no empty line and are fewer than the stated size, so the header is known
    // to be incomplete. Below, the bytes given are the whole message and the missing empty line is
    // accepted.
    EXPECT_EQ(folders::witness(size, date, header.substr(0, 20)), std::nullopt); // cut in the header
    // A message that is all header, with no empty line at all.
    EXPECT_EQ(folders::witness(static_cast<std::uint32_t>(header.size()), date, header),
              folders::witness(static_cast<std::uint32_t>(header.size()), date, header + "\r\n\r\n"));
}

// Stored messages checked against UIDs: by Message-ID in one search, and where a message has none
// (or one no plain search carries) by its witness in one fetch of the UIDs still unvouched. A
// message with neither leaves the check unsure; nothing stored leaves it unchecked.
TEST_F(ImapFake, MessagesWithoutAMessageIdAreVouchedForByTheirWitness) {
    const std::string date = "07-Dec-2026 10:00:00 +0000";
    // Builds a message without a Message-ID. Two subjects therefore differ only in the header line
    // that the witness must notice.
    auto message = [](const std::string& subject) {
        return "From: bob@x.org\r\nSubject: " + subject + "\r\n\r\ncorpo\r\n";
    };
    // Takes the digest of the whole message, as it would have been stored; size, date and full
    // header are all present, so there is a value to dereference.
    auto witness = [&](const std::string& subject) {
        const std::string m = message(subject);
        return *folders::witness(static_cast<std::uint32_t>(m.size()), date, m);
    };
    // Gives the server's answer for the same message read the other way: its full size and date,
    // but only the header as a literal. The "+ 4" keeps the empty line, and size() counts bytes,
    // as the literal's length must for a subject with an accent.
    auto header = [&](std::uint32_t uid, const std::string& subject) {
        const std::string m = message(subject);
        const std::string h = m.substr(0, m.find("\r\n\r\n") + 4);
        const std::string n = std::to_string(uid);
        return "* " + n + " FETCH (UID " + n + " RFC822.SIZE " + std::to_string(m.size()) +
               " INTERNALDATE \"" + date + "\" BODY[HEADER] {" + std::to_string(h.size()) + "}\r\n" + h +
               ")\r\n";
    };
    using Stored = std::vector<folders::StoredMessage>;
    struct Case {
        const char* name;
        Stored stored;
        std::vector<std::uint32_t> uids;
        // An empty list means that the case must be settled without asking the server.
        std::vector<std::pair<std::string, std::string>> exchange; // command sent, answer before the tag's OK
        bool refused = false;                                      // the last command answered NO
        // For a refused case this is not compared, as the call returns an error instead.
        folders::Carried carried;
    };
    // In the third case the search settles UID 3, the fetch then asks only for 5 and 7, and 7 is
    // left out because nothing came back for it. A stored message with neither a usable ID nor a
    // witness sends nothing and sets unsure. With nothing stored, checked stays false, which tells
    // "not compared" apart from "compared, and none matched".
    const std::vector<Case> cases = {
        {"the witness agrees",
         Stored{{std::nullopt, witness("Reunião")}},
         {5},
         {{"UID FETCH 5 (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER])", header(5, "Reunião")}},
         false,
         {true, {5}, false}},
        {"the witness disagrees",
         Stored{{std::nullopt, witness("Reunião")}},
         {5},
         {{"UID FETCH 5 (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER])", header(5, "Novidades")}},
         false,
         {true, {}, false}},
        {"one by its Message-ID, one by its witness, a UID not answered for",
         Stored{{"a@x.org", std::nullopt}, {std::nullopt, witness("Reunião")}},
         {3, 5, 7},
         {{"UID SEARCH UID 3,5,7 HEADER Message-ID \"<a@x.org>\"", "* SEARCH 3\r\n"},
          {"UID FETCH 5,7 (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER])", header(5, "Reunião")}},
         false,
         {true, {3, 5}, false}},
        {"an ID no plain search carries falls back to the witness",
         Stored{{"a b@x.org", witness("Reunião")}},
         {5},
         {{"UID FETCH 5 (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER])", header(5, "Reunião")}},
         false,
         {true, {5}, false}},
        {"neither a Message-ID nor a witness",
         Stored{{std::nullopt, std::nullopt}},
         {5},
         {},
         false,
         {true, {}, true}},
        {"nothing stored", Stored{}, {5}, {}, false, {false, {}, false}},
        {"the fetch refused",
         Stored{{std::nullopt, witness("Reunião")}},
         {5},
         {{"UID FETCH 5 (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER])", ""}},
         true,
         {}},
    };
    // Lays the exchanges of all cases end to end for one session, with tags counted on from
    // LOGIN's C1.
    std::vector<Step> script;
    int tag = 2;
    for (const auto& c : cases)
        for (std::size_t i = 0; i < c.exchange.size(); ++i) {
            const std::string t = "C" + std::to_string(tag++);
            script.push_back(expect(t + " " + c.exchange[i].first));
            // Only the last command of a refused case gets NO; any before it succeed, so the
            // failure falls where the case wants it.
            const bool last = i + 1 == c.exchange.size();
            script.push_back(
                send(c.exchange[i].second + t + (c.refused && last ? " NO busy\r\n" : " OK done\r\n")));
        }
    auto session = logged_in(std::move(script));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto carried = testing::run(io_, folders::carried(session, c.stored, c.uids));
        // A refused fetch has to surface as an error, since an empty result would read as "none of
        // these messages match".
        ASSERT_EQ(carried.has_value(), !c.refused);
        if (carried) {
            EXPECT_EQ(carried->checked, c.carried.checked);
            EXPECT_EQ(carried->uids, c.carried.uids);
            EXPECT_EQ(carried->unsure, c.carried.unsure);
        }
    }
    // Prints the whole list of mismatches, as one wrong command can put the later ones out of step
    // too.
    EXPECT_TRUE(fake_->mismatches().empty()) << ::testing::PrintToString(fake_->mismatches());
}

} // namespace
} // namespace corvella::imap
