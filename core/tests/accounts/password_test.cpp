// Password accounts: the checks of a request as one table, the identity checks against a real
// store, and "mail_connect_password" through the command bus against Dovecot and aiosmtpd (the
// scripted SMTP server for a QUIT that never comes back).
#include "accounts/connect_fixture.h"
#include "accounts/login.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "setup/connect.h"
#include "setup/password.h"

#include <asio/ip/tcp.hpp>
#include <fstream>
#include <sqlite3.h>
#include <sstream>

namespace corvella::accounts::testing {
namespace {

using domain::password::PasswordRequest;
using domain::server::Security;
using domain::server::Server;

// Checks password sign-in from its plain rules up to whole jobs. Requests built by request() go
// through password::check, and the checked result is weighed against stored accounts to settle the
// account identifier. The PasswordConnect tests send such requests through the command bus to real
// peers and then look at what the job left in the store, the keychain and the watcher state. Their
// fixture starts the servers anew for each test, so a test may stop, break or replace one.
const std::string dovecot_password = "s3cret \"q\"";

// Gives a request whose label, colour and address pass the checks, with no user name or server
// set. An "imap" request still needs a server before it can pass.
PasswordRequest request(std::string provider, std::string password) {
    PasswordRequest r;
    r.provider = std::move(provider);
    r.label = "Trabalho";
    r.color = "anil";
    r.address = "ana@example.org";
    r.password = std::move(password);
    return r;
}

const Server custom{"imap.example.org", 993, "smtp.example.org", 465, Security::tls};
const Server zoho_eu{"imappro.zoho.eu", 993, "smtppro.zoho.eu", 465, Security::tls};

// The browser sign-ins check their label the same way: user-perceived characters, not bytes.
TEST(PasswordCheck, LabelsCountCharactersNotBytes) {
    // In UTF-8 this takes 18 bytes: three emoji of four bytes and two joiners of three. Eighty of
    // them make 1440 bytes and 400 code points, yet count as 80 characters.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one emoji of five code points
    std::string families, e_acute;
    for (int i = 0; i < 80; ++i) {
        families += family;
        e_acute += "e\u0301";
    }
    EXPECT_TRUE(check_label(families, "mata").has_value());
    EXPECT_TRUE(check_label(e_acute, "mata").has_value());
    EXPECT_FALSE(check_label(e_acute + "e", "mata").has_value());
    EXPECT_TRUE(check_label(std::string(80, 'x'), "mata").has_value());
    EXPECT_FALSE(check_label(std::string(81, 'x'), "mata").has_value());
    EXPECT_TRUE(label_fits(""));
}

// Rows for imap set a server even when they test something else, because without one
// invalid_server could hide the check they are about. After the table, a few accepted requests
// show how check normalises what it returns.
TEST(PasswordCheck, RequestsAreCheckedInOrder) {
    Environment env; // presets from the build's defaults only
    struct Case {
        std::string name;
        std::function<void(PasswordRequest&)> change;
        std::string outcome; // a code, or "ok"
    };
    const std::string app = "abcd efgh ijkl mnop";
    const std::vector<Case> cases = {
        {"app password in groups of four",
         [&](auto& r) {
             r.provider = "gmail_password";
             r.password = app;
         },
         "ok"},
        {"app password with hyphens",
         [](auto& r) {
             r.provider = "gmail_password";
             // Spaces between the groups are removed, hyphens are not, so these 19 characters do
             // not shrink to the 16 letters of an app password.
             r.password = "abcd-efgh-ijkl-mnop";
         },
         "gmail_app_password_invalid"},
        {"app password of 15",
         [](auto& r) {
             r.provider = "gmail_password";
             r.password = "abcdefghijklmno";
         },
         "gmail_app_password_invalid"},
        {"app password with another user name",
         [&](auto& r) {
             r.provider = "gmail_password";
             r.password = app;
             r.username = "Ana@example.org";
         },
         "invalid_address"},
        {"256 bytes",
         [](auto& r) {
             r.server = custom;
             r.password = std::string(256, 'p');
         },
         "ok"},
        {"257 bytes",
         [](auto& r) {
             r.server = custom;
             r.password = std::string(257, 'p');
         },
         "password_rejected"},
        {"a tab for imap",
         [](auto& r) {
             r.server = custom;
             r.password = "pass\tword";
         },
         "password_rejected"},
        {"a C1 control",
         [](auto& r) {
             r.server = custom;
             // These two bytes are U+0085 in UTF-8. Neither lies below 0x20, so a search for
             // single ASCII control bytes would let the password through.
             r.password = "pass\xC2\x85word";
         },
         "password_rejected"},
        {"only white space",
         [](auto& r) {
             r.provider = "icloud";
             r.password = " \t ";
         },
         "password_rejected"},
        {"label of 80",
         [](auto& r) {
             r.server = custom;
             r.label = std::string(80, 'l');
         },
         "ok"},
        {"label of 81",
         [](auto& r) {
             r.server = custom;
             r.label = std::string(81, 'l');
         },
         "invalid_label"},
        {"label of 41 c-cedillas, 82 bytes",
         [](auto& r) {
             r.server = custom;
             r.label.clear();
             // Two bytes each, so 41 make 82 bytes: over 80 in bytes, but well inside 80
             // characters. The next case has 81 characters and fails.
             for (int i = 0; i < 41; ++i)
                 r.label += "\u00e7";
         },
         "ok"},
        {"label of 81 c-cedillas",
         [](auto& r) {
             r.server = custom;
             r.label.clear();
             for (int i = 0; i < 81; ++i)
                 r.label += "\u00e7";
         },
         "invalid_label"},
        {"label of spaces",
         [](auto& r) {
             r.server = custom;
             r.label = "   ";
         },
         "invalid_label"},
        {"colour in capitals",
         [](auto& r) {
             r.server = custom;
             // Colour names are matched with their case. A bad colour gets the same code as a bad
             // label, so invalid_label does not tell which of the two was wrong.
             r.color = "Anil";
         },
         "invalid_label"},
        {"unknown colour",
         [](auto& r) {
             r.server = custom;
             r.color = "azul";
         },
         "invalid_label"},
        {"browser provider", [](auto& r) { r.provider = "gmail"; }, "unsupported_provider"},
        {"display name",
         [](auto& r) {
             r.server = custom;
             r.address = "Ana <ana@example.org>";
         },
         "invalid_address"},
        {"imap without server", [](auto&) {}, "invalid_server"},
        {"imap with a bad server",
         [](auto& r) {
             r.server = Server{"imap", 993, "smtp.example.org", 465, Security::tls};
         },
         "invalid_server"},
        {"zoho with a zoho server",
         [](auto& r) {
             r.provider = "zoho";
             r.server = zoho_eu;
         },
         "ok"},
        {"zoho with another server",
         [](auto& r) {
             r.provider = "zoho";
             // This server is good enough for imap but refused for zoho, which accepts a choice of
             // server only within Zoho. It is not quietly replaced by the preset, as happens for
             // yahoo below.
             r.server = custom;
         },
         "invalid_server"},
        {"zoho without server", [](auto& r) { r.provider = "zoho"; }, "ok"},
        {"yahoo ignores the server",
         [](auto& r) {
             r.provider = "yahoo";
             r.server = custom;
         },
         "ok"},
        {"user name of 255",
         [](auto& r) {
             r.server = custom;
             r.username = std::string(255, 'u');
         },
         "invalid_address"},
        {"user name with a control",
         [](auto& r) {
             r.server = custom;
             r.username = "ana\x01";
         },
         "invalid_address"},
    };
    for (const auto& c : cases) {
        // A fresh request for each row keeps one change from leaking into the next. The space in
        // "pass word" is allowed for imap.
        auto r = request("imap", "pass word");
        c.change(r);
        auto checked = password::check(r);
        EXPECT_EQ(checked ? "ok" : checked.error(), c.outcome) << c.name;
    }

    // What a checked request carries.
    auto r = request("gmail_password", app);
    // The address is trimmed and put in lower case, on both sides of the "@"; account identifiers
    // are built from this form.
    r.address = "  Ana@Example.ORG ";
    auto gmail = password::check(r).value();
    EXPECT_EQ(gmail.address, "ana@example.org");
    EXPECT_EQ(std::get<domain::server::Password>(gmail.login.secret).password, "abcdefghijklmnop");
    EXPECT_EQ(gmail.login.server, *Server::preset("gmail_password"));
    // For imap the password stays as it was typed, outer spaces included, since they may belong to
    // it. User name and label are trimmed.
    r = request("imap", " pass word ");
    r.server = custom;
    r.username = "  alice  ";
    r.label = "  Trabalho ";
    auto imap = password::check(r).value();
    EXPECT_EQ(std::get<domain::server::Password>(imap.login.secret).password, " pass word ");
    EXPECT_EQ(imap.login.username, "alice");
    EXPECT_EQ(imap.login.server, custom);
    EXPECT_EQ(imap.label, "Trabalho");
    // For yahoo the space is dropped, giving "password", and the server sent along gives way to
    // the preset instead of causing a refusal.
    r = request("yahoo", "pass word");
    r.server = custom;
    auto yahoo = password::check(r).value();
    EXPECT_EQ(yahoo.login.server, *Server::preset("yahoo"));
    EXPECT_EQ(std::get<domain::server::Password>(yahoo.login.secret).password, "password");
    r = request("zoho", "pw");
    EXPECT_EQ(password::check(r)->login.server, *Server::preset("zoho"));
    r.server = zoho_eu;
    EXPECT_EQ(password::check(r)->login.server, zoho_eu);
}

TEST(PasswordCheck, AccountIdentifiersAgainstTheStore) {
    corvella::testing::TempDir dir;
    auto store = storage::testing::open_store(dir.path() / "store.db");
    const auto add = [&](std::string id, std::string provider, std::string address) {
        store.upsert_account({id, "email", provider, address, "L", address, "anil", "connected"}).value();
    };
    add("gmail:1234", "gmail", "Ana@Example.org");
    add("icloud:bia@example.org", "icloud", "bia@example.org");

    auto checked = [](std::string provider, std::string address) {
        auto r = request(std::move(provider), provider == "gmail_password" ? "abcdefghijklmnop" : "pw");
        r.address = std::move(address);
        return password::check(r).value();
    };
    // Turns an accepted identifier and an error code into one string to compare. The expected
    // identifier names the account a reconnect is for; nullopt stands for a new connection.
    const auto id = [&](const password::Checked& c, std::optional<std::string> expected) {
        auto out = password::checked_account_id(store, c, expected);
        return out ? *out : out.error();
    };
    EXPECT_EQ(id(checked("icloud", " Cida@Example.org"), std::nullopt), "icloud:cida@example.org");
    EXPECT_EQ(id(checked("icloud", "bia@example.org"), std::nullopt), "already_connected");
    EXPECT_EQ(id(checked("icloud", "bia@example.org"), "icloud:bia@example.org"), "icloud:bia@example.org");
    EXPECT_EQ(id(checked("icloud", "bia@example.org"), "icloud:cida@example.org"), "wrong_account");
    // The expected identifier equals the request's own, but no such account is stored, so there is
    // nothing to reconnect. Matching names alone are not enough.
    EXPECT_EQ(id(checked("icloud", "cida@example.org"), "icloud:cida@example.org"), "wrong_account");
    // An address already signed in through Google, whatever its case.
    EXPECT_EQ(id(checked("gmail_password", "ana@example.org"), std::nullopt), "already_connected");
    EXPECT_EQ(id(checked("gmail_password", "dora@example.org"), std::nullopt),
              "gmail_password:dora@example.org");
}

// ---- Against Dovecot and aiosmtpd ---------------------------------------------------------------

class PasswordConnect : public Jobs {
protected:
    PasswordConnect() {
        imap_port_ = static_cast<std::uint16_t>(std::stoi(
            corvella::testing::run_peer_script("dovecot.sh", {"start", peer_dir("dovecot").string()})));
        std::istringstream ports(corvella::testing::run_peer_script(
            "smtp.sh", {"start", peer_dir("smtp").string(), dovecot_password}));
        // The script prints the STARTTLS port first, then the one for implicit TLS. Swapping the
        // two would start the wrong kind of handshake on each port.
        ports >> starttls_port_ >> tls_port_;
    }
    ~PasswordConnect() override {
        corvella::testing::run_peer_script("smtp.sh", {"stop", peer_dir("smtp").string()});
        corvella::testing::run_peer_script("dovecot.sh", {"stop", peer_dir("dovecot").string()});
    }

    json args(std::string password, std::uint16_t smtp_port, std::string security = "starttls") {
        return {{"request",
                 {{"provider", "imap"},
                  {"label", " Casa "},
                  {"color", "mare"},
                  {"address", " Alice@Example.org"},
                  {"password", std::move(password)},
                  {"username", "alice"},
                  {"server",
                   {{"imapHost", "127.0.0.1"},
                    {"imapPort", imap_port_},
                    {"smtpHost", "127.0.0.1"},
                    {"smtpPort", smtp_port},
                    {"smtpSecurity", security}}}}}};
    }
    // A loopback port nobody listens on.
    static std::uint16_t closed_port() {
        asio::io_context io;
        // Port 0 lets the system pick a free port. It is read while the acceptor is open and given
        // up when probe goes out of scope.
        asio::ip::tcp::acceptor probe(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
        return probe.local_endpoint().port();
    }
    // Whether nothing of the account is stored.
    bool nothing_stored() {
        // A connected account has three parts: its row, its secret in the keychain and its server
        // row. A refused connect must leave none of them.
        return !stored(account_id) && !secret(login::password_key(account_id)) &&
               !core_->storage.mail_server(account_id).value();
    }
    std::size_t inbox() { return core_->storage.mail_uids(account_id, "INBOX").value().size(); }
    void deliver(const std::string& subject) {
        asio::io_context io;
        auto login = domain::server::Login::password(
            "alice@example.org", "alice", Server{"127.0.0.1", imap_port_, "127.0.0.1", 465, Security::tls},
            dovecot_password);
        auto session =
            corvella::testing::run(io, imap::connect(login, sync::watchers(*core_).limits().network));
        ASSERT_TRUE(session) << session.error();
        imap::Command command("APPEND");
        command.mailbox("INBOX").literal(
            "From: bob@example.org\r\nTo: alice@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" +
            subject + "@example.org>\r\n\r\nbody\r\n");
        ASSERT_TRUE(corvella::testing::run(io, imap::command("append", *session, std::move(command))));
    }

    const std::string account_id = "imap:alice@example.org";
    std::uint16_t imap_port_ = 0;
    std::uint16_t starttls_port_ = 0;
    std::uint16_t tls_port_ = 0;
};

TEST_F(PasswordConnect, ConnectsStoresAndWatches) {
    deliver("one");
    auto snapshot = ok("mail_connect_password", args(dovecot_password, starttls_port_));
    EXPECT_EQ(snapshot["phase"], nullptr);
    EXPECT_EQ(snapshot["selectedAccountId"], account_id);
    auto account = stored(account_id);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->connection_state, "connected");
    EXPECT_EQ(account->name, "Casa");
    EXPECT_EQ(account->address, "alice@example.org");
    EXPECT_EQ(account->external_identity, "alice@example.org");
    EXPECT_EQ(account->color, "mare");
    // The message was delivered before the connect and nothing waits here, so a count of 1 shows
    // that the job synchronised before it answered.
    EXPECT_EQ(inbox(), 1u);
    EXPECT_EQ(secret(login::password_key(account_id)), dovecot_password);
    EXPECT_EQ(core_->storage.mail_server(account_id).value(),
              (domain::server::ServerRecord{"127.0.0.1", imap_port_, "127.0.0.1", starttls_port_, "starttls",
                                            "alice"}));
    EXPECT_TRUE(eventually([&] { return watch_state(account_id) == "live"; }));

    // Again without the account to reconnect: refused, nothing changed.
    EXPECT_EQ(code("mail_connect_password", args(dovecot_password, starttls_port_)), "already_connected");

    // A reconnect rewrites the password and the server row (now over implicit TLS).
    keychain_->write(login::password_key(account_id), host::credentials::Secret{'o', 'l', 'd'}).value();
    auto again = args(dovecot_password, tls_port_, "tls");
    again["request"]["expectedAccountId"] = account_id;
    ok("mail_connect_password", again);
    // The keychain held "old" until this job ran, so finding the password again shows that it was
    // written and not merely left alone.
    EXPECT_EQ(secret(login::password_key(account_id)), dovecot_password);
    EXPECT_EQ(core_->storage.mail_server(account_id).value()->smtp_port, tls_port_);
    EXPECT_EQ(core_->storage.mail_server(account_id).value()->smtp_security, "tls");
    EXPECT_TRUE(eventually([&] { return watch_state(account_id) == "live"; }));
}

TEST_F(PasswordConnect, RefusalsStoreNothing) {
    EXPECT_EQ(code("mail_connect_password", args("wrong", starttls_port_)), "password_rejected");
    EXPECT_TRUE(nothing_stored());
    // Dovecot takes the password, aiosmtpd does not.
    corvella::testing::run_peer_script("smtp.sh", {"stop", peer_dir("smtp").string()});
    std::istringstream ports(
        corvella::testing::run_peer_script("smtp.sh", {"start", peer_dir("smtp").string(), "s3cret"}));
    std::uint16_t starttls = 0, tls = 0;
    ports >> starttls >> tls;
    EXPECT_EQ(code("mail_connect_password", args(dovecot_password, starttls)), "smtp_rejected");
    EXPECT_TRUE(nothing_stored());
    // A closed SMTP port.
    const auto closed = closed_port();
    EXPECT_EQ(code("mail_connect_password", args(dovecot_password, closed)), "smtp_unreachable");
    EXPECT_TRUE(nothing_stored());
    // A closed IMAP port.
    auto unreachable = args(dovecot_password, starttls);
    unreachable["request"]["server"]["imapPort"] = closed;
    EXPECT_EQ(code("mail_connect_password", unreachable), "imap_unreachable");
    EXPECT_TRUE(nothing_stored());
    // Failed jobs must also give up their place in account_flow; a job that still counts as
    // running makes the next one answer "busy".
    EXPECT_EQ(core_->account_flow.view().phase, std::nullopt);
}

TEST_F(PasswordConnect, AnSmtpServerThatNeverAnswersQuitHoldsTheJobOnlyForTheLimit) {
    asio::io_context io;
    // The script takes the login through to 235 before it falls silent, so the password is already
    // proved and just the goodbye stays unanswered.
    corvella::testing::FakeServer smtp(
        io, certs(),
        {corvella::testing::send("220 fake ESMTP\r\n"), corvella::testing::expect("EHLO"),
         corvella::testing::send("250-fake\r\n250 AUTH PLAIN\r\n"), corvella::testing::expect("AUTH PLAIN"),
         corvella::testing::send("235 ok\r\n"), corvella::testing::expect("QUIT"),
         corvella::testing::silence()},
        {true, "server"});
    const auto started = std::chrono::steady_clock::now();
    auto answer = corvella::testing::run(
        io, commands::dispatch(core_, "mail_connect_password", args(dovecot_password, smtp.port(), "tls")));
    ASSERT_TRUE(answer) << answer.error().field;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s); // the shrunk QUIT limit is 300 ms
    EXPECT_EQ(stored(account_id)->connection_state, "connected");
}

TEST_F(PasswordConnect, AFailingFirstSynchronisationLeavesTheAccountToReconnect) {
    // A mailbox whose INBOX cannot be examined: the pass fails after the account was stored.
    std::filesystem::remove_all(peer_dir("dovecot") / "home" / "alice" / "Maildir");
    std::filesystem::create_directories(peer_dir("dovecot") / "home" / "alice");
    // A regular file now stands where the mail folder should be. The temporary stream closes at
    // the end of this statement, so the file is complete before the connect.
    std::ofstream(peer_dir("dovecot") / "home" / "alice" / "Maildir") << "not a folder";
    const auto failure = code("mail_connect_password", args(dovecot_password, starttls_port_));
    // With position 0, rfind can match at the very start alone, so this says that the text does
    // not begin with "answered". Which code the failure has is left open.
    EXPECT_NE(failure.rfind("answered", 0), 0u) << failure;
    auto account = stored(account_id);
    ASSERT_TRUE(account);
    // The login itself had succeeded, so account and secret stay and the state asks for a
    // reconnect, whereas a refused login stores nothing.
    EXPECT_EQ(account->connection_state, "reconnect");
    EXPECT_EQ(core_->account_flow.view().selected, account_id);
    EXPECT_EQ(secret(login::password_key(account_id)), dovecot_password);
    EXPECT_FALSE(watching(account_id));
}

// The store refuses the account's row, then its server row: the secret the connect wrote goes too.
// A reconnect's failure leaves the account's secret where it was.
TEST_F(PasswordConnect, AStorageFailureAfterTheSecretLeavesNothingBehind) {
    auto exec = [&](const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_.path() / "corvella.sqlite3").c_str(), &db), SQLITE_OK);
        // The engine may still be writing the account's first pass: wait for its lock as it does.
        sqlite3_busy_timeout(db, 10000);
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
        sqlite3_close(db);
    };
    for (const std::string table : {"accounts", "mail_servers"}) {
        // The trigger fails inserts into one table while the other still accepts its row. In the
        // second round nothing_stored therefore also checks that no account row stays behind
        // without its server row.
        exec("CREATE TRIGGER refuse BEFORE INSERT ON " + table + " BEGIN SELECT RAISE(FAIL, 'refused'); END");
        EXPECT_EQ(code("mail_connect_password", args(dovecot_password, starttls_port_)), "storage_failed")
            << table;
        EXPECT_TRUE(nothing_stored()) << table;
        // Triggers are kept in the database file, and the next round creates one of the same name.
        exec("DROP TRIGGER refuse");
    }

    ok("mail_connect_password", args(dovecot_password, starttls_port_));
    // The server row exists by now, so the reconnect changes it and the trigger has to catch
    // updates instead of inserts.
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON mail_servers BEGIN SELECT RAISE(FAIL, 'refused'); END");
    auto again = args(dovecot_password, tls_port_, "tls");
    again["request"]["expectedAccountId"] = account_id;
    EXPECT_EQ(code("mail_connect_password", again), "storage_failed");
    // Undoing a failed reconnect must not delete the secret, as undoing a first connect does: the
    // account was there before and still needs it.
    EXPECT_EQ(secret(login::password_key(account_id)), dovecot_password);
    EXPECT_TRUE(stored(account_id));
}

TEST_F(PasswordConnect, ASecondJobMeanwhileIsBusy) {
    // begin takes the place for a job, and running keeps it until end is called. The command is
    // turned away before it changes the phase or stores anything.
    auto running = core_->account_flow.begin(host::Phase::authorizing);
    ASSERT_TRUE(running);
    EXPECT_EQ(code("mail_connect_password", args(dovecot_password, starttls_port_)), "busy");
    EXPECT_EQ(core_->account_flow.view().phase, host::Phase::authorizing);
    running->end();
    EXPECT_TRUE(nothing_stored());
}

} // namespace
} // namespace corvella::accounts::testing
