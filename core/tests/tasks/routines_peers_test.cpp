// Routine mails and invitation answers delivered to aiosmtpd (with their copies in Dovecot's Sent),
// read back with GMime and the REPLY with libical.
#include "accounts/login.h"
#include "host/core.h"
#include "host/credentials.h"
#include "imap/command.h"
#include "imap/commands.h"
#include "imap/connect.h"
#include "outbox/delivery.h"
#include "support.h"
#include "support/mail_reader.h"
#include "support/net_peers.h"
#include "sync/pass.h"
#include "sync/reading_limits.h"
#include "sync/watchers.h"
#include "tasks/invite_reply.h"
#include "tasks/replies.h"
#include "tasks/routines.h"

#include <fstream>
#include <gmime/gmime.h>
#include <libical/ical.h>
#include <thread>

namespace corvella::tasks::testing {
namespace {

namespace fs = std::filesystem;

// The space and the double quotes may not stand in a bare IMAP atom, so the value survives only
// where it is quoted and escaped, encoded or sent as a literal.
const std::string kPassword = "s3cret \"q\"";
// The account row, the stored password, the mailbox scope and each task's action all use this one
// id; a different spelling in one place would leave that part without its account.
const std::string kAccount = "imap:alice@example.org";

// Routines deliver through the outbox and a watcher pass: more steps than most waits.
template <class F> bool eventually(F done) {
    // The namespace must be written out: a bare call would find this one-argument template first,
    // which hides the two-argument one in the outer namespace.
    return corvella::testing::eventually(std::move(done), 20s);
}

// Holds copies only, so a Mail stays valid after read_mail has released the GMime objects. A field
// is empty when the message had nothing for it.
struct Mail {
    std::string subject;
    std::string to;
    std::string calendar;           // the decoded text/calendar part, when there is one
    // The size counts decoded bytes, not the base64 text on the wire.
    std::vector<std::string> files; // "name size" of each attachment
};

// The captured message's subject, first recipient and calendar part.
Mail read_mail(const fs::path& file) {
    // The library is set up on the first read in the process, however many tests or messages
    // follow.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    // Binary mode keeps the line endings and attachment bytes as the server stored them.
    std::ifstream in(file, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), {});
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // The message keeps its own references to what it still needs, so the parser and the stream
    // can be released before the parts are read.
    g_object_unref(parser);
    g_object_unref(stream);
    Mail mail;
    // A file GMime cannot parse gives an empty Mail, so the caller fails on its comparisons and
    // not on a null pointer.
    if (!message)
        return mail;
    // The pointer is null when the message has no subject header, and a std::string may not be
    // built from null.
    const char* subject = g_mime_message_get_subject(message);
    mail.subject = subject ? subject : "";
    // The cast takes the first entry to be a single mailbox, not an address group, which holds for
    // the plain addresses these tests send to.
    InternetAddressList* to = g_mime_message_get_to(message);
    if (to && internet_address_list_length(to) > 0)
        mail.to = internet_address_mailbox_get_addr(
            INTERNET_ADDRESS_MAILBOX(internet_address_list_get_address(to, 0)));
    // Visits the parts depth first. It is a std::function because the lambda has to call itself by
    // name.
    std::function<void(GMimeObject*)> walk = [&](GMimeObject* object) {
        // A multipart only holds other parts, so it is never tested for a file name or a calendar
        // type itself.
        if (GMIME_IS_MULTIPART(object)) {
            for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(object)); ++i)
                walk(g_mime_multipart_get_part(GMIME_MULTIPART(object), i));
            return;
        }
        // An attached message is not a GMimePart, so the walk neither lists it nor looks inside
        // it.
        if (!GMIME_IS_PART(object))
            return;
        // There is no return after a file is listed: a calendar part that has a file name ends up
        // both in files and in calendar.
        if (const char* name = g_mime_part_get_filename(GMIME_PART(object))) {
            GMimeStream* out = g_mime_stream_mem_new();
            // Writing the content through its wrapper undoes the transfer encoding, which is what
            // makes the length below the decoded one.
            g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(object)), out);
            // The array belongs to the stream, so its length has to be read before the stream is
            // released.
            GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
            mail.files.push_back(std::string(name) + " " + std::to_string(bytes->len));
            g_object_unref(out);
        }
        // The outbox sends a calendar file as the message's calendar alternative (RFC 6047).
        GMimeContentType* type = g_mime_object_get_content_type(object);
        // Both halves of the type must match. If a message had several calendar parts, the last
        // one visited would be kept.
        if (std::string(g_mime_content_type_get_media_type(type)) != "text" ||
            std::string(g_mime_content_type_get_media_subtype(type)) != "calendar")
            return;
        GMimeStream* out = g_mime_stream_mem_new();
        g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(object)), out);
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        // Copied with an explicit length, so the text does not depend on a terminating zero.
        mail.calendar.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
        g_object_unref(out);
    };
    walk(g_mime_message_get_mime_part(message));
    // Comes after the walk, which reads parts owned by the message.
    g_object_unref(message);
    return mail;
}

// Each test gets its own certificates, its own pair of servers and its own account, so captured
// messages are counted from 1 in each one.
class RoutinesPeers : public TaskFixture {
protected:
    // The order matters: certificates exist before the servers start, the servers report their
    // ports before the account is saved, and limits and credentials are set before a test can open
    // a connection.
    void SetUp() override {
        // One set of certificates is copied to both servers, so a single ca.pem is enough to
        // verify either of them.
        corvella::testing::make_certs(peers_ / "certs");
        for (const char* peer : {"dovecot", "smtp"}) {
            fs::create_directories(peers_ / peer / "certs");
            fs::copy(peers_ / "certs", peers_ / peer / "certs", fs::copy_options::recursive);
        }
        // The script prints the port it listens on; std::stoi throws if the output does not begin
        // with a number, which ends the set-up there.
        imap_port_ = static_cast<std::uint16_t>(std::stoi(
            corvella::testing::run_peer_script("dovecot.sh", {"start", (peers_ / "dovecot").string()})));
        std::istringstream ports(
            corvella::testing::run_peer_script("smtp.sh", {"start", (peers_ / "smtp").string()}));
        // The script prints two ports. The first is read only to get to the second, which the
        // account uses with "tls".
        std::uint16_t starttls = 0;
        ports >> starttls >> smtp_port_;
        core_->credentials = credentials_;
        outbox::DeliveryLimits limits;
        // Delivery, watchers and downloads keep separate network settings. Each needs the test CA,
        // or its TLS connection would reject the certificate made for this run.
        limits.network.ca_file = (peers_ / "certs" / "ca.pem").string();
        outbox::set_delivery_limits(*core_, limits);
        sync::WatchLimits watch;
        watch.network = limits.network;
        sync::watchers(*core_).set_limits(watch);
        sync::reading_limits(*core_).network = limits.network; // downloads
        core_->storage
            .upsert_account({kAccount, "email", "imap", "alice@example.org", "Conta", "alice@example.org",
                             "#336699", "connected"})
            .value();
        // Incoming and outgoing mail both point at the local servers, on the ports read above.
        core_->storage
            .save_mail_server(kAccount, {"127.0.0.1", imap_port_, "127.0.0.1", smtp_port_, "tls", "alice"})
            .value();
        // Stored under the key that the login code derives from the account id, so the engine
        // finds the password by its normal route.
        credentials_
            ->write(accounts::login::password_key(kAccount),
                    host::credentials::Secret(kPassword.begin(), kPassword.end()))
            .value();
        // Opens INBOX with the value "7"; the tests that store mail through apply_mail_batch pass
        // the same mailbox and the same value.
        ASSERT_TRUE(core_->storage.begin_mail_scope(kAccount, "INBOX", "7", "2026-01-01T00:00:00Z"));
    }
    // The watchers are stopped while both servers still run, and the short pause lets work under
    // way finish before the connections go.
    void TearDown() override {
        sync::watchers(*core_).stop_all();
        std::this_thread::sleep_for(100ms);
        corvella::testing::run_peer_script("smtp.sh", {"stop", (peers_ / "smtp").string()});
        corvella::testing::run_peer_script("dovecot.sh", {"stop", (peers_ / "dovecot").string()});
    }
    // Only builds the path. The file appears when the server has taken the nth message, so callers
    // poll for it before reading.
    fs::path captured(int n) const { return peers_ / "smtp" / "messages" / (std::to_string(n) + ".eml"); }
    // Appends a raw message to alice's INBOX, then runs one synchronisation pass.
    void receive(const std::string& raw) {
        // The helper drives its own loop, so each step below has finished when run returns. A
        // failed ASSERT leaves only this helper: the calling test carries on, with the failure
        // recorded.
        asio::io_context io;
        auto login = domain::server::Login::password(
            "alice@example.org", "alice",
            domain::server::Server{"127.0.0.1", imap_port_, "127.0.0.1", 465, domain::server::Security::tls},
            kPassword);
        net::Settings settings;
        settings.ca_file = (peers_ / "certs" / "ca.pem").string();
        auto session = corvella::testing::run(io, imap::connect(login, settings));
        ASSERT_TRUE(session) << session.error();
        imap::Command append("APPEND");
        // A literal carries its length in front, so the CRLFs and quotes in the raw message need
        // no escaping.
        append.mailbox("INBOX").literal(raw);
        ASSERT_TRUE(corvella::testing::run(io, imap::command("append", *session, std::move(append))));
        // The pass logs in as the engine does, from the stored account and credentials, and not
        // with the login built by hand above.
        auto account = core_->storage.mail_account_by_id(kAccount).value().value();
        auto connected = corvella::testing::run(io, accounts::login::connect(core_, account, settings));
        ASSERT_TRUE(connected) << connected.error();
        // Once this returns the appended message is in storage, where a replies pass can match it
        // to a run.
        ASSERT_TRUE(
            corvella::testing::run(io, sync::mailbox::sync(connected->session, core_->storage, account)));
    }

    // Has to be declared before peers_, whose initialiser reads its path; members are initialised
    // in order of declaration.
    corvella::testing::TempDir peer_dir_;
    fs::path peers_ = peer_dir_.path();
    // Shared with the core, so the password written in SetUp is the one the engine reads.
    std::shared_ptr<host::credentials::InMemoryCredentialStore> credentials_ =
        std::make_shared<host::credentials::InMemoryCredentialStore>();
    std::uint16_t imap_port_ = 0;
    std::uint16_t smtp_port_ = 0;
};

// The action was due at 12:00 and the clock is set to 12:20, so the one occurrence is still sent
// and its history also gets a "late" event.
TEST_F(RoutinesPeers, ARoutineMailIsDeliveredAndItsOneOffTaskEnds) {
    list("task_save", {{"task", with(plain_task("fatura"), {{"dueDate", "2026-03-05"},
                                                            {"action",
                                                             {{"accountId", kAccount},
                                                              {"to", {"fornecedor@x.example"}},
                                                              {"subject", "Fatura de {mês atual}"},
                                                              {"body", "Envie a fatura."},
                                                              {"locale", "pt-BR"}}},
                                                            {"actionAt", "2026-03-05T12:00:00Z"}})}});
    clock_->set(at("2026-03-05T12:20:00Z")); // passed while the engine was stopped, and late
    // The result counts the mails queued, not those delivered, hence the polling that follows.
    ASSERT_EQ(routines::run_due(core_), 1u);
    ASSERT_TRUE(eventually([&] { return fs::exists(captured(1)); }));
    const auto mail = read_mail(captured(1));
    EXPECT_EQ(mail.subject, "Fatura de março de 2026");
    EXPECT_EQ(mail.to, "fornecedor@x.example");
    // The server can hold the message before the engine has recorded the send as done, so settling
    // is repeated until it reports the one task.
    ASSERT_TRUE(eventually([&] { return routines::settle(*core_) == 1; }));
    EXPECT_EQ(list("task_list")[0]["state"], "done");
    EXPECT_EQ(scalar("SELECT group_concat(kind, ' ') FROM task_events WHERE task_id = 'fatura'"),
              "created action late completed");
}

// A routine's mail arrives with its text as written, labelled UTF-8, whether or not each character
// would fit in Latin-1: read back at the server by Python's own MIME reader.
TEST_F(RoutinesPeers, ARoutineMailKeepsItsTextAsWritten) {
    // One minute past the action time, so each task is due as soon as it is saved.
    clock_->set(at("2026-03-05T12:01:00Z"));
    const auto& bodies = corvella::testing::portuguese_bodies();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(bodies[i]);
        const std::string id = "rotina" + std::to_string(i);
        list("task_save", {{"task", with(plain_task(id), {{"dueDate", "2026-03-05"},
                                                          {"action",
                                                           {{"accountId", kAccount},
                                                            {"to", {"fornecedor@x.example"}},
                                                            {"subject", "Lembrete"},
                                                            {"body", bodies[i]},
                                                            {"locale", "pt-BR"}}},
                                                          {"actionAt", "2026-03-05T12:00:00Z"}})}});
        // Exactly one: the tasks of earlier rounds were already queued for their date and are not
        // queued again.
        ASSERT_EQ(routines::run_due(core_), 1u);
        // Waiting for each mail before the next round keeps the numbering in step: body 0 is
        // message 1, body 1 is message 2.
        ASSERT_TRUE(eventually([&] { return fs::exists(captured(static_cast<int>(i) + 1)); }));
        const auto plain = corvella::testing::plain_text_of(
            corvella::testing::read_text_parts(captured(static_cast<int>(i) + 1)));
        EXPECT_EQ(plain.charset, "utf-8");
        EXPECT_EQ(plain.text, bodies[i]);
    }
}

// With autoSend on, the answer is forwarded without a prepared mail to review. The rule's subject
// is empty, so the forward takes its own from the answer: "Re: NF" becomes "Fwd: Re: NF".
TEST_F(RoutinesPeers, AnAnswerWithItsPdfIsForwardedAtOnce) {
    list("task_save", {{"task", with(plain_task("nf"), {{"dueDate", "2026-03-05"},
                                                        {"action",
                                                         {{"accountId", kAccount},
                                                          {"to", {"fornecedor@x.example"}},
                                                          {"subject", "NF de {mês atual}"},
                                                          {"body", "Envie a NF."},
                                                          {"locale", "pt-BR"},
                                                          {"onReply",
                                                           {{"mode", "forward"},
                                                            {"to", {"contador@x.example"}},
                                                            {"cc", json::array()},
                                                            {"subject", ""},
                                                            {"body", "Para arquivo."},
                                                            {"onlyWithAttachment", false},
                                                            {"onlyWithPdf", true},
                                                            {"includeAttachments", true},
                                                            {"autoSend", true}}}}},
                                                        {"actionAt", "2026-03-05T12:00:00Z"}})}});
    clock_->set(at("2026-03-05T12:01:00Z"));
    ASSERT_EQ(routines::run_due(core_), 1u);
    ASSERT_TRUE(eventually([&] { return fs::exists(captured(1)); }));
    // The captured file shows only that the server took the mail; the engine's own record of the
    // send is waited for separately.
    ASSERT_TRUE(eventually([&] {
        return scalar("SELECT s.state FROM send_operations s JOIN task_runs r ON r.operation_id = s.id") ==
               "sent";
    }));
    const std::string routine_id =
        scalar("SELECT s.message_id FROM send_operations s JOIN task_runs r ON r.operation_id = s.id");
    // The attachment is typed as plain octet-stream and named in capitals, so it can count as a
    // PDF only through its name or its content.
    receive("From: Fornecedor <fornecedor@x.example>\r\nTo: alice@example.org\r\nSubject: Re: NF\r\n"
            "Message-ID: <resposta@x.example>\r\nIn-Reply-To: <" +
            routine_id + ">\r\nReferences: <" + routine_id +
            ">\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\nSegue a NF.\r\n--b\r\n"
            "Content-Type: application/octet-stream; name=NOTA.PDF\r\nContent-Disposition: attachment; "
            "filename=NOTA.PDF\r\nContent-Transfer-Encoding: "
            "base64\r\n\r\nJVBERi0xLjQKJcTl8uXrCg==\r\n--b--\r\n");

    asio::io_context io;
    // Nothing runs until io.run, which returns when the pass has ended; get then rethrows an
    // exception that the pass may have thrown.
    auto done = asio::co_spawn(io, replies::pass(core_), asio::use_future);
    io.run();
    done.get();
    // A null detail becomes an empty string between two separators, hence the two spaces after
    // "sent" in the expected text.
    EXPECT_EQ(scalar("SELECT reply_state || ' ' || coalesce(reply_detail, '') || ' ' || reply_message_id "
                     "FROM task_runs"),
              "sent  " + scalar("SELECT id FROM messages WHERE rfc_message_id = 'resposta@x.example'"));
    ASSERT_TRUE(eventually([&] { return fs::exists(captured(2)); }));
    const auto forward = read_mail(captured(2));
    EXPECT_EQ(forward.to, "contador@x.example");
    EXPECT_EQ(forward.subject, "Fwd: Re: NF");
    // The 24 base64 characters end in two padding signs, so they decode to 24 / 4 * 3 - 2 = 16
    // bytes.
    EXPECT_EQ(forward.files, std::vector<std::string>{"NOTA.PDF 16"});
}

// The invitation is put straight into storage as a parsed record; only the answer travels through
// the SMTP server.
TEST_F(RoutinesPeers, AnInvitationAnswerReachesTheOrganizerAsAReply) {
    domain::MailRecord m;
    m.id = "inv";
    m.thread_id = "inv-thread";
    m.remote_uid = 1;
    m.sent_at = "2026-03-05T10:00:00Z";
    m.sender_address = "bia@cliente.example";
    m.subject = "Convite: Revisão";
    m.segments = "[]";
    m.rfc_message_id = "convite@cliente.example";
    domain::invite::Invite invite;
    invite.method = "REQUEST";
    invite.uid = "evt-1@cliente.example";
    invite.sequence = 1;
    // At 81 bytes in UTF-8 the summary exceeds the 75 octets of an iCalendar line and must be
    // folded. It also holds a comma, which iCalendar text escapes, and letters of two bytes that a
    // fold must not split.
    invite.summary = "Revisão do orçamento trimestral com a diretoria e o time financeiro, na sala ç";
    invite.start = "2026-03-10T17:00:00Z";
    invite.organizer = domain::invite::Person{"Bia", "bia@cliente.example"};
    // These two fields hold whole iCalendar lines, beside the parsed start and organizer set
    // above.
    invite.lines.dtstart = "DTSTART:20260310T170000Z";
    invite.lines.organizer = "ORGANIZER;CN=Bia:mailto:bia@cliente.example";
    m.invite = invite;
    ASSERT_TRUE(
        core_->storage.apply_mail_batch(kAccount, "INBOX", "7", {m}, std::nullopt, "2026-01-01T00:00:00Z"));

    // "null" is the command's success result. The answer "maybe" then shows up in three forms:
    // "Talvez: " in the subject, TENTATIVE in the calendar and "maybe" in the database.
    EXPECT_EQ(call("mail_invite_reply", {{"accountId", kAccount}, {"messageId", "inv"}, {"answer", "maybe"}}),
              "null");
    ASSERT_TRUE(eventually([&] { return fs::exists(captured(1)); }));
    const auto mail = read_mail(captured(1));
    EXPECT_EQ(mail.to, "bia@cliente.example");
    EXPECT_EQ(mail.subject, "Talvez: " + invite.summary);
    ASSERT_FALSE(mail.calendar.empty());
    icalcomponent* calendar = icalparser_parse_string(mail.calendar.c_str());
    ASSERT_NE(calendar, nullptr) << mail.calendar;
    // libical can return a component even for faulty input and records the errors inside it, so a
    // non-null result alone proves little.
    EXPECT_EQ(icalcomponent_count_errors(calendar), 0);
    EXPECT_EQ(icalcomponent_get_method(calendar), ICAL_METHOD_REPLY);
    icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
    ASSERT_NE(event, nullptr);
    EXPECT_STREQ(icalcomponent_get_summary(event), invite.summary.c_str()); // folded and read back whole
    icalproperty* attendee = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY);
    icalparameter* status = icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(icalparameter_get_partstat(status), ICAL_PARTSTAT_TENTATIVE);
    // The event, the attendee and its parameter belong to the calendar, so this one call frees
    // them all and must come last.
    icalcomponent_free(calendar);
    EXPECT_EQ(scalar("SELECT answer FROM mail_invite_answers"), "maybe");
}

// The sentence of an invitation answer carries the user's own name; it arrives as written, labelled
// UTF-8, whether or not each character of the name would fit in Latin-1.
TEST_F(RoutinesPeers, AnInvitationAnswerKeepsTheNameAsWritten) {
    // The sample bodies serve as names here, which gives the same range of characters inside and
    // outside Latin-1.
    const auto& names = corvella::testing::portuguese_bodies();
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string n = std::to_string(i);
        // The name the user signs with is the one of their latest own message.
        domain::MailRecord own;
        own.id = "own" + n;
        own.thread_id = "own-thread" + n;
        // Own messages count from 10 and invitations from 20, so the UIDs stay distinct within the
        // mailbox for up to ten names.
        own.remote_uid = 10 + static_cast<std::uint32_t>(i);
        // Each round is dated a day after the one before, so its name is the latest: the first is
        // 2026-03-01, the second 2026-03-02. The single digit allows for nine names.
        own.sent_at = "2026-03-0" + std::to_string(i + 1) + "T09:00:00Z";
        own.author_self = true;
        own.sender_name = names[i];
        own.sender_address = "alice@example.org";
        own.subject = "Nota";
        own.segments = "[]";
        domain::MailRecord m;
        m.id = "inv" + n;
        m.thread_id = "inv-thread" + n;
        m.remote_uid = 20 + static_cast<std::uint32_t>(i);
        m.sent_at = "2026-03-05T10:00:00Z";
        m.sender_address = "bia@cliente.example";
        m.subject = "Convite: Revisão";
        m.segments = "[]";
        // The message id and the event uid differ in each round, so an answer is never taken for a
        // second answer to an earlier invitation.
        m.rfc_message_id = "convite" + n + "@cliente.example";
        domain::invite::Invite invite;
        invite.method = "REQUEST";
        invite.uid = "evt-" + n + "@cliente.example";
        invite.sequence = 1;
        invite.summary = "Revisão";
        invite.start = "2026-03-10T17:00:00Z";
        invite.organizer = domain::invite::Person{"Bia", "bia@cliente.example"};
        invite.lines.dtstart = "DTSTART:20260310T170000Z";
        invite.lines.organizer = "ORGANIZER;CN=Bia:mailto:bia@cliente.example";
        m.invite = invite;
        ASSERT_TRUE(core_->storage.apply_mail_batch(kAccount, "INBOX", "7", {own, m}, std::nullopt,
                                                    "2026-01-01T00:00:00Z"));
        // Checks the premise first: if the stored name were not this round's, the comparison of
        // the sentence below would fail for another reason than the encoding.
        ASSERT_EQ(core_->storage.own_display_name(kAccount).value(), names[i]);

        EXPECT_EQ(
            call("mail_invite_reply", {{"accountId", kAccount}, {"messageId", m.id}, {"answer", "accept"}}),
            "null");
        const auto file = captured(static_cast<int>(i) + 1);
        ASSERT_TRUE(eventually([&] { return fs::exists(file); }));
        const auto plain = corvella::testing::plain_text_of(corvella::testing::read_text_parts(file));
        EXPECT_EQ(plain.charset, "utf-8");
        // The expected sentence is built from the same name, so this checks what transport does to
        // the text and not the wording itself.
        EXPECT_EQ(plain.text, invite::answer_texts(names[i], "accept")->sentence);
    }
}

} // namespace
} // namespace corvella::tasks::testing
