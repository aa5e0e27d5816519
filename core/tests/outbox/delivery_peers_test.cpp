// Sending through the command bus against aiosmtpd and Dovecot on loopback: what arrives, the copy in
// Sent, refusals, an unreachable server, held sends across a restart, and the table of an engine
// process killed at each step of a send, which never delivers a message twice nor loses one that
// was accepted.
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
#include "support/mail_reader.h"
#include "support/net_peers.h"
#include "support/store_fixture.h"
#include "sync/watchers.h"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/socket.h>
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
const std::string kKeeper = "gmail:alice@example.org";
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
        ASSERT_NE(imap_port_, 0);
        ASSERT_NE(smtp_port_, 0) << "the SMTP peer named no port";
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
        for (const char* name : {"CORVELLA_GMAIL_IMAP_HOST", "CORVELLA_GMAIL_SMTP_HOST",
                                 "CORVELLA_GMAIL_IMAP_PORT", "CORVELLA_GMAIL_SMTP_PORT"})
            ::unsetenv(name);
        testing::run_peer_script("smtp.sh", {"stop", (dir_.path() / "smtp").string()});
        testing::run_peer_script("dovecot.sh", {"stop", (dir_.path() / "dovecot").string()});
    }

    void open_core(std::chrono::seconds smtp_transaction = 2s) {
        core_ = std::make_shared<host::Core>(
            storage::LockFile(-1), storage::testing::open_store(dir_.path() / "store.db"), dir_.path(),
            dir_.path() / "cache", dir_.path() / "downloads", nullptr);
        core_->credentials = credentials_;
        DeliveryLimits limits;
        limits.network.ca_file = (dir_.path() / "certs" / "ca.pem").string();
        limits.network.limits.smtp_transaction = smtp_transaction;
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

    // A second account, of a provider that files sent mail itself (the Gmail preset signed in with a
    // password, its servers moved to the loopback peers), whose SMTP server also files every
    // message it accepts into Dovecot's Sent.
    void use_keeper(bool server_files_copies = true) {
        core_->storage
            .upsert_account({kKeeper, "email", "gmail_password", "alice@example.org", "Conta",
                             "alice@example.org", "#336699", "connected"})
            .value();
        core_->storage
            .save_mail_server(kKeeper,
                              {"127.0.0.1", imap_port_, "127.0.0.1", smtp_port_, "tls", "alice@example.org"})
            .value();
        const std::string secret = kPassword;
        credentials_
            ->write(accounts::login::password_key(kKeeper),
                    host::credentials::Secret(secret.begin(), secret.end()))
            .value();
        point_keeper_at(imap_port_, smtp_port_);
        if (server_files_copies)
            std::ofstream(dir_.path() / "smtp" / "file-sent.json") << json{
                {"port", imap_port_},
                {"user", "alice"},
                {"password", kPassword},
                {"ca", (dir_.path() / "certs" / "ca.pem").string()},
                {"folder", "Sent"}}.dump();
    }
    void point_keeper_at(std::uint16_t imap, std::uint16_t smtp) {
        ::setenv("CORVELLA_GMAIL_IMAP_HOST", "127.0.0.1", 1);
        ::setenv("CORVELLA_GMAIL_SMTP_HOST", "127.0.0.1", 1);
        ::setenv("CORVELLA_GMAIL_IMAP_PORT", std::to_string(imap).c_str(), 1);
        ::setenv("CORVELLA_GMAIL_SMTP_PORT", std::to_string(smtp).c_str(), 1);
    }
    // Every later lookup counts the send as old enough to be settled.
    void no_cutoff() {
        auto limits = delivery_limits(*core_);
        limits.verify_cutoff_seconds = 0;
        set_delivery_limits(*core_, limits);
        std::this_thread::sleep_for(1100ms);
    }
    // A command on the operation: its answer as text ("null" for none), or its error code.
    std::string answer(const std::string& name) {
        auto answer = call(name, {{"operationId", kOp}});
        if (!answer)
            return answer.error().field;
        const json value = json::parse(*answer);
        return value.is_string() ? value.get<std::string>() : value.dump();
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
    json new_message(json to, const std::string& op = kOp, const std::string& account = kAccount) {
        return {{"operationId", op},   {"accountId", account}, {"to", std::move(to)},
                {"cc", json::array()}, {"bcc", json::array()}, {"subject", "Relatório"},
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

// Every road out of the composer (a new mail, a reply, a forward with its file, a formatted mail)
// delivers its text as written, labelled UTF-8, whether or not each character would fit in Latin-1:
// read back at the server by Python's own MIME reader.
TEST_F(DeliveryPeers, TextArrivesAsWrittenOnEveryRoad) {
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 0}}), 0);
    domain::MailRecord answered;
    answered.id = "m1";
    answered.thread_id = "t1";
    answered.subject = "Reunião";
    answered.sender_address = "bia@example.org";
    answered.sent_at = "2025-03-10T09:00:00Z";
    answered.body = "Segue.";
    answered.rfc_message_id = "p1@example.org";
    answered.remote_uid = 7;
    core_->storage.begin_mail_scope(kAccount, "INBOX", "7", "1700000000").value();
    core_->storage.apply_mail_batch(kAccount, "INBOX", "7", {answered}, std::nullopt, "1700000000").value();

    enum class Road { fresh, reply, forward, formatted };
    int sent = 0;
    for (const Road road : {Road::fresh, Road::reply, Road::forward, Road::formatted}) {
        for (const auto& body : testing::portuguese_bodies()) {
            ++sent;
            SCOPED_TRACE(std::to_string(static_cast<int>(road)) + ": " + body);
            char op[37];
            std::snprintf(op, sizeof op, "0f8e7d6c-5b4a-4321-8765-%012d", sent);
            json request = new_message({"Ana <ana@example.org>"}, op);
            request["body"] = road == Road::formatted ? "**" + body + "**" : body;
            std::string command = "gmail_send_new";
            if (road == Road::reply) {
                command = "gmail_send";
                request["threadId"] = "t1";
                request["replyToMessageId"] = "m1";
                request["mode"] = "reply";
                request["subject"] = "Re: Reunião";
            } else if (road == Road::forward) {
                request["subject"] = "Fwd: Reunião";
                request["attachments"] = {stage("ata.pdf", "application/pdf", "%PDF-1.4")};
            }
            ok(command, {{"request", request}});
            ASSERT_TRUE(eventually([&] { return in_state("sent", op); })) << operation(op).state.text();
            const auto parts = testing::read_text_parts(captured(sent, ".eml"));
            const auto plain = testing::plain_text_of(parts);
            EXPECT_EQ(plain.charset, "utf-8");
            EXPECT_EQ(plain.text, body);
            if (road == Road::formatted) {
                ASSERT_EQ(parts.size(), 2u);
                EXPECT_EQ(parts[1].type, "text/html");
                EXPECT_EQ(parts[1].charset, "utf-8");
                EXPECT_NE(parts[1].text.find(body), std::string::npos) << parts[1].text;
            }
        }
    }
}

// The class: a file the person gives goes as a file, whatever its type. An HTML page or a calendar
// attached to a plain or a formatted text arrives at the SMTP peer, read by Python's `email` as a
// receiving client reads it, with the text that was typed as the body a client shows and the file
// among the attachments, by its name; taken back before it leaves, the send hands the file back.
TEST_F(DeliveryPeers, AnAttachedHtmlOrCalendarFileStaysAFile) {
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 0}}), 0);
    const std::string typed = testing::portuguese_bodies()[0]; // within Latin-1
    const struct {
        const char* name;
        const char* mime;
        std::string data;
        bool formatted;
    } cases[] = {
        {"pagina.html", "text/html", "<html><body><h1>Promo&ccedil;&atilde;o</h1></body></html>", false},
        {"pagina.htm", "text/html; charset=utf-8", "<p>Outra p\u00e1gina \u00e0s 15h</p>", true},
        {"reuniao.ics", "text/calendar", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR", false},
        {"convite.ics", "text/calendar; method=REQUEST", "BEGIN:VCALENDAR\r\nEND:VCALENDAR", true},
    };
    int sent = 0;
    for (const auto& c : cases) {
        ++sent;
        SCOPED_TRACE(c.name);
        char op[37];
        std::snprintf(op, sizeof op, "2f8e7d6c-5b4a-4321-8765-%012d", sent);
        json request = new_message({"Ana <ana@example.org>"}, op);
        request["body"] = c.formatted ? "**" + typed + "**" : typed;
        request["attachments"] = {stage(c.name, c.mime, c.data)};
        ok("gmail_send_new", {{"request", request}});
        ASSERT_TRUE(eventually([&] { return in_state("sent", op); })) << operation(op).state.text();
        const auto shown = testing::read_shown(captured(sent, ".eml"));
        if (c.formatted) {
            EXPECT_EQ(shown.type, "text/html");
            EXPECT_NE(shown.text.find(typed), std::string::npos) << shown.text;
        } else {
            EXPECT_EQ(shown.type, "text/plain");
            EXPECT_EQ(shown.text, typed);
        }
        EXPECT_EQ(testing::plain_text_of(testing::read_text_parts(captured(sent, ".eml"))).text, typed);
        ASSERT_EQ(shown.files.size(), 1u);
        EXPECT_EQ(shown.files[0].name, c.name);
        EXPECT_EQ(shown.files[0].type, std::string(c.mime).substr(0, std::string(c.mime).find(';')));
        std::string file = c.data;
        for (std::size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at))
            file.erase(at, 1);
        EXPECT_EQ(shown.files[0].text, file);
    }

    // Taken back, the send hands back the page as the person gave it; the program's own rendering
    // of the formatted text is made again when it goes.
    const std::string held = "3f8e7d6c-5b4a-4321-8765-0123456789ab";
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 30}}), 30);
    json request = new_message({"bia@example.org"}, held);
    request["body"] = "**" + typed + "**";
    request["attachments"] = {stage("pagina.html", "text/html", "<p>x</p>")};
    ok("gmail_send_new", {{"request", request}});
    const json returned = ok("gmail_send_undo", {{"operationId", held}});
    ASSERT_EQ(returned["attachments"].size(), 1u) << returned;
    EXPECT_EQ(returned["attachments"][0]["name"], "pagina.html");
    EXPECT_EQ(returned["attachments"][0]["mime"], "text/html");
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

// A password account on a server without a folder the lookup could search: the send that went
// uncertain is never sent again on the strength of a lookup that cannot tell.
TEST_F(DeliveryPeers, AnUncertainSendOfAPasswordAccountWaitsForTheUser) {
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 0}}), 0);
    ok("gmail_send_new", {{"request", new_message({"hold@example.org"})}});
    ASSERT_TRUE(eventually([&] { return in_state("uncertain"); }));
    no_cutoff();
    EXPECT_EQ(answer("gmail_send_verify"), "verify_unavailable");
    EXPECT_EQ(operation().checked_at, std::nullopt);
    EXPECT_EQ(answer("gmail_send_retry"), "verify_before_send");
    EXPECT_EQ(answer("gmail_send_discard"), "verify_before_send");
    EXPECT_TRUE(in_state("uncertain"));
    EXPECT_EQ(captured_count(), 1u);
}

// A provider that files sent mail itself: a lookup that finds nothing past the cut-off lets the user
// discard the send.
TEST_F(DeliveryPeers, AnUncertainSendNeverFoundCanBeDiscardedOnceChecked) {
    use_keeper(false);
    ASSERT_EQ(ok("mail_set_send_delay", {{"seconds", 0}}), 0);
    ok("gmail_send_new", {{"request", new_message({"hold@example.org"}, kOp, kKeeper)}});
    ASSERT_TRUE(eventually([&] { return in_state("uncertain"); }));
    EXPECT_EQ(operation().error, "timeout");
    no_cutoff();
    EXPECT_EQ(answer("gmail_send_verify"), "absent");
    EXPECT_EQ(answer("gmail_send_discard"), "null");
    EXPECT_EQ(core_->storage.send_operation(kOp).value(), std::nullopt);
}

// Where the engine's process is killed in a send.
enum class Kill {
    before_data,   // connected, the server has not sent its greeting yet
    holding_reply, // the server captured the message and holds its answer to the data
    after_reply,   // the server answered 250; the record of the outcome is held up
    after_record,  // the outcome is recorded; the copy in Sent (where the client makes one) hangs
};

struct KillCase {
    const char* name;
    bool keeper; // the provider files sent mail itself
    Kill kill;
    // What the user sees and can do after the restart.
    const char* verify;
    const char* retry;
    const char* final_state;
    std::size_t captured;
};

void PrintTo(const KillCase& c, std::ostream* out) {
    *out << c.name;
}

class KilledSend : public DeliveryPeers, public ::testing::WithParamInterface<KillCase> {
protected:
    // A port that accepts connections (the kernel's backlog) and never says a word.
    std::uint16_t silent_port() {
        silent_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (silent_ < 0 || ::bind(silent_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(silent_, 16) != 0)
            return 0;
        socklen_t size = sizeof address;
        ::getsockname(silent_, reinterpret_cast<sockaddr*>(&address), &size);
        return ntohs(address.sin_port);
    }
    void TearDown() override {
        if (silent_ >= 0)
            ::close(silent_);
        DeliveryPeers::TearDown();
    }
    // The operation's state as the store holds it, read by a connection of this process while the
    // child's engine has the store open; empty when there is no row.
    std::string stored_state() const {
        sqlite3* db = nullptr;
        std::string state;
        if (sqlite3_open_v2((dir_.path() / "store.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* row = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT state FROM send_operations WHERE id = ?1", -1, &row,
                                   nullptr) == SQLITE_OK) {
                sqlite3_bind_text(row, 1, kOp.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(row) == SQLITE_ROW)
                    state = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
            }
            sqlite3_finalize(row);
        }
        sqlite3_close(db);
        return state;
    }

    int silent_ = -1;
};

TEST_P(KilledSend, IsDeliveredAtMostOnceAndNeverLost) {
    const KillCase& c = GetParam();
    const std::string account = c.keeper ? kKeeper : kAccount;
    if (c.keeper)
        use_keeper();
    const std::uint16_t silent = silent_port();
    ASSERT_NE(silent, 0);
    // Where the child's engine gets stuck.
    if (c.kill == Kill::before_data) {
        if (c.keeper)
            point_keeper_at(imap_port_, silent);
        else
            point_smtp_at(silent);
    }
    if (c.kill == Kill::after_record && !c.keeper)
        core_->storage
            .save_mail_server(kAccount, {"127.0.0.1", silent, "127.0.0.1", smtp_port_, "tls", "alice"})
            .value();
    const char* recipient = c.kill == Kill::holding_reply ? "hold@example.org"
                            : c.kill == Kill::after_reply ? "slow@example.org"
                                                          : "ana@example.org";

    // The engine to kill runs as a program of its own: this same test program, running only the
    // child below. A fork would copy a process whose engine runtime may already run, without its
    // threads.
    close_core();
    ::setenv("CORVELLA_KILLED_SEND_DIR", dir_.path().c_str(), 1);
    ::setenv("CORVELLA_KILLED_SEND_ACCOUNT", account.c_str(), 1);
    ::setenv("CORVELLA_KILLED_SEND_TO", recipient, 1);
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=KilledSendChild.DISABLED_QueuesASendAndWaits";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = {const_cast<char*>(program.c_str()), filter.data(), disabled.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ), 0);
    sqlite3* holder = nullptr;
    switch (c.kill) {
    case Kill::before_data:
        ASSERT_TRUE(eventually([&] { return stored_state() == "pending"; }));
        std::this_thread::sleep_for(200ms);
        break;
    case Kill::holding_reply:
        ASSERT_TRUE(eventually([&] { return captured_count() == 1; }));
        break;
    case Kill::after_reply:
        // The server waits a second before it takes the message: time enough to take the store's
        // write lock, so the child cannot record the 250 it is about to get.
        ASSERT_TRUE(eventually([&] { return stored_state() == "pending"; }, 5s));
        ASSERT_EQ(sqlite3_open((dir_.path() / "store.db").c_str(), &holder), SQLITE_OK);
        sqlite3_busy_timeout(holder, 5000);
        // A write lock that still lets the child read what it sends.
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_TRUE(eventually([&] { return captured_count() == 1; }));
        std::this_thread::sleep_for(500ms); // the 250 reaches the child
        break;
    case Kill::after_record:
        ASSERT_TRUE(eventually([&] { return stored_state() == "sent"; }));
        std::this_thread::sleep_for(200ms);
        break;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (holder) {
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
    }

    // The next engine, with every server where it belongs.
    open_core();
    point_smtp_at(smtp_port_);
    if (c.keeper)
        point_keeper_at(imap_port_, smtp_port_);
    ASSERT_TRUE(core_->storage.interrupt_pending_sends(clock::iso_now(0)));
    if (c.kill == Kill::after_record) {
        EXPECT_TRUE(in_state("sent"));
        // The server filed its own copy; the client's copy never got through, which changes nothing.
        EXPECT_EQ(sent_folder().size(), c.keeper ? 1u : 0u);
    } else {
        EXPECT_TRUE(in_state("uncertain"));
    }

    // Whatever the user then does: verify, retry, discard, verify once more.
    no_cutoff();
    EXPECT_EQ(answer("gmail_send_verify"), c.verify);
    EXPECT_EQ(answer("gmail_send_retry"), c.retry);
    ASSERT_TRUE(eventually([&] { return !in_state("pending"); }));
    if (std::string(c.retry) == "null") {
        ASSERT_TRUE(eventually([&] { return in_state("sent"); }));
    }
    (void)answer("gmail_send_discard");
    (void)answer("gmail_send_verify");
    (void)answer("gmail_send_retry");
    std::this_thread::sleep_for(300ms);

    EXPECT_EQ(captured_count(), c.captured);
    ASSERT_NE(core_->storage.send_operation(kOp).value(), std::nullopt) << "the send left the history";
    EXPECT_EQ(operation().state.text(), c.final_state);
    bool listed = false;
    const auto outbox = core_->storage.outbox(account, clock::iso_ago(3600, core_->clock)).value();
    for (const auto& op : outbox)
        listed = listed || op.id == kOp;
    EXPECT_TRUE(listed);
}

// The engine process of the table above, started by it with the store's folder, the account and the
// recipient in its environment: it queues one send with no delay and waits to be killed.
TEST(KilledSendChild, DISABLED_QueuesASendAndWaits) {
    const char* dir = std::getenv("CORVELLA_KILLED_SEND_DIR");
    const char* account = std::getenv("CORVELLA_KILLED_SEND_ACCOUNT");
    const char* recipient = std::getenv("CORVELLA_KILLED_SEND_TO");
    if (!dir || !account || !recipient)
        GTEST_SKIP() << "run by KilledSend only";
    const fs::path folder = dir;
    auto credentials = std::make_shared<host::credentials::InMemoryCredentialStore>();
    credentials
        ->write(accounts::login::password_key(account),
                host::credentials::Secret(kPassword.begin(), kPassword.end()))
        .value();
    auto core =
        std::make_shared<host::Core>(storage::LockFile(-1), storage::testing::open_store(folder / "store.db"),
                                     folder, folder / "cache", folder / "downloads", nullptr);
    core->credentials = credentials;
    DeliveryLimits limits;
    limits.network.ca_file = (folder / "certs" / "ca.pem").string();
    limits.network.limits.smtp_transaction = 30s;
    set_delivery_limits(*core, limits);
    (void)corvella::testing::dispatch(core, "mail_set_send_delay", {{"seconds", 0}});
    const json request = {{"operationId", kOp},  {"accountId", account}, {"to", {recipient}},
                          {"cc", json::array()}, {"bcc", json::array()}, {"subject", "Relatório"},
                          {"body", "Olá"}};
    auto queued = corvella::testing::dispatch(core, "gmail_send_new", {{"request", request}});
    ASSERT_TRUE(queued) << queued.error().field;
    std::this_thread::sleep_for(60s);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, KilledSend,
    ::testing::Values(
        KillCase{"PasswordBeforeData", false, Kill::before_data, "verify_unavailable", "verify_before_send",
                 "uncertain", 0},
        KillCase{"PasswordHoldingReply", false, Kill::holding_reply, "verify_unavailable",
                 "verify_before_send", "uncertain", 1},
        KillCase{"PasswordAfterReply", false, Kill::after_reply, "verify_unavailable", "verify_before_send",
                 "uncertain", 1},
        KillCase{"PasswordDuringSentCopy", false, Kill::after_record, "found", "verify_before_send", "sent",
                 1},
        KillCase{"KeeperBeforeData", true, Kill::before_data, "absent", "null", "sent", 1},
        KillCase{"KeeperHoldingReply", true, Kill::holding_reply, "found", "verify_before_send", "sent", 1},
        KillCase{"KeeperAfterReply", true, Kill::after_reply, "found", "verify_before_send", "sent", 1},
        KillCase{"KeeperAfterRecord", true, Kill::after_record, "found", "verify_before_send", "sent", 1}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvella::outbox
