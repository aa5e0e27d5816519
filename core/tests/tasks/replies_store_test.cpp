// The answers that runs wait for and the mails prepared from them, on a real database file; and the
// sends queued together with the record that answers for them.
#include "storage/storage.h"
#include "support.h"

#include <fmt/core.h>

namespace corvella::tasks::testing {
namespace {

using storage::replies::PendingReply;
using storage::replies::PreparedFileRecord;
using storage::replies::PreparedMailRecord;
using storage::replies::QueuedSend;

// Fixture for runs whose mail was sent and may be answered. A test saves a task through the task
// command, writes its sent run straight into the tables with sent_run(), and brings in answers
// through the store's mail batch. The names tie these together: task t1 has operation op-t1 and
// Message-ID t1@corvella, which the answers refer to.
class Replies : public TaskFixture {
protected:
    Replies() {
        sql(R"sql(
            INSERT INTO accounts VALUES ('acc', 'imap', 'imap', 'ext', 'Eu', 'eu@example.com', '#000', 'connected');
            INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES ('acc', 'thread:r', 'mail', 'T', '[]');
        )sql");
        // The scope must be open before answer() can apply its batches, and both use the same
        // account, folder and "7".
        EXPECT_TRUE(core_->storage.begin_mail_scope("acc", "INBOX", "7", "2026-01-01T00:00:00Z"));
    }

    static json on_reply() {
        return {{"mode", "newMessage"}, {"to", {"c@x.example"}},
                {"cc", json::array()},  {"subject", "NF"},
                {"body", "Segue"},      {"onlyWithAttachment", false},
                {"onlyWithPdf", false}, {"includeAttachments", true},
                {"autoSend", false}};
    }
    // A null rule, as passed for the task "none", gives an action that is mailed but waits for no
    // answer.
    json waiting_task(const std::string& id, json rule = on_reply()) {
        return with(plain_task(id), {{"dueDate", "2026-03-02"},
                                     {"action",
                                      {{"accountId", "acc"},
                                       {"to", {"fornecedor@x.example"}},
                                       {"subject", "NF"},
                                       {"body", "Envie a NF"},
                                       {"locale", "pt-BR"},
                                       {"onReply", std::move(rule)}}},
                                     {"actionAt", "2026-03-02T09:00:00Z"}});
    }
    // A task whose run's mail (Message-ID `<task>@corvella`) was sent; the run began at `began`.
    void sent_run(const std::string& task, const std::string& began = "2026-03-01T12:00:00Z") {
        // The rows are written by hand in the state they have after delivery: the send operation
        // is 'sent' while the run still says 'sending'. A run in this state is open to answers.
        // Its key is the task with the due date 2026-03-02, which the claims below repeat.
        sql("INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, "
            "cc_json,"
            " subject, state, created_at, updated_at, message_id) VALUES ('op-" +
            task +
            "', 'acc', 'thread:r', 'b', 'reply', '[]', '[]', 's', 'sent', '2026-03-01T00:00:00Z',"
            " '2026-03-01T00:00:00Z', '" +
            task + "@corvella')");
        sql("INSERT INTO task_runs (task_id, due_date, operation_id, account_id, state, created_at) VALUES "
            "('" +
            task + "', '2026-03-02', 'op-" + task + "', 'acc', 'sending', '" + began + "')");
    }
    // Stores one incoming mail in the conversation of the sent runs. With own set, the author is
    // the account's owner, which tells a mail the user wrote from an answer.
    void answer(const std::string& id, const std::string& to_task, const std::string& sent_at,
                bool own = false, std::string body = "Segue a nota.",
                std::vector<domain::MailAttachment> files = {}) {
        domain::MailRecord m;
        m.id = id;
        m.thread_id = "r";
        m.remote_uid = next_uid_++;
        m.sent_at = sent_at;
        m.sender_name = own ? "Eu" : "";
        m.sender_address = own ? "eu@example.com" : "fornecedor@x.example";
        m.subject = "Re: NF";
        m.body = std::move(body);
        m.segments = "[]";
        m.author_self = own;
        // The run's Message-ID comes second, after an unrelated one, so a match has to look
        // through the whole list and not just at its first entry.
        m.references = {"outra@x.example", to_task + "@corvella"};
        m.attachments = std::move(files);
        auto applied =
            core_->storage.apply_mail_batch("acc", "INBOX", "7", {m}, std::nullopt, "2026-01-01T00:00:00Z");
        ASSERT_TRUE(applied) << applied.error().message();
    }
    // Gives "task message" pairs in the order the store returns them, so a comparison checks the
    // order as well as the choice.
    std::vector<std::string> pending() {
        std::vector<std::string> out;
        // Held in a local so that the list outlives the loop; value() on the temporary result
        // would refer into something about to be destroyed.
        const auto replies = core_->storage.pending_replies(clock_->now()).value();
        for (const auto& r : replies)
            out.push_back(r.task_id + " " + r.message_id);
        return out;
    }
    // Joins the log as kind:detail. A missing detail becomes an empty string, since a null would
    // make the whole entry null and group_concat would skip it: hence "created:" with nothing
    // after it.
    std::string events(const std::string& id) {
        return scalar("SELECT group_concat(kind || ':' || coalesce(detail, ''), ' ') FROM task_events WHERE "
                      "task_id = " +
                      storage::testing::sql_literal(id));
    }
    // A complete send with one attachment and a new conversation. Conversation and Message-ID
    // derive from the id, so two ids do not collide, while the same id used twice is the way the
    // tests make queueing fail.
    QueuedSend queued(const std::string& id) {
        QueuedSend send;
        send.operation.id = id;
        send.operation.account_id = "acc";
        send.operation.conversation_id = "thread:new:" + id;
        send.operation.body = "corpo";
        send.operation.reply_mode = "reply";
        send.operation.to = {"c@x.example"};
        send.operation.subject = "Assunto";
        send.operation.message_id = id + "@example.com";
        send.operation.created_at = send.operation.updated_at = "2026-03-02T09:00:00Z";
        send.files = {{"nota.pdf", "application/pdf", 10, (dir_ / "nota.pdf").string()}};
        send.new_conversation = std::pair<std::string, std::string>{"c@x.example", "Assunto"};
        return send;
    }

    // Each stored mail takes the next UID, because the mails share one folder and would otherwise
    // not be told apart there.
    std::uint32_t next_uid_ = 1;
};

TEST_F(Replies, AWaitingRunTakesTheAnswersToItsSentMailOldestFirst) {
    list("task_save", {{"task", waiting_task("t1")}});
    list("task_save", {{"task", waiting_task("canceled")}});
    list("task_save", {{"task", waiting_task("old")}});
    list("task_save", {{"task", waiting_task("none", nullptr)}});
    list("task_save", {{"task", waiting_task("done")}});
    for (const char* t : {"t1", "canceled", "none", "done"})
        sent_run(t);
    // The other runs use the default start, 21 hours before the clock, and are recent enough to
    // wait for an answer; this one no longer is.
    sent_run("old", "2025-12-31T09:00:00Z"); // 61 days before the clock
    list("task_set_state", {{"id", "canceled"}, {"state", "canceled"}});
    list("task_set_state", {{"id", "done"}, {"state", "done"}});
    // Stored before a-early but sent after it, so the expected order must come from the sending
    // time and not from the order of arrival.
    answer("b-later", "t1", "2026-03-02T10:00:00Z");
    answer("a-early", "t1", "2026-03-02T09:30:00Z", false, std::string(450, 'x'),
           {{"2", "fatura.PDF", "application/octet-stream", 20, "base64", false},
            {"3", "logo.png", "image/png", 5, "base64", true}});
    // The earliest mail in the thread, yet absent from the result because the user wrote it.
    answer("mine", "t1", "2026-03-02T09:00:00Z", true);
    for (const char* t : {"canceled", "old", "none", "done"})
        answer(std::string("to-") + t, t, "2026-03-02T11:00:00Z");

    // A canceled task drops out, a done one still takes its answer. "old" began too long ago and
    // "none" has no rule. The times 09:30, 10:00 and 11:00 give the order across tasks.
    EXPECT_EQ(pending(), (std::vector<std::string>{"t1 a-early", "t1 b-later", "done to-done"}));
    auto first = core_->storage.pending_replies(clock_->now()).value().front();
    // The answer has no sender name, so the address takes its place. The body of 450 letters is
    // cut to 400 for the excerpt.
    EXPECT_EQ(first.sender, "fornecedor@x.example");
    EXPECT_EQ(first.excerpt, std::string(400, 'x'));
    EXPECT_EQ(first.time_zone, "America/Sao_Paulo");
    EXPECT_EQ(first.action.on_reply->to, std::vector<std::string>{"c@x.example"});
    // Of the two attachments files() gives the PDF and leaves out the logo, whose last field is
    // true.
    ASSERT_EQ(first.files().size(), 1u);
    EXPECT_TRUE(storage::replies::is_pdf(first.files()[0]));

    // One claim per run; a second answer never takes it.
    EXPECT_EQ(core_->storage.claim_reply("t1", "2026-03-02", "a-early", clock_->now()), true);
    // Losing the claim is an ordinary false, not an error. The claim covers the run, so b-later
    // leaves the pending list together with a-early.
    EXPECT_EQ(core_->storage.claim_reply("t1", "2026-03-02", "b-later", clock_->now()), false);
    EXPECT_EQ(pending(), std::vector<std::string>{"done to-done"});
    EXPECT_EQ(events("t1"), "created: replied:2026-03-02");

    // A stopped process left the work "working": it waits again and is claimed again.
    ASSERT_TRUE(core_->storage.reset_reply_work());
    EXPECT_EQ(pending(), (std::vector<std::string>{"t1 a-early", "t1 b-later", "done to-done"}));
    EXPECT_EQ(core_->storage.claim_reply("t1", "2026-03-02", "a-early", clock_->now()), true);
    EXPECT_EQ(events("t1"), "created: replied:2026-03-02 replied:2026-03-02");

    // Finishing sets state and detail and leaves the message id that the claim stored.
    ASSERT_TRUE(
        core_->storage.finish_reply("t1", "2026-03-02", "failed", "attachment_too_large", std::nullopt));
    EXPECT_EQ(scalar("SELECT reply_state || ' ' || reply_detail || ' ' || reply_message_id FROM task_runs"
                     " WHERE task_id = 't1'"),
              "failed attachment_too_large a-early");
}

TEST_F(Replies, APdfByItsTypeOrItsName) {
    // The type is compared without its parameters, outer spaces and case. Failing that, the name
    // must end in .pdf in either case, so "a.pdf.zip" is none. "application/pdfx" shows that a
    // type with the right beginning is not enough.
    const std::pair<domain::MailAttachment, bool> cases[] = {
        {{"2", "a.bin", " Application/PDF ; name=a", 1, "", false}, true},
        {{"2", "INVOICE.PDF", "application/octet-stream", 1, "", false}, true},
        {{"2", "a.pdf.zip", "application/zip", 1, "", false}, false},
        {{"2", "", "application/pdfx", 1, "", false}, false},
    };
    for (const auto& [file, pdf] : cases)
        EXPECT_EQ(storage::replies::is_pdf(file), pdf) << file.name << " " << file.mime;
}

TEST_F(Replies, APreparedMailClosesOnceAndItsRunAndReviewTaskFollow) {
    list("task_save", {{"task", waiting_task("t1")}});
    sent_run("t1");
    answer("a1", "t1", "2026-03-02T09:30:00Z");
    // Read before the claim, because a claimed run leaves the pending list. The copy is needed
    // later: save_prepared() takes the review task's source from it.
    auto reply = core_->storage.pending_replies(clock_->now()).value().at(0);
    ASSERT_TRUE(core_->storage.claim_reply("t1", "2026-03-02", "a1", clock_->now()));

    PreparedMailRecord mail{"p1",
                            "t1",
                            "2026-03-02",
                            "acc",
                            {"c@x.example"},
                            {"d@x.example"},
                            std::string(350, 's'),
                            "corpo",
                            "ready",
                            {PreparedFileRecord{"nota.pdf", "application/pdf", 10, "/x/0"},
                             PreparedFileRecord{"b.txt", "text/plain", 2, "/x/1"}}};
    // The prefix has 18 characters and the subject 350, 368 together. The task's title is cut to
    // 300, while the prepared mail keeps its full subject.
    const std::string title = "Revisar e enviar: " + mail.subject;
    // One call stores the mail, moves the run to "draft" and creates the review task, which takes
    // its source title, source message and time zone from the answer.
    ASSERT_TRUE(core_->storage.save_prepared(mail, reply, {"review-1", title}, clock_->now()));
    EXPECT_EQ(core_->storage.prepared_mail("p1").value(), mail);
    // An unknown id is a successful lookup with no value, not an error.
    EXPECT_EQ(core_->storage.prepared_mail("nope").value(), std::nullopt);
    EXPECT_EQ(scalar("SELECT reply_state FROM task_runs WHERE task_id = 't1'"), "draft");
    EXPECT_EQ(scalar("SELECT length(title) || ' ' || state || ' ' || source_title || ' ' || source_message_id"
                     " || ' ' || prepared_id || ' ' || time_zone FROM tasks WHERE id = 'review-1'"),
              "300 open fornecedor@x.example a1 p1 America/Sao_Paulo");
    EXPECT_EQ(events("review-1"), "created:");

    // "ready" is the state before closing, so closing with it is refused and the mail stays open.
    EXPECT_EQ(core_->storage.close_prepared("p1", "ready", clock_->now()),
              std::unexpected(storage::StorageError::invalid_state("estado de e-mail preparado inválido")));
    // Moves the clock so that completed_at, 09:01, can be told from the creation time.
    clock_->advance(60s);
    ASSERT_TRUE(core_->storage.close_prepared("p1", "sent", clock_->now()));
    // A second close succeeds but changes nothing: mail, run and task keep what "sent" gave them.
    ASSERT_TRUE(core_->storage.close_prepared("p1", "discarded", clock_->now())); // the first close won
    EXPECT_EQ(scalar("SELECT state FROM prepared_mails"), "sent");
    EXPECT_EQ(scalar("SELECT reply_state FROM task_runs WHERE task_id = 't1'"), "done");
    EXPECT_EQ(scalar("SELECT state || ' ' || completed_at FROM tasks WHERE id = 'review-1'"),
              "done 2026-03-02T09:01:00Z");
    EXPECT_EQ(events("review-1"), "created: completed:");
}

TEST_F(Replies, ADiscardedPreparedMailCancelsItsReviewTask) {
    list("task_save", {{"task", waiting_task("t1")}});
    sent_run("t1");
    answer("a1", "t1", "2026-03-02T09:30:00Z");
    auto reply = core_->storage.pending_replies(clock_->now()).value().at(0);
    PreparedMailRecord mail{"p1", "t1",       "2026-03-02", "acc",   {"c@x.example"},
                            {},   "NF março", "",           "ready", {}};
    ASSERT_TRUE(
        core_->storage.save_prepared(mail, reply, {"review-1", "Revisar e enviar: NF março"}, clock_->now()));
    // Closing the review task by hand leaves the mail ready.
    list("task_set_state", {{"id", "review-1"}, {"state", "done"}});
    EXPECT_EQ(core_->storage.prepared_mail("p1").value()->state, "ready");
    // Reopened so that the close below has an open task to cancel; the result must carry no
    // completion time from the earlier "done".
    list("task_set_state", {{"id", "review-1"}, {"state", "open"}});
    ASSERT_TRUE(core_->storage.close_prepared("p1", "discarded", clock_->now()));
    EXPECT_EQ(scalar("SELECT reply_state FROM task_runs WHERE task_id = 't1'"), "discarded");
    EXPECT_EQ(scalar("SELECT state || ' ' || coalesce(completed_at, '-') FROM tasks WHERE id = 'review-1'"),
              "canceled -");
}

// The record that answers for a send is written with it, or neither is.
TEST_F(Replies, ASendIsQueuedOnlyWithTheRecordThatAnswersForIt) {
    list("task_save", {{"task", waiting_task("t1")}});
    const auto now = clock_->now();
    EXPECT_EQ(core_->storage.claim_task_run_with_send("t1", "2026-03-02", queued("op-1"), now), true);
    // The run already exists, so the claim is false and op-2 is not queued either, as the next
    // check shows.
    EXPECT_EQ(core_->storage.claim_task_run_with_send("t1", "2026-03-02", queued("op-2"), now), false);
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM send_operations"), "op-1");
    EXPECT_EQ(scalar("SELECT count(*) FROM send_attachments WHERE operation_id = 'op-1'"), "1");
    EXPECT_EQ(scalar("SELECT state || ' ' || operation_id FROM task_runs"), "sending op-1");

    // A send id already queued fails the claim too.
    list("task_save", {{"task", waiting_task("t2")}});
    // This fails with an error, unlike the plain false above: t2 has no run yet, but op-1 is
    // taken. The run must be undone with it, or the task would look claimed with no mail of its
    // own.
    EXPECT_FALSE(core_->storage.claim_task_run_with_send("t2", "2026-03-02", queued("op-1"), now));
    EXPECT_EQ(scalar("SELECT count(*) FROM task_runs WHERE task_id = 't2'"), "0");

    // The reply's follow-up: queued with the run's "sent", or not at all.
    ASSERT_TRUE(core_->storage.finish_reply_with_send("t1", "2026-03-02", queued("fwd-1")));
    EXPECT_EQ(scalar("SELECT reply_state || ' ' || forward_operation_id FROM task_runs WHERE task_id = 't1'"),
              "sent fwd-1");
    // The id fwd-1 is already in the queue, so the second call fails as a whole.
    EXPECT_FALSE(core_->storage.finish_reply_with_send("t1", "2026-03-02", queued("fwd-1")));

    // The invitation's answer: a word the table refuses keeps its mail out of the queue.
    EXPECT_FALSE(core_->storage.answer_invite_with_send("uid-1", "Accept", 0, "2026-03-02T09:00:00Z",
                                                        queued("invite-1")));
    EXPECT_EQ(scalar("SELECT count(*) FROM send_operations WHERE id = 'invite-1'"), "0");
    ASSERT_TRUE(core_->storage.answer_invite_with_send("uid-1", "accept", 2, "2026-03-02T09:00:00Z",
                                                       queued("invite-2")));
    EXPECT_EQ(scalar("SELECT answer || ' ' || sequence FROM mail_invite_answers"), "accept 2");
    EXPECT_EQ(scalar("SELECT state FROM send_operations WHERE id = 'invite-2'"), "queued");
}

} // namespace
} // namespace corvella::tasks::testing
