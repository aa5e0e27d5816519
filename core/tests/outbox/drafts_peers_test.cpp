// Drafts on the server against Dovecot on loopback: the mirror of local reply drafts (debounced,
// replaced, removed), what it must never do (log in again and again, expunge other messages, stop
// on a removal it cannot search for), and the listing of drafts begun elsewhere.
#include "accounts/login.h"
#include "commands/dispatch.h"
#include "host/core.h"
#include "host/credentials.h"
#include "imap/command.h"
#include "imap/connect.h"
#include "imap/session.h"
#include "message/mime.h"
#include "outbox/delivery.h"
#include "outbox/server_drafts.h"
#include "support/command_bus.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/watchers.h"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::outbox::drafts_peers {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// The space and the quotes are there on purpose: the login works only if the password is quoted
// and escaped correctly in the IMAP command.
const std::string kPassword = "s3cret \"q\"";
const std::string kAccount = "imap:alice@example.org";

using corvella::testing::eventually;
using corvella::testing::read_file;

// A draft as another program would write it. It has no In-Reply-To, so it must be listed as a new
// message and not as a reply.
std::string foreign_draft(const std::string& id, const std::string& subject,
                          const std::string& body = "Rascunho do celular") {
    return "From: alice@example.org\r\nTo: bob@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" +
           id + ">\r\nDate: Tue, 4 Mar 2025 14:30:00 +0000\r\n\r\n" + body + "\r\n";
}

// Fixture for the mirror of drafts. The core works in the background, so tests save through the
// commands and then wait with `eventually` for the result, read straight from Dovecot's mail
// folder and log and not through the code under test.
class DraftsPeers : public ::testing::Test {
protected:
    void start(const std::string& variant = "") {
        std::vector<std::string> args = {"start", (dir_.path() / "dovecot").string()};
        if (!variant.empty())
            args.push_back(variant);
        // The script prints the port it chose, and `stoi` reads it. The variant, when given, is a
        // further argument of the script.
        port_ = static_cast<std::uint16_t>(std::stoi(testing::run_peer_script("dovecot.sh", args)));
        core_ = std::make_shared<host::Core>(
            storage::LockFile(-1), storage::testing::open_store(dir_.path() / "store.db"), dir_.path(),
            dir_.path() / "cache", dir_.path() / "downloads", nullptr);
        core_->credentials = credentials_;
        DeliveryLimits limits;
        limits.network.ca_file = (dir_.path() / "dovecot" / "certs" / "ca.pem").string();
        // Short enough that tests can wait several periods. The waits below (600 ms, 1500 ms, 2 s)
        // are measured against it and must change with it.
        limits.draft_debounce = 300ms;
        set_delivery_limits(*core_, limits);
        add_account(kAccount, port_);
        // The message that the drafts on "t1" answer. Its sender and Message-ID supply the
        // recipient and the In-Reply-To of the mirrored copy, so without it a reply could not be
        // built.
        domain::MailRecord answered;
        answered.id = "m1";
        answered.thread_id = "t1";
        answered.subject = "Proposta";
        answered.sender_name = "Bia";
        answered.sender_address = "bia@example.org";
        answered.to = {{"", "alice@example.org"}};
        answered.sent_at = "2025-03-10T09:00:00Z";
        answered.body = "Segue a proposta.";
        answered.rfc_message_id = "p1@example.org";
        answered.remote_uid = 7;
        core_->storage.begin_mail_scope(kAccount, "INBOX", "7", "1700000000").value();
        core_->storage.apply_mail_batch(kAccount, "INBOX", "7", {answered}, std::nullopt, "1700000000")
            .value();
    }
    // Adds the account, its server and its password, which are kept in three places. A draft pass
    // needs them all to log in.
    void add_account(const std::string& id, std::uint16_t port,
                     const std::string& address = "alice@example.org") {
        core_->storage
            .upsert_account({id, "email", "imap", address, "Conta", address, "#336699", "connected"})
            .value();
        core_->storage.save_mail_server(id, {"127.0.0.1", port, "127.0.0.1", 465, "tls", "alice"}).value();
        const std::string secret = kPassword;
        credentials_
            ->write(accounts::login::password_key(id),
                    host::credentials::Secret(secret.begin(), secret.end()))
            .value();
    }
    void TearDown() override {
        // `core_` is empty when `start` failed early. Otherwise the watchers are stopped and given
        // a moment to finish before the core goes, and the server is stopped last, while nothing
        // uses it any more.
        if (core_) {
            sync::watchers(*core_).stop_all();
            std::this_thread::sleep_for(100ms);
            core_.reset();
        }
        testing::run_peer_script("dovecot.sh", {"stop", (dir_.path() / "dovecot").string()});
    }

    commands::Answer call(const std::string& name, json args) {
        return corvella::testing::dispatch(core_, name, std::move(args));
    }
    // For calls that must succeed. A failure is recorded with its field and null is returned, so
    // the test carries on; code that must see the error uses `call`.
    json ok(const std::string& name, json args = json::object()) {
        auto answer = call(name, std::move(args));
        if (!answer) {
            ADD_FAILURE() << name << ": " << answer.error().field;
            return nullptr;
        }
        return json::parse(*answer);
    }
    // The recipients and subject are left empty, as the reply takes them from the answered
    // message. Callers raise `revision` with each edit of the same thread.
    void save(const std::string& thread, const std::string& body, int revision) {
        ok("gmail_draft_save", {{"draft",
                                 {{"accountId", kAccount},
                                  {"threadId", thread},
                                  {"body", body},
                                  {"mode", "reply"},
                                  {"to", json::array()},
                                  {"cc", json::array()},
                                  {"bcc", json::array()},
                                  {"subject", ""},
                                  {"revision", revision}}}});
    }
    // Alice's Drafts folder as Dovecot keeps it: one file per message, "T" in the flags when marked
    // \Deleted.
    std::vector<fs::path> drafts_folder() const {
        std::vector<fs::path> out;
        for (const char* sub : {"cur", "new"}) {
            // With an error code, a folder that does not exist yet gives the end iterator, so a
            // mailbox without drafts is simply empty.
            std::error_code ignored;
            for (auto it = fs::directory_iterator(
                     dir_.path() / "dovecot" / "home" / "alice" / "Maildir" / ".Drafts" / sub, ignored);
                 it != fs::directory_iterator(); ++it)
                out.push_back(it->path());
        }
        return out;
    }
    std::size_t undeleted_drafts() const {
        std::size_t n = 0;
        for (const auto& file : drafts_folder()) {
            const std::string name = file.filename().string();
            // Maildir keeps flags after ":2," in the file name, as in "...:2,DT". The search for
            // "T" starts there because the rest of the name may contain one too. A file without
            // that suffix has no flags and counts as live.
            const auto flags = name.find(":2,");
            n += flags == std::string::npos || name.find('T', flags) == std::string::npos;
        }
        return n;
    }
    // Whether a copy holds `text` in its headers as written or in its text decoded from its transfer
    // encoding (base64 for a short accented text).
    bool holds(const std::string& text) const {
        for (const auto& file : drafts_folder()) {
            const std::string raw = read_file(file);
            if (raw.find(text) != std::string::npos)
                return true;
            // The second try is needed for bodies: an accented text in base64 is not found in the
            // raw file.
            const auto copy = message::read_message(raw);
            if (copy && copy->first_text() && copy->first_text()->body.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    // Logins are counted from the server's log, so none can go unnoticed. The total includes those
    // of `other_client`, hence tests compare with a count taken beforehand.
    std::size_t logins() const {
        const std::string log = read_file(dir_.path() / "dovecot" / "dovecot.log");
        std::size_t n = 0;
        for (auto at = log.find("Login: user=<alice>"); at != std::string::npos;
             at = log.find("Login: user=<alice>", at + 1))
            ++n;
        return n;
    }
    // Says only that the store has nothing left to mirror, and a failed query counts as not yet.
    // Tests combine it with a look at the folder.
    bool mirrored() {
        auto left = core_->storage.drafts_to_mirror(kAccount, "example.org");
        return left && left->empty();
    }
    // Another mail program: appends a message to Drafts and, when asked, marks it \Deleted.
    void other_client(const std::string& raw, bool mark_deleted) {
        asio::io_context io;
        // A connection of its own with the same user, so the core is not told about the change.
        auto login = domain::server::Login::password(
            "alice@example.org", "alice",
            {"127.0.0.1", port_, "127.0.0.1", 465, domain::server::Security::tls}, kPassword);
        net::Settings settings;
        settings.ca_file = (dir_.path() / "dovecot" / "certs" / "ca.pem").string();
        auto session = testing::run(io, imap::connect(login, settings));
        ASSERT_TRUE(session) << session.error();
        const std::array<std::string, 1> draft{"\\Draft"};
        imap::Command append("APPEND");
        append.mailbox("Drafts").flags(draft).literal(raw);
        ASSERT_TRUE(testing::run(io, session->run_ok(std::move(append))));
        if (!mark_deleted)
            return;
        ASSERT_TRUE(testing::run(io, session->run_ok(imap::Command("SELECT").mailbox("Drafts"))));
        const std::array<std::string, 1> deleted{"\\Deleted"};
        imap::Command store("STORE");
        // STORE without UID takes sequence numbers, counted from 1 in the selected folder. The
        // test that asks for marking does so while Drafts is otherwise empty.
        store.set_from(1).atom("+FLAGS.SILENT").flags(deleted);
        ASSERT_TRUE(testing::run(io, session->run_ok(std::move(store))));
    }

    testing::TempDir dir_;
    std::uint16_t port_ = 0;
    // Created with the fixture and shared with the core, so that `add_account` can write passwords
    // the core then reads.
    std::shared_ptr<host::credentials::InMemoryCredentialStore> credentials_ =
        std::make_shared<host::credentials::InMemoryCredentialStore>();
    std::shared_ptr<host::Core> core_;
};

TEST_F(DraftsPeers, SavesAreDebouncedEditsReplaceTheCopyAndSendingRemovesIt) {
    start();
    const auto before = logins();
    save("t1", "Primeira versão", 1);
    save("t1", "Segunda versão", 2);
    save("t1", "Terceira versão", 3);
    ASSERT_TRUE(eventually([&] { return mirrored() && undeleted_drafts() == 1; }));
    // Two further debounce periods, in which a second pass for the earlier saves would have shown
    // up in the count.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(logins() - before, 1u); // one pass for the three saves
    EXPECT_TRUE(holds("Terceira versão"));
    const std::string copy = read_file(drafts_folder()[0]);
    // The draft was saved with no recipients; these headers come from the stored message it
    // answers.
    EXPECT_NE(copy.find("In-Reply-To: <p1@example.org>"), std::string::npos) << copy;
    EXPECT_NE(copy.find("bia@example.org"), std::string::npos);

    save("t1", "Quarta versão", 4);
    // Counts all files, marked ones too, so the earlier copy must really be gone and not merely
    // flagged.
    ASSERT_TRUE(
        eventually([&] { return mirrored() && holds("Quarta versão") && drafts_folder().size() == 1; }));

    // Sending the reply deletes the local draft; the next pass deletes its copy.
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 30}}), 30);
    // The delay set just above holds the delivery back, so what is observed is the draft being
    // dropped when the reply is accepted for sending.
    ok("gmail_send", {{"request",
                       {{"operationId", "0f8e7d6c-5b4a-4321-8765-0123456789ab"},
                        {"accountId", kAccount},
                        {"threadId", "t1"},
                        {"replyToMessageId", "m1"},
                        {"mode", "reply"},
                        {"to", {"bia@example.org"}},
                        {"cc", json::array()},
                        {"bcc", json::array()},
                        {"subject", "Re: Proposta"},
                        {"body", "Quarta versão"}}}});
    ASSERT_TRUE(eventually([&] { return drafts_folder().empty(); }));
    // The removal record is cleared once the server has answered the deletion, a moment later.
    EXPECT_TRUE(eventually([&] { return core_->storage.draft_removals(kAccount).value().empty(); }));
}

TEST_F(DraftsPeers, ANewConversationsDraftIsNeverMirrored) {
    start();
    // The conversation row is written directly, since no message exists to create it. The store's
    // id has the "thread:" prefix that the save command is given without.
    core_->storage
        .with_connection([](storage::Connection& db) {
            return db.exec(
                "INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES "
                "('imap:alice@example.org', 'thread:new:0f8e7d6c5b4a432187650123456789ab', 'email', '',"
                " '[]')");
        })
        .value();
    const auto before = logins();
    save("new:0f8e7d6c5b4a432187650123456789ab", "Mensagem nova", 1);
    // The draft must be kept locally; otherwise an empty folder on the server would prove nothing.
    EXPECT_EQ(
        core_->storage.load_draft(kAccount, "thread:new:0f8e7d6c5b4a432187650123456789ab").value()->body,
        "Mensagem nova");
    // Five debounce periods without a login: the draft is not even tried, as opposed to tried and
    // refused.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(drafts_folder().empty());
    EXPECT_EQ(logins(), before);
}

TEST_F(DraftsPeers, ADraftThatCannotBeBuiltDoesNotBringAPassEverySixSeconds) {
    start();
    save("t1", "Versão enviada ao servidor", 1);
    // A first copy has to exist before the messages go, so that the later edit is of a draft
    // already mirrored.
    ASSERT_TRUE(eventually([&] { return mirrored() && undeleted_drafts() == 1; }));
    // The conversation leaves the store: the edited draft cannot be built any more.
    core_->storage.with_connection([](storage::Connection& db) { return db.exec("DELETE FROM messages"); })
        .value();
    const auto before = logins();
    save("t1", "Editada depois", 2);
    // The edit brings exactly one attempt, which cannot build the draft and leaves it waiting.
    ASSERT_TRUE(eventually([&] { return logins() == before + 1; }));
    std::this_thread::sleep_for(2s); // more than six debounce periods
    EXPECT_EQ(logins(), before + 1);
    // Only a new save starts another attempt; the waiting draft by itself does not.
    save("t1", "Editada de novo", 3);
    ASSERT_TRUE(eventually([&] { return logins() == before + 2; }));
}

TEST_F(DraftsPeers, RemovalsThatCannotBeSearchedForDoNotBlockTheMirror) {
    start();
    // The first id holds the two characters that need escaping in an IMAP quoted string, and the
    // second a line break that such a string cannot hold at all.
    core_->storage.add_draft_removal(kAccount, "aspas\"e\\barra@example.org").value();
    core_->storage.add_draft_removal(kAccount, "quebra\r\nde linha@example.org").value();
    save("t1", "Depois das remoções", 1);
    ASSERT_TRUE(eventually([&] { return mirrored() && undeleted_drafts() == 1; }));
    // Both removals are cleared as well; if kept, they would come up again in each later pass.
    EXPECT_TRUE(core_->storage.draft_removals(kAccount).value().empty());
}

TEST_F(DraftsPeers, WithoutUidplusOtherMessagesMarkedDeletedSurvive) {
    start("no-uidplus");
    // UID EXPUNGE comes with UIDPLUS. Without it only a plain EXPUNGE is left, which removes every
    // message marked \Deleted, and this one, marked by somebody else, is there to be lost if that
    // were used.
    other_client(foreign_draft("marcado@example.org", "Marcado por outro"), true);
    save("t1", "Primeira", 1);
    ASSERT_TRUE(eventually([&] { return mirrored() && holds("Primeira"); }));
    // Each edit replaces a copy that can only be marked, so the marked ones pile up and the next
    // pass has to tell them from the live one.
    save("t1", "Segunda", 2);
    ASSERT_TRUE(eventually([&] { return mirrored() && holds("Segunda"); }));
    save("t1", "Terceira", 3);
    ASSERT_TRUE(eventually([&] { return mirrored() && holds("Terceira"); }));
    EXPECT_TRUE(holds("Marcado por outro"));
    // Our old copies are marked, not expunged, and never found again: one live copy.
    EXPECT_EQ(undeleted_drafts(), 1u);
}

TEST_F(DraftsPeers, DraftsBegunElsewhereAreListedAndRemoved) {
    start();
    save("t1", "Nosso rascunho", 1);
    ASSERT_TRUE(eventually([&] { return mirrored() && undeleted_drafts() == 1; }));
    other_client(foreign_draft("celular@example.org", "Do celular"), false);
    // A blank subject and body: a draft with nothing in it must not be listed.
    other_client(foreign_draft("vazio@example.org", " ", " "), false);
    // An account that cannot be reached must appear under "failed" without spoiling the list of
    // the other.
    add_account("imap:fora@example.org", 1, "fora@example.org"); // nothing listens there

    json listed = ok("mail_remote_drafts");
    // One of the three drafts on the server: our own mirrored copy and the blank one are left out.
    ASSERT_EQ(listed["drafts"].size(), 1u) << listed.dump();
    EXPECT_EQ(listed["drafts"][0]["messageId"], "celular@example.org");
    EXPECT_EQ(listed["drafts"][0]["subject"], "Do celular");
    EXPECT_EQ(listed["drafts"][0]["to"], json({"bob@example.org"}));
    EXPECT_EQ(listed["drafts"][0]["reply"], false);
    EXPECT_EQ(listed["failed"], json({"imap:fora@example.org"}));

    EXPECT_EQ(ok("mail_remote_draft_remove", {{"accountId", kAccount}, {"messageId", "celular@example.org"}}),
              nullptr);
    // Asked at once, without waiting: the removed draft is already out of the list, while its file
    // may take a moment longer to go.
    EXPECT_TRUE(ok("mail_remote_drafts")["drafts"].empty());
    ASSERT_TRUE(eventually([&] { return !holds("Do celular"); }));
    // Removing the other program's draft must leave our copy alone.
    EXPECT_TRUE(holds("Nosso rascunho"));
}

// A search by header finds every Message-ID that contains the one asked for; the removal checks what
// the server holds under each UID it found (as it must where a server gives one UID twice), so a
// draft whose Message-ID only contains the removed one stays.
TEST_F(DraftsPeers, ARemovalReachesOnlyTheDraftWithItsOwnMessageId) {
    start();
    other_client(foreign_draft("celular@example.org", "Do celular"), false);
    other_client(foreign_draft("novo-celular@example.org", "Outro aparelho"), false);
    EXPECT_EQ(ok("mail_remote_draft_remove", {{"accountId", kAccount}, {"messageId", "celular@example.org"}}),
              nullptr);
    ASSERT_TRUE(eventually([&] { return !holds("Do celular"); }));
    EXPECT_TRUE(holds("Outro aparelho"));
}

} // namespace
} // namespace corvella::outbox::drafts_peers
