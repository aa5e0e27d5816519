// Sending through the command bus against aiosmtpd and Dovecot on loopback: what arrives, the copy in
// Sent, refusals, an unreachable server, held sends across a restart, and an uncertain send settled
// after the engine's process was killed mid-send.
#include "accounts/login.h"
#include "base/clock.h"
#include "commands/dispatch.h"
#include "host/core.h"
#include "host/credentials.h"
#include "imap/command.h"
#include "imap/connect.h"
#include "imap/session.h"
#include "net/transport.h"
#include "outbox/delivery.h"
#include "support/command_bus.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/watchers.h"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <csignal>
#include <fstream>
#include <functional>
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvella::outbox {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

const std::string kPassword = "s3cret \"q\"";
const std::string kAccount = "imap:alice@example.org";
const std::string kOp = "0f8e7d6c-5b4a-4321-8765-0123456789ab";

using corvella::testing::eventually;
using corvella::testing::read_file;

// The MIME tree of a message as "type(child,...)".
std::string shape(const std::string& raw) {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message)
        return "unreadable";
    std::function<std::string(GMimeObject*)> walk = [&](GMimeObject* object) {
        GMimeContentType* type = g_mime_object_get_content_type(object);
        std::string out = std::string(g_mime_content_type_get_media_type(type)) + "/" +
                          g_mime_content_type_get_media_subtype(type);
        if (GMIME_IS_MULTIPART(object)) {
            out += "(";
            for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(object)); ++i)
                out += (i ? "," : "") + walk(g_mime_multipart_get_part(GMIME_MULTIPART(object), i));
            out += ")";
        }
        return out;
    };
    std::string out = walk(g_mime_message_get_mime_part(message));
    g_object_unref(message);
    return out;
}

class DeliveryPeers : public ::testing::Test {
protected:
    void SetUp() override {
        // One CA for both servers, so one login (and one trusted root) serves IMAP and SMTP.
        testing::make_certs(dir_.path() / "certs");
        for (const char* peer : {"dovecot", "smtp"}) {
            fs::create_directories(dir_.path() / peer / "certs");
            fs::copy(dir_.path() / "certs", dir_.path() / peer / "certs", fs::copy_options::recursive);
        }
        try {
            imap_port_ = static_cast<std::uint16_t>(std::stoi(
                testing::run_peer_script("dovecot.sh", {"start", (dir_.path() / "dovecot").string()})));
            std::istringstream ports(
                testing::run_peer_script("smtp.sh", {"start", (dir_.path() / "smtp").string()}));
            ports >> starttls_port_ >> smtp_port_;
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        open_core();
        core_->storage
            .upsert_account({kAccount, "email", "imap", "alice@example.org", "Conta", "alice@example.org",
                             "#336699", "connected"})
            .value();
        point_smtp_at(smtp_port_);
        const std::string secret = kPassword;
        credentials_
            ->write(accounts::login::password_key(kAccount),
                    host::credentials::Secret(secret.begin(), secret.end()))
            .value();
    }
    void TearDown() override {
        close_core();
        testing::run_peer_script("smtp.sh", {"stop", (dir_.path() / "smtp").string()});
        testing::run_peer_script("dovecot.sh", {"stop", (dir_.path() / "dovecot").string()});
    }

    void open_core() {
        core_ = std::make_shared<host::Core>(
            storage::LockFile(-1), storage::testing::open_store(dir_.path() / "store.db"), dir_.path(),
            dir_.path() / "cache", dir_.path() / "downloads", nullptr);
        core_->credentials = credentials_;
        DeliveryLimits limits;
        limits.network.ca_file = (dir_.path() / "certs" / "ca.pem").string();
        limits.network.limits.smtp_transaction = 2s;
        set_delivery_limits(*core_, limits);
        sync::WatchLimits watch;
        watch.network = limits.network;
        sync::watchers(*core_).set_limits(watch);
    }
    void close_core() {
        if (!core_)
            return;
        sync::watchers(*core_).stop_all();
        std::this_thread::sleep_for(100ms);
        core_.reset();
    }
    void point_smtp_at(std::uint16_t port) {
        core_->storage
            .save_mail_server(kAccount, {"127.0.0.1", imap_port_, "127.0.0.1", port, "tls", "alice"})
            .value();
    }

    commands::Answer call(const std::string& name, json args) {
        return corvella::testing::dispatch(core_, name, std::move(args));
    }
    json ok(const std::string& name, json args = json::object()) {
        auto answer = call(name, std::move(args));
        if (!answer) {
            ADD_FAILURE() << name << ": " << answer.error().field;
            return nullptr;
        }
        return json::parse(*answer);
    }
    std::string code(const std::string& name, json args) {
        auto answer = call(name, std::move(args));
        return answer ? "ok" : answer.error().field;
    }
    std::string stage(const std::string& name, const std::string& mime, const std::string& data) {
        return ok("mail_attachment_stage",
                  {{"name", name}, {"mime", mime}, {"data", net::encode_base64(data)}})["id"];
    }
    json new_message(json to, const std::string& op = kOp) {
        return {{"operationId", op},   {"accountId", kAccount}, {"to", std::move(to)},
                {"cc", json::array()}, {"bcc", json::array()},  {"subject", "Relatório"},
                {"body", "Olá"}};
    }
    domain::SendOperation operation(const std::string& op = kOp) {
        return core_->storage.send_operation(op).value().value();
    }
    bool in_state(const std::string& state, const std::string& op = kOp) {
        auto stored = core_->storage.send_operation(op);
        return stored && *stored && (*stored)->state.text() == state;
    }
    fs::path captured(int n, const char* extension) const {
        return dir_.path() / "smtp" / "messages" / (std::to_string(n) + extension);
    }
    std::size_t captured_count() const {
        std::size_t n = 0;
        std::error_code ignored;
        for (auto it = fs::directory_iterator(dir_.path() / "smtp" / "messages", ignored);
             it != fs::directory_iterator(); ++it)
            n += it->path().extension() == ".eml";
        return n;
    }
    std::vector<fs::path> sent_folder() const {
        std::vector<fs::path> out;
        for (const char* sub : {"cur", "new"}) {
            std::error_code ignored;
            for (auto it = fs::directory_iterator(
                     dir_.path() / "dovecot" / "home" / "alice" / "Maildir" / ".Sent" / sub, ignored);
                 it != fs::directory_iterator(); ++it)
                out.push_back(it->path());
        }
        return out;
    }

    testing::TempDir dir_;
    std::uint16_t imap_port_ = 0, starttls_port_ = 0, smtp_port_ = 0;
    std::shared_ptr<host::credentials::InMemoryCredentialStore> credentials_ =
        std::make_shared<host::credentials::InMemoryCredentialStore>();
    std::shared_ptr<host::Core> core_;
};

TEST_F(DeliveryPeers, ARichMessageArrivesWithItsStructureAndACopyInSent) {
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 0}}), 0);
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "imagem";
    const std::string cid = ok("mail_inline_image_stage", {{"data", net::encode_base64(png)}});
    json request = new_message({"Ana <ana@example.org>"});
    request["bcc"] = {"oculto@example.org"};
    request["body"] = "**Olá**, veja ![](cid:" + cid + ")";
    request["attachments"] = {stage("a.pdf", "application/pdf", "%PDF-1.4"),
                              stage("b.txt", "text/plain", "texto")};
    ASSERT_EQ(ok("gmail_send_new", {{"request", request}}), "new:0f8e7d6c5b4a432187650123456789ab");
    ASSERT_TRUE(eventually([&] { return in_state("sent"); })) << operation().state.text();

    const std::string raw = read_file(captured(1, ".eml"));
    EXPECT_EQ(shape(raw),
              "multipart/mixed(multipart/alternative(text/plain,multipart/related(text/html,image/png)),"
              "application/pdf,text/plain)");
    EXPECT_EQ(raw.find("oculto@"), std::string::npos);
    const json envelope = json::parse(read_file(captured(1, ".json")));
    EXPECT_EQ(envelope["from"], "alice@example.org");
    EXPECT_EQ(envelope["to"], json({"ana@example.org", "oculto@example.org"}));
    EXPECT_TRUE(operation().remote_reference.value_or("").starts_with("2.0.0 queued as test-1"))
        << operation().remote_reference.value_or("");
    // Sent: the files are released, the copy is in Dovecot's Sent, seen.
    EXPECT_TRUE(eventually([&] { return !fs::exists(dir_.path() / "outgoing" / kOp); }));
    ASSERT_TRUE(eventually([&] { return sent_folder().size() == 1; }));
    EXPECT_TRUE(sent_folder()[0].filename().string().ends_with(":2,S")) << sent_folder()[0];
    EXPECT_NE(read_file(sent_folder()[0]).find("<" + kOp + "@example.org>"), std::string::npos);
}

TEST_F(DeliveryPeers, AReplyCarriesItsThreadHeaders) {
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 0}}), 0);
    domain::MailRecord answered;
    answered.id = "m1";
    answered.thread_id = "t1";
    answered.subject = "Proposta";
    answered.sender_address = "bia@example.org";
    answered.sent_at = "2025-03-10T09:00:00Z";
    answered.body = "Segue.";
    answered.rfc_message_id = "p1@example.org";
    answered.references = {"p0@example.org"};
    answered.remote_uid = 7;
    core_->storage.begin_mail_scope(kAccount, "INBOX", "7", "1700000000").value();
    core_->storage.apply_mail_batch(kAccount, "INBOX", "7", {answered}, std::nullopt, "1700000000").value();
    ok("gmail_send", {{"request",
                       {{"operationId", kOp},
                        {"accountId", kAccount},
                        {"threadId", "t1"},
                        {"replyToMessageId", "m1"},
                        {"mode", "reply"},
                        {"to", {"bia@example.org"}},
                        {"cc", json::array()},
                        {"bcc", json::array()},
                        {"subject", "Re: Proposta"},
                        {"body", "Combinado."}}}});
    ASSERT_TRUE(eventually([&] { return in_state("sent"); }));
    const std::string raw = read_file(captured(1, ".eml"));
    EXPECT_NE(raw.find("In-Reply-To: <p1@example.org>"), std::string::npos) << raw;
    EXPECT_NE(raw.find("References: <p0@example.org> <p1@example.org>"), std::string::npos) << raw;
    EXPECT_EQ(shape(raw), "text/plain");
}

TEST_F(DeliveryPeers, ARefusedRecipientFailsKeepsTheFilesAndCanBeRetried) {
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 0}}), 0);
    json request = new_message({"rejected@example.org"});
    request["attachments"] = {stage("a.txt", "text/plain", "A")};
    ok("gmail_send_new", {{"request", request}});
    ASSERT_TRUE(eventually([&] { return in_state("failed"); }));
    EXPECT_EQ(operation().error, "rejected");
    EXPECT_TRUE(fs::exists(dir_.path() / "outgoing" / kOp / "0"));
    ASSERT_EQ(ok("gmail_send_retry", {{"operationId", kOp}}), nullptr);
    ASSERT_TRUE(eventually([&] { return operation().attempts == 2 && in_state("failed"); }));
    EXPECT_EQ(captured_count(), 0u);
}

TEST_F(DeliveryPeers, AnUnreachableServerRequeuesAndTheNextPassAfterASyncSends) {
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 0}}), 0);
    point_smtp_at(1); // nothing listens there: the connection is refused
    ok("gmail_send_new", {{"request", new_message({"ana@example.org"})}});
    ASSERT_TRUE(eventually([&] { return operation().attempts == 1 && in_state("queued"); }));
    EXPECT_EQ(operation().error, std::nullopt);
    point_smtp_at(smtp_port_);
    // The watcher's pass over the account is followed by the delivery pass.
    sync::watchers(*core_).ensure(core_, kAccount);
    ASSERT_TRUE(eventually([&] { return in_state("sent"); })) << operation().state.text();
    EXPECT_EQ(captured_count(), 1u);
}

TEST_F(DeliveryPeers, HeldSendsWaitCanBeTakenBackAndSurviveARestart) {
    const std::string later = clock::iso_in(2, core_->clock);
    json request = new_message({"ana@example.org"});
    request["sendAt"] = later;
    ok("gmail_send_new", {{"request", request}});
    json undone = new_message({"bia@example.org"}, "1f8e7d6c-5b4a-4321-8765-0123456789ab");
    undone["sendAt"] = later;
    ok("gmail_send_new", {{"request", undone}});
    EXPECT_EQ(ok("gmail_send_undo", {{"operationId", "1f8e7d6c-5b4a-4321-8765-0123456789ab"}})["to"],
              json({"bia@example.org"}));

    // The engine stops before the hold ends; the next one re-arms the held send at its start.
    close_core();
    open_core();
    EXPECT_TRUE(in_state("queued"));
    ASSERT_TRUE(call("gmail_start", json::object()));
    ASSERT_TRUE(eventually([&] { return in_state("sent"); }));
    EXPECT_GE(clock::iso_now(0), later);
    EXPECT_EQ(captured_count(), 1u);
    EXPECT_EQ(code("gmail_send_undo", {{"operationId", kOp}}), "too_late");
}

// The engine's process is killed while the server holds its answer to the message data; at the next
// start the send is uncertain, and only a lookup on the server lets it be retried or discarded.
TEST_F(DeliveryPeers, AnUncertainSendAfterAKilledProcessIsSettledByLookingOnTheServer) {
    close_core(); // the child opens its own engine on the same store
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        open_core();
        (void)call("mail_set_send_delay", {{"seconds", 0}});
        json request = new_message({"hold@example.org"});
        (void)call("gmail_send_new", {{"request", request}});
        std::this_thread::sleep_for(60s);
        _exit(0);
    }
    ASSERT_TRUE(eventually([&] { return captured_count() == 1; }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    open_core();
    EXPECT_TRUE(in_state("pending"));
    // What the engine's start does before anything else claims a send.
    ASSERT_EQ(core_->storage.interrupt_pending_sends(clock::iso_now(0)).value(), 1u);
    EXPECT_TRUE(in_state("uncertain"));
    EXPECT_EQ(code("gmail_send_retry", {{"operationId", kOp}}), "verify_before_send");
    EXPECT_EQ(code("gmail_send_discard", {{"operationId", kOp}}), "verify_before_send");
    // Within the cut-off a lookup that finds nothing asks to wait. This provider keeps no sent mail
    // of its own, and the server cannot tell: the lookup still counts as not found.
    EXPECT_EQ(ok("gmail_send_verify", {{"operationId", kOp}}), "wait");

    // Past the cut-off: absent, and retry and discard are allowed again.
    auto limits = delivery_limits(*core_);
    limits.verify_cutoff_seconds = 0;
    set_delivery_limits(*core_, limits);
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(ok("gmail_send_verify", {{"operationId", kOp}}), "absent");
    EXPECT_NE(operation().checked_at, std::nullopt);

    // Filed into Sent as a provider that keeps sent mail would: found, and sent once.
    {
        asio::io_context io;
        auto login = domain::server::Login::password(
            "alice@example.org", "alice",
            {"127.0.0.1", imap_port_, "127.0.0.1", smtp_port_, domain::server::Security::tls}, kPassword);
        net::Settings settings;
        settings.ca_file = (dir_.path() / "certs" / "ca.pem").string();
        auto session = testing::run(io, imap::connect(login, settings));
        ASSERT_TRUE(session) << session.error();
        const std::array<std::string, 1> seen{"\\Seen"};
        imap::Command append("APPEND");
        append.mailbox("Sent").flags(seen).literal(read_file(captured(1, ".eml")));
        ASSERT_TRUE(testing::run(io, session->run_ok(std::move(append))));
    }
    EXPECT_EQ(ok("gmail_send_verify", {{"operationId", kOp}}), "found");
    EXPECT_TRUE(in_state("sent"));
    EXPECT_EQ(ok("gmail_send_verify", {{"operationId", kOp}}), "found");
    EXPECT_EQ(captured_count(), 1u);
}

TEST_F(DeliveryPeers, AnUncertainSendNeverFoundCanBeDiscardedOnceChecked) {
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 0}}), 0);
    ok("gmail_send_new", {{"request", new_message({"hold@example.org"})}});
    ASSERT_TRUE(eventually([&] { return in_state("uncertain"); }));
    EXPECT_EQ(operation().error, "timeout");
    auto limits = delivery_limits(*core_);
    limits.verify_cutoff_seconds = 0;
    set_delivery_limits(*core_, limits);
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(ok("gmail_send_verify", {{"operationId", kOp}}), "absent");
    EXPECT_EQ(ok("gmail_send_discard", {{"operationId", kOp}}), nullptr);
    EXPECT_EQ(core_->storage.send_operation(kOp).value(), std::nullopt);
}

} // namespace
} // namespace corvella::outbox
