// The routine runner's queuing and settling, the replies pass with a scripted download, the
// prepared mails and their commands, and the answers to invitations, on a real database file.
#include "content/compose/outgoing.h"
#include "readers/variables.h"
#include "storage/storage.h"
#include "support.h"
#include "tasks/replies.h"
#include "tasks/routines.h"

#include <fmt/core.h>
#include <fstream>
#include <libical/ical.h>

namespace corvella::tasks::testing {
namespace {

using storage::replies::PendingReply;

// Runs the engine by hand against a real database: a test saves tasks, sets the clock, calls
// run_due, marks the sends as sent, stores answers and runs the replies pass. The account has no
// mail server, so sent states are written by SQL and downloads are scripted.
class Routines : public TaskFixture {
protected:
    Routines() {
        // The values are given by position, so they have to follow the column order of the
        // accounts table.
        sql("INSERT INTO accounts VALUES ('acc', 'email', 'imap', 'ext', 'Eu', 'eu@example.com', '#000', "
            "'connected')");
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(core_->storage.begin_mail_scope("acc", "INBOX", "7", "2026-01-01T00:00:00Z"));
    }
    // The default rule accepts an answer with or without files and prepares a mail for review. A
    // test patches just the fields it is about, such as onlyWithPdf or autoSend.
    static json on_reply(json patch = json::object()) {
        return with({{"mode", "newMessage"},
                     {"to", {"contador@x.example"}},
                     {"cc", json::array()},
                     {"subject", "NF de {mês atual}"},
                     {"body", "Segue a nota."},
                     {"onlyWithAttachment", false},
                     {"onlyWithPdf", false},
                     {"includeAttachments", true},
                     {"autoSend", false}},
                    patch);
    }
    // patch changes fields of the task, such as actionAt, while action_patch changes fields inside
    // its action, such as accountId, to or onReply.
    json routine(const std::string& id, json patch = json::object(), json action_patch = json::object()) {
        return with(plain_task(id), with({{"dueDate", "2026-03-05"},
                                          {"action", with({{"accountId", "acc"},
                                                           {"to", {"fornecedor@x.example"}},
                                                           {"subject", "Fatura de {mês atual}"},
                                                           {"body", "Envie a fatura."},
                                                           {"locale", "pt-BR"}},
                                                          action_patch)},
                                          {"actionAt", "2026-03-05T12:00:00Z"}},
                                         patch));
    }
    std::string events(const std::string& id) {
        // The coalesce matters: in SQL, text joined to null is null, and group_concat skips nulls,
        // so an event without detail would vanish. With it, such an event reads "created:".
        return scalar("SELECT group_concat(kind || ':' || coalesce(detail, ''), ' ') FROM task_events WHERE "
                      "task_id = " +
                      storage::testing::sql_literal(id));
    }
    // One line per event, its name followed by its payload as JSON. Tests also call take_events
    // before the step they check, to drop what came earlier.
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (const auto& e : host_->take_events())
            names.push_back(e.name + " " + e.payload.dump());
        return names;
    }
    // The run's mail as sent: its send marked sent with its Message-ID, as the delivery leaves it.
    void mark_sent(const std::string& task) {
        // The send is found through the task's run, so run_due must have queued that task first;
        // otherwise the update touches no row.
        sql("UPDATE send_operations SET state = 'sent' WHERE id = (SELECT operation_id FROM task_runs WHERE "
            "task_id = " +
            storage::testing::sql_literal(task) + ")");
    }
    // Stores a message from the supplier that answers the task's mail. As with mark_sent, the task
    // must already have been queued, since the reference is read from its send.
    void answer(const std::string& id, const std::string& task,
                std::vector<domain::MailAttachment> files = {}, bool truncated = false,
                std::string subject = "Re: Fatura") {
        domain::MailRecord m;
        m.id = id;
        m.thread_id = "r-" + id;
        // The counter gives each stored message its own UID in the mailbox; invitation() draws
        // from the same one.
        m.remote_uid = next_uid_++;
        m.sent_at = "2026-03-05T13:00:00Z";
        m.sender_name = "Fornecedor";
        m.sender_address = "fornecedor@x.example";
        m.subject = std::move(subject);
        m.body = "Segue a NF em anexo.";
        m.segments = "[]";
        m.truncated = truncated;
        // This reference to the routine mail's Message-ID is what ties the answer to the run. The
        // subject plays no part in how these tests link the two.
        m.references = {
            scalar("SELECT s.message_id FROM send_operations s JOIN task_runs r ON r.operation_id = "
                   "s.id WHERE r.task_id = " +
                   storage::testing::sql_literal(task))};
        m.attachments = std::move(files);
        auto applied =
            core_->storage.apply_mail_batch("acc", "INBOX", "7", {m}, std::nullopt, "2026-01-01T00:00:00Z");
        ASSERT_TRUE(applied) << applied.error().message();
    }
    // The replies pass with a download that answers every file with a few bytes, or `fails`.
    void replies_pass(std::optional<std::string> fails = std::nullopt) {
        // Set on each call, so a failure scripted for one pass is cleared by the next call that
        // gives none.
        download_failure = std::move(fails);
        asio::io_context io;
        auto done = asio::co_spawn(io, replies::pass(core_, &scripted_download), asio::use_future);
        // The pass runs on this thread and has ended when run returns, so callers can read the
        // database straight away.
        io.run();
        done.get();
    }
    // A static function, because its plain address is handed to the pass. It cannot see the
    // fixture's members and so takes its failure from a static one.
    static asio::awaitable<Outcome<std::vector<replies::OutgoingPart>>>
    scripted_download(std::shared_ptr<host::Core>, domain::AccountRecord, PendingReply,
                      std::vector<domain::MailAttachment> files) {
        if (download_failure)
            co_return std::unexpected(*download_failure);
        std::vector<replies::OutgoingPart> out;
        // One part for each file asked for, so the number of parts shows which attachments the
        // rule let through. The section in the content tells them apart: section 2 gives "%PDF-1.4
        // 2".
        for (const auto& f : files)
            out.push_back({f.name, f.mime, "%PDF-1.4 " + f.section});
        co_return out;
    }
    // Nulls are shown as "-": a run still waiting reads "- -", and a prepared answer with no error
    // reads "draft -".
    std::string reply_state(const std::string& task) {
        return scalar(
            "SELECT coalesce(reply_state, '-') || ' ' || coalesce(reply_detail, '-') FROM task_runs "
            "WHERE task_id = " +
            storage::testing::sql_literal(task));
    }

    // Shared by the whole process, being static; replies_pass overwrites it before it starts a
    // pass.
    static inline std::optional<std::string> download_failure;
    std::uint32_t next_uid_ = 1;
};

// With the clock at 12:00:00 the four times test both limits. The action due at that very second
// is queued and the one a second later is not; one overdue by 15:01 is noted as late and one
// overdue by 14:59 is not.
TEST_F(Routines, DueActionsAreQueuedInTheFirstCycleAndALateOneIsNoted) {
    list("task_save", {{"task", routine("on-time")}});
    list("task_save", {{"task", routine("late", {{"actionAt", "2026-03-05T11:44:59Z"}})}});
    list("task_save", {{"task", routine("not-late", {{"actionAt", "2026-03-05T11:45:01Z"}})}});
    list("task_save", {{"task", routine("later", {{"actionAt", "2026-03-05T12:00:01Z"}})}});
    clock_->set(at("2026-03-05T12:00:00Z"));
    // Drops the events that saving the tasks produced, so that the count below covers the queuing.
    host_->take_events();
    EXPECT_EQ(routines::run_due(core_), 3u);
    // Three distinct ids: no two runs share a send.
    EXPECT_EQ(scalar("SELECT count(DISTINCT operation_id) FROM task_runs"), "3");
    EXPECT_EQ(scalar("SELECT group_concat(DISTINCT s.subject) FROM send_operations s"),
              "Fatura de março de 2026");
    EXPECT_EQ(scalar("SELECT to_json FROM send_operations LIMIT 1"), R"(["fornecedor@x.example"])");
    EXPECT_EQ(events("late"), "created: action:2026-03-05 late:2026-03-05");
    EXPECT_EQ(events("not-late"), "created: action:2026-03-05");
    auto names = event_names();
    // Deliveries started meanwhile may report too.
    EXPECT_GE(std::ranges::count(names, R"(gmail:sync {"accountId":"acc","changed":true})"), 3);
    EXPECT_EQ(routines::run_due(core_), 0u) << "each occurrence is queued once";
}

// Both failures are found while queuing: one account id has no row, and one recipient has no at
// sign. The runs are kept with their error code, but no send is created.
TEST_F(Routines, ARemovedAccountOrARefusedMailFailsTheRunWithoutASend) {
    list("task_save", {{"task", routine("gone", {}, {{"accountId", "removed"}})}});
    list("task_save", {{"task", routine("refused", {}, {{"to", {"sem-arroba"}}})}});
    clock_->set(at("2026-03-05T12:00:00Z"));
    // Failed runs are not counted, so the result is 0 although two actions were due.
    EXPECT_EQ(routines::run_due(core_), 0u);
    EXPECT_EQ(scalar("SELECT group_concat(task_id || ' ' || state || ' ' || detail, ', ') FROM task_runs"
                     " ORDER BY task_id"),
              "gone failed not_connected, refused failed invalid_recipient");
    EXPECT_EQ(scalar("SELECT count(*) FROM send_operations"), "0");
    // A failed run also marks its occurrence as handled: another cycle does not try it again on
    // its own.
    EXPECT_EQ(routines::run_due(core_), 0u);
    // The retry works by deleting the run for that task and date, which leaves the occurrence open
    // again.
    list("task_retry_run", {{"id", "gone"}, {"dueDate", "2026-03-05"}});
    EXPECT_EQ(scalar("SELECT count(*) FROM task_runs WHERE task_id = 'gone'"), "0");
}

TEST_F(Routines, SettlingEmitsTheNumberOfTasksSettled) {
    list("task_save", {{"task", routine("a")}});
    list("task_save", {{"task", routine("b")}});
    clock_->set(at("2026-03-05T12:00:00Z"));
    ASSERT_EQ(routines::run_due(core_), 2u);
    // The deliveries started by the queuing report on their own; only "tasks:changed" counts here.
    auto changed = [&] {
        std::vector<json> payloads;
        for (const auto& e : host_->take_events())
            if (e.name == "tasks:changed")
                payloads.push_back(e.payload);
        return payloads;
    };
    // Called for its side effect: it discards the events that saving the two tasks caused.
    changed();
    // The sends are not marked as sent yet, so nothing settles, and no event is sent for a count
    // of zero.
    EXPECT_EQ(routines::settle(*core_), 0u);
    EXPECT_TRUE(changed().empty());
    mark_sent("a");
    mark_sent("b");
    EXPECT_EQ(routines::settle(*core_), 2u);
    // Both tasks are reported in a single event whose payload is the count, not in one event for
    // each task.
    EXPECT_EQ(changed(), std::vector<json>{2});
}

// Follows one answer from the replies pass to a prepared mail, through opening it twice, to
// discarding it.
TEST_F(Routines, AnAnswerBecomesAPreparedMailThatOpensAndCloses) {
    const json pdf_rule = on_reply({{"onlyWithPdf", true}});
    list("task_save", {{"task", routine("nf", {}, {{"onReply", pdf_rule}})}});
    clock_->set(at("2026-03-05T12:00:00Z"));
    ASSERT_EQ(routines::run_due(core_), 1u);
    mark_sent("nf");
    // Linked to the run but holding just a picture, so the PDF rule passes over it and the run
    // waits on for the next answer.
    answer("no-pdf", "nf", {{"2", "foto.png", "image/png", 10, "base64", false}});
    // The type is generic, so the PDF is recognised by its name, in capitals. The inline logo is
    // not carried over, which is why the opened mail has one attachment and not two.
    answer("with-pdf", "nf",
           {{"2", "INVOICE.PDF", "application/octet-stream", 10, "base64", false},
            {"3", "logo.png", "image/png", 5, "base64", true}});
    host_->take_notices();
    replies_pass();
    EXPECT_EQ(reply_state("nf"), "draft -");
    EXPECT_EQ(scalar("SELECT reply_message_id FROM task_runs WHERE task_id = 'nf'"), "with-pdf");
    EXPECT_EQ(host_->take_notices(),
              (std::vector<RecordingHost::Notice>{{"E-mail pronto para revisar", "NF de março de 2026"}}));
    const std::string id = scalar("SELECT id FROM prepared_mails");
    // A review task is created along with the mail. It takes its title from the mail and its
    // source from the sender and text of the answer.
    EXPECT_EQ(scalar("SELECT title || ' | ' || source_title || ' | ' || source_excerpt FROM tasks WHERE "
                     "prepared_id = " +
                     storage::testing::sql_literal(id)),
              "Revisar e enviar: NF de março de 2026 | Fornecedor | Segue a NF em anexo.");

    auto opened = list("mail_prepared_open", {{"id", id}});
    EXPECT_EQ(opened["accountId"], "acc");
    EXPECT_EQ(opened["to"], json::array({"contador@x.example"}));
    ASSERT_EQ(opened["attachments"].size(), 1u);
    EXPECT_EQ(opened["attachments"][0]["name"], "INVOICE.PDF");
    // Each opening stages the files anew under fresh ids, so ids from an earlier opening should
    // not be expected to match.
    auto again = list("mail_prepared_open", {{"id", id}});
    EXPECT_NE(again["attachments"][0]["id"], opened["attachments"][0]["id"]);

    // "ready" is not a state a mail can be closed with. The refusal changes nothing, as the
    // discard that follows still succeeds.
    EXPECT_EQ(call("mail_prepared_close", {{"id", id}, {"state", "ready"}}),
              std::unexpected(commands::EngineError::command("storage_failed")));
    EXPECT_EQ(call("mail_prepared_close", {{"id", id}, {"state", "discarded"}}), "null");
    // Closing the mail also updates the run it came from; afterwards the mail cannot be opened and
    // its folder on disk is gone.
    EXPECT_EQ(reply_state("nf"), "discarded -");
    EXPECT_EQ(call("mail_prepared_open", {{"id", id}}),
              std::unexpected(commands::EngineError::command("message_moved")));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "outgoing" / "prepared" / id));
}

// The composer's route: the ids staged by opening go into the send request, and preparedId links
// that send to the prepared mail.
TEST_F(Routines, APreparedMailSentFromTheComposerIsClosedAsSent) {
    list("task_save", {{"task", routine("nf", {}, {{"onReply", on_reply()}})}});
    clock_->set(at("2026-03-05T12:00:00Z"));
    ASSERT_EQ(routines::run_due(core_), 1u);
    mark_sent("nf");
    answer("a1", "nf", {{"2", "nf.pdf", "application/pdf", 10, "base64", false}});
    replies_pass();
    const std::string id = scalar("SELECT id FROM prepared_mails");
    auto opened = list("mail_prepared_open", {{"id", id}});
    json staged = json::array();
    for (const auto& file : opened["attachments"])
        staged.push_back(file["id"]);
    auto sent = call("gmail_send_new", {{"request",
                                         {{"operationId", "5b0f8e7d-6c5b-4a43-8765-0123456789ab"},
                                          {"accountId", opened["accountId"]},
                                          {"to", opened["to"]},
                                          {"cc", opened["cc"]},
                                          {"bcc", json::array()},
                                          {"subject", opened["subject"]},
                                          {"body", opened["body"]},
                                          {"attachments", staged},
                                          {"preparedId", id}}}});
    ASSERT_TRUE(sent) << sent.error().field;
    // Read right after the call, with no wait for a delivery: accepting the send is enough to
    // close the mail, its run and its review task.
    EXPECT_EQ(scalar("SELECT state FROM prepared_mails"), "sent");
    // A mail sent by hand leaves the run as "done", whereas one sent by autoSend leaves it as
    // "sent".
    EXPECT_EQ(reply_state("nf"), "done -");
    EXPECT_EQ(scalar("SELECT state FROM tasks WHERE prepared_id = " + storage::testing::sql_literal(id)),
              "done");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "outgoing" / "prepared" / id));
}

// One pass has to judge four runs with different outcomes, so a failure in one must not stop the
// others.
TEST_F(Routines, AnAnswerSentAtOnceOrFailedEndsTheWaiting) {
    list("task_save",
         {{"task", routine("auto", {}, {{"onReply", on_reply({{"autoSend", true}})}, {"locale", "en-US"}})}});
    list("task_save", {{"task", routine("big", {}, {{"onReply", on_reply()}})}});
    list("task_save", {{"task", routine("cut", {}, {{"onReply", on_reply({{"mode", "forward"}})}})}});
    list("task_save",
         {{"task", routine("inline", {}, {{"onReply", on_reply({{"onlyWithAttachment", true}})}})}});
    clock_->set(at("2026-03-05T12:00:00Z"));
    ASSERT_EQ(routines::run_due(core_), 4u);
    for (const char* t : {"auto", "big", "cut", "inline"})
        mark_sent(t);
    answer("a1", "auto", {{"2", "nf.pdf", "application/pdf", 10, "base64", false}});
    // Only the recorded size is large, 60,000,000 bytes; the scripted download would return about
    // ten. The limit is therefore applied to the size stored with the message.
    answer("b1", "big", {{"2", "enorme.pdf", "application/pdf", 60'000'000, "base64", false}});
    // This rule forwards the answer itself, which cannot be done faithfully when only part of its
    // text is stored.
    answer("c1", "cut", {}, true);
    // Inline images do not satisfy onlyWithAttachment, so this answer is passed over without
    // failing the run.
    answer("i1", "inline", {{"2", "logo.png", "image/png", 5, "base64", true}});
    host_->take_notices();
    replies_pass();
    EXPECT_EQ(reply_state("big"), "failed attachment_too_large");
    EXPECT_EQ(reply_state("cut"), "failed message_truncated");
    EXPECT_EQ(reply_state("inline"), "- -") << "only inline images: the run keeps waiting";
    EXPECT_EQ(reply_state("auto"), "sent -");
    // The action's locale, en-US here, also governs the subject of the automatic mail and the
    // language of its notice.
    const std::string english_subject =
        readers::variables::render("NF de {mês atual}", "2026-03-05", "en-US");
    const std::string forward = scalar("SELECT forward_operation_id FROM task_runs WHERE task_id = 'auto'");
    // Reads the subject and the number of files in one string; the final 1 is the PDF that went
    // along.
    EXPECT_EQ(scalar("SELECT subject || ' ' || (SELECT count(*) FROM send_attachments WHERE operation_id = " +
                     storage::testing::sql_literal(forward) +
                     ") FROM send_operations WHERE id = " + storage::testing::sql_literal(forward)),
              english_subject + " 1");
    // A single notice, for the mail that was queued: the two failed runs raise none.
    EXPECT_EQ(host_->take_notices(),
              (std::vector<RecordingHost::Notice>{{"Automatic email queued", english_subject}}));

    // A download that fails records its code.
    list("task_save", {{"task", routine("down", {}, {{"onReply", on_reply()}})}});
    // Just the new task is counted, as the four before it were already queued for this date.
    ASSERT_EQ(routines::run_due(core_), 1u);
    mark_sent("down");
    answer("d1", "down", {{"2", "nf.pdf", "application/pdf", 10, "base64", false}});
    replies_pass("download_failed");
    EXPECT_EQ(reply_state("down"), "failed download_failed");
}

// Locales beginning with "en" give English; the others tried, including an empty one and the lone
// letter "e", give Portuguese. The prefix starts a review task's title and is empty for a mail
// that is queued at once.
TEST(ReplyTexts, ByLocaleAndByWhetherQueued) {
    EXPECT_EQ(replies::texts("pt-BR", false).title, "E-mail pronto para revisar");
    EXPECT_EQ(replies::texts("", false).prefix, "Revisar e enviar: ");
    EXPECT_EQ(replies::texts("pt-BR", true).title, "E-mail automático na fila");
    EXPECT_EQ(replies::texts("en-US", false).title, "Email ready to review");
    EXPECT_EQ(replies::texts("en", false).prefix, "Review and send: ");
    EXPECT_EQ(replies::texts("en-GB", true).title, "Automatic email queued");
    EXPECT_EQ(replies::texts("en-GB", true).prefix, "");
    EXPECT_EQ(replies::texts("e", false).title, "E-mail pronto para revisar");
}

// The invitation answer as the command writes it.
class InviteAnswers : public Routines {
protected:
    // The method and the organizer are parameters because they decide whether an invitation can be
    // answered at all.
    void invitation(const std::string& id, const std::string& method = "REQUEST",
                    const std::string& organizer = "bia@cliente.example") {
        domain::MailRecord m;
        m.id = id;
        m.thread_id = "inv-" + id;
        m.remote_uid = next_uid_++;
        m.sent_at = "2026-03-05T10:00:00Z";
        m.sender_address = organizer;
        m.subject = "Convite: Revisão";
        m.body = "";
        m.segments = "[]";
        m.rfc_message_id = "convite-" + id + "@cliente.example";
        domain::invite::Invite invite;
        invite.method = method;
        invite.uid = "evt-" + id;
        invite.sequence = 2;
        // The line break must not reach a mail header: the answer's subject shows a space in its
        // place. In the calendar, both the comma and the break need escaping.
        invite.summary = "Revisão do orçamento,\nparte 2";
        invite.start = "2026-03-10T17:00:00Z";
        invite.organizer = domain::invite::Person{"Bia", organizer};
        invite.lines.dtstart = "DTSTART:20260310T170000Z";
        invite.lines.organizer = "ORGANIZER;CN=Bia:mailto:" + organizer;
        m.invite = invite;
        auto applied =
            core_->storage.apply_mail_batch("acc", "INBOX", "7", {m}, std::nullopt, "2026-01-01T00:00:00Z");
        ASSERT_TRUE(applied) << applied.error().message();
    }
    commands::Answer reply(const std::string& message, const std::string& answer,
                           const std::string& account = "acc") {
        return call("mail_invite_reply",
                    {{"accountId", account}, {"messageId", message}, {"answer", answer}});
    }
};

TEST_F(InviteAnswers, TheRefusalsLeaveNothingQueued) {
    invitation("req");
    invitation("pub", "PUBLISH");
    invitation("bare", "REQUEST", "Bia");
    sql("INSERT INTO accounts VALUES ('old', 'email', 'imap', 'ext2', 'Velha', 'v@example.com', '#000', "
        "'reconnect')");
    // All six calls are made, in order, while the array is built; the loop afterwards only
    // compares their results.
    const std::pair<commands::Answer, const char*> cases[] = {
        {reply("req", "Accept"), "invalid_answer"},
        {reply("req", "accept", "nobody"), "not_connected"},
        {reply("req", "accept", "old"), "session_expired"},
        {reply("missing", "accept"), "message_moved"},
        {reply("pub", "accept"), "invite_missing"},
        {reply("bare", "maybe"), "invite_missing"},
    };
    for (const auto& [answer, code] : cases)
        EXPECT_EQ(answer, std::unexpected(commands::EngineError::command(code))) << code;
    // Counted after all the refusals, so a single one that left a send or an answer behind would
    // show.
    EXPECT_EQ(scalar("SELECT count(*) FROM send_operations"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM mail_invite_answers"), "0");
}

TEST_F(InviteAnswers, AnAnswerIsQueuedWithItsReplyAndStoredOnce) {
    invitation("req");
    // An answer to an unrelated event, which shows that answers are kept by event uid: the ones
    // below must get a row of their own.
    sql("INSERT INTO mail_invite_answers(account_id, uid, answer, sequence, answered_at) VALUES ('acc', 'x', "
        "'accept', 0, 'x')");
    EXPECT_EQ(reply("req", "decline"), "null");
    EXPECT_EQ(reply("req", "accept"), "null");
    // The second answer has replaced the first for this event, and the 2 is the invitation's
    // sequence. Both mails stay queued, so the sends number two.
    EXPECT_EQ(scalar("SELECT answer || ' ' || sequence FROM mail_invite_answers WHERE uid = 'evt-req'"),
              "accept 2");
    EXPECT_EQ(scalar("SELECT count(*) FROM send_operations"), "2");
    // The highest rowid is the latest send, here the acceptance. With no mail of the user's own
    // stored, the sentence is signed "eu", as in the address, and not "Eu" as in the account row.
    EXPECT_EQ(scalar("SELECT subject || ' | ' || body || ' | ' || to_json || ' | ' || in_reply_to FROM "
                     "send_operations ORDER BY rowid DESC LIMIT 1"),
              R"(Aceito: Revisão do orçamento, parte 2 | eu aceitou o convite. | ["bia@cliente.example"] | )"
              "convite-req@cliente.example");
    // The calendar file is kept on disk and the table stores its path, so it can be parsed here
    // without a delivery.
    const std::string path = scalar("SELECT a.path FROM send_attachments a JOIN send_operations s ON s.id = "
                                    "a.operation_id ORDER BY s.rowid DESC LIMIT 1");
    std::ifstream in(path, std::ios::binary);
    const std::string ics((std::istreambuf_iterator<char>(in)), {});
    icalcomponent* calendar = icalparser_parse_string(ics.c_str());
    ASSERT_NE(calendar, nullptr) << ics;
    EXPECT_EQ(icalcomponent_get_method(calendar), ICAL_METHOD_REPLY);
    icalcomponent_free(calendar);
    // The method is repeated in the type because mail programs read it there; it must agree with
    // the REPLY method inside the file.
    EXPECT_EQ(scalar("SELECT name || ' ' || mime FROM send_attachments LIMIT 1"),
              "invite.ics text/calendar; method=REPLY; charset=UTF-8");
}

} // namespace
} // namespace corvella::tasks::testing
