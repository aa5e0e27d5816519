// The send commands through the command bus, on a real store, without a server: what they refuse,
// what they queue and hold, and what undo, discard, retry and verify answer in each state.
#include "accounts/engine.h"
#include "base/clock.h"
#include "content/compose/outgoing.h"
#include "net/transport.h"
#include "outbox/commands.h"
#include "outbox/delivery.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace corvella::outbox::send_commands_test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A UUID in lower case with hyphens. The same digits without hyphens come back in the id of a new
// conversation.
const std::string kOp = "0f8e7d6c-5b4a-4321-8765-0123456789ab";

class SendCommands : public ::testing::Test {
protected:
    void SetUp() override {
        engine.add_account("a1", "imap", "eu@exemplo.com.br");
        auto answered = testing::mail("m1", "t1", "2025-03-10T09:00:00Z");
        // These two values feed the In-Reply-To and References headers checked in the reply test.
        answered.rfc_message_id = "pai@exemplo.com.br";
        answered.references = {"avo@exemplo.com.br"};
        engine.add_inbox("a1", {answered});
        // Held sends wake long after the test has ended.
        DeliveryLimits limits;
        limits.second = std::chrono::hours(1);
        set_delivery_limits(*engine.core, limits);
    }

    // A valid reply to m1 in thread t1. Tests change one field at a time, so a refusal can be
    // traced to that field.
    json reply(const std::string& op = kOp) {
        return {{"operationId", op},        {"accountId", "a1"},    {"threadId", "t1"},
                {"replyToMessageId", "m1"}, {"mode", "reply"},      {"to", {"ana@exemplo.com.br"}},
                {"cc", json::array()},      {"bcc", json::array()}, {"subject", "Re: Oi"},
                {"body", "Tudo certo."}};
    }
    // A message that starts a conversation has no thread, no parent message and no mode.
    json fresh(const std::string& op = kOp) {
        return {{"operationId", op},   {"accountId", "a1"},    {"to", {"ana@exemplo.com.br"}},
                {"cc", json::array()}, {"bcc", json::array()}, {"subject", "Novo"},
                {"body", "Olá"}};
    }
    // Returns the id of the staged file, which a request lists under attachments.
    std::string stage(const std::string& name, const std::string& data) {
        return engine.ok("mail_attachment_stage",
                         {{"name", name}, {"mime", "text/plain"}, {"data", net::encode_base64(data)}})["id"];
    }
    // Reads one column of an operation as text; an SQL NULL comes back as the word NULL, which is
    // what the tests compare with.
    std::string column(const std::string& column, const std::string& op = kOp) {
        return engine.scalar("SELECT " + column + " FROM send_operations WHERE id = '" + op + "'");
    }

    // GoogleTest builds a new fixture object for each test, so no test sees another's operations
    // or drafts.
    testing::Engine engine;
};

TEST_F(SendCommands, ThreadIdsAndModes) {
    EXPECT_TRUE(thread_key(std::string(64, 'a')));
    EXPECT_EQ(thread_key(std::string(64, 'a')).value(), "thread:" + std::string(64, 'a'));
    // One character over 64, an empty id, a slash and a letter outside ASCII are each refused.
    for (const auto& bad : std::vector<std::string>{std::string(65, 'a'), "", "a/b", "é"})
        EXPECT_EQ(thread_key(bad).error(), "message_moved");
    // Mode names are matched with their case, so "replyall" is not "replyAll".
    EXPECT_TRUE(check_mode("replyAll"));
    EXPECT_EQ(check_mode("replyall").error(), "invalid_recipient");
}

TEST_F(SendCommands, SendDelaySetting) {
    // Nothing has been stored yet, so this is the default.
    EXPECT_EQ(engine.ok("mail_send_delay"), 10);
    // A bad stored value is not an error when read: 15 is a number but not one of the allowed
    // delays, and x is no number, so both fall back to 10. "+20" is read as 20, and 0 is a real
    // choice and not a missing one.
    for (auto [stored, read] :
         std::vector<std::pair<std::string, int>>{{"15", 10}, {"+20", 20}, {"0", 0}, {"x", 10}}) {
        ASSERT_TRUE(engine.store().set_setting("send_delay_seconds", stored));
        EXPECT_EQ(engine.ok("mail_send_delay"), read) << stored;
    }
    EXPECT_EQ(engine.ok("mail_set_send_delay", {{"seconds", 30}}), 30);
    // Writing is stricter than reading: 15 is refused here and not replaced by the default.
    EXPECT_EQ(engine.code("mail_set_send_delay", {{"seconds", 15}}), "invalid_pref");
    // The largest unsigned 64-bit number does not fit a signed one; it has to be refused and not
    // wrapped to -1.
    EXPECT_EQ(engine.code("mail_set_send_delay", {{"seconds", 18446744073709551615ull}}), "invalid_pref");
    EXPECT_EQ(engine.ok("mail_set_send_delay", {{"seconds", 0}}), 0);
    EXPECT_EQ(engine.ok("mail_set_send_delay", {{"seconds", 30}}), 30);
    EXPECT_EQ(engine.ok("mail_send_delay"), 30);
}

TEST_F(SendCommands, RefusalsLeaveStagedFilesAndNoOperation) {
    // One staged file serves all the cases, which works only because a refused send leaves it
    // where it was.
    const std::string staged = stage("a.txt", "AAA");
    struct Case {
        std::string key;
        json value;
        std::string code;
    };
    // Each row replaces one field of a valid reply. The operation id must be a plain hyphenated
    // UUID, so braces or missing hyphens are refused, and a sendAt equal to the current time is
    // already too late.
    const std::vector<Case> cases = {
        {"operationId", "{" + kOp + "}", "storage_failed"},
        {"operationId", "0f8e7d6c5b4a432187650123456789ab", "storage_failed"},
        {"accountId", "nenhuma", "not_connected"},
        {"threadId", "t/1", "message_moved"},
        {"threadId", "t2", "message_moved"},
        {"replyToMessageId", "m9", "message_moved"},
        {"to", {"ruim"}, "invalid_recipient"},
        {"body", "  ", "empty_body"},
        {"mode", "replyall", "invalid_recipient"},
        {"from", "outro@exemplo.com.br", "invalid_sender"},
        {"sendAt", "amanhã", "invalid_time"},
        {"sendAt", clock::iso_now(0), "invalid_time"},
        {"remindAt", "depois", "invalid_time"},
    };
    for (const auto& c : cases) {
        json request = reply();
        request["attachments"] = {staged};
        request[c.key] = c.value;
        EXPECT_EQ(engine.code("gmail_send", {{"request", request}}), c.code) << c.key << " " << c.value;
    }
    // Refusal has to come before anything is written, so no row may remain from the cases above.
    EXPECT_EQ(engine.scalar("SELECT count(*) FROM send_operations"), "0");
    // The staged file is still there: sending again after correcting the time works.
    json request = reply();
    request["attachments"] = {staged};
    ASSERT_TRUE(engine.call("gmail_send", {{"request", request}}));
    EXPECT_EQ(engine.scalar("SELECT count(*) FROM send_attachments WHERE operation_id = '" + kOp + "'"), "1");
    // Queued files live in a folder named after the operation, under their position in the list.
    EXPECT_TRUE(fs::exists(engine.folder / "outgoing" / kOp / "0"));

    engine.sql("UPDATE accounts SET connection_state = 'reconnect'");
    // A fresh operation id is used because kOp is already queued; the account's state is what
    // stops this one.
    EXPECT_EQ(engine.code("gmail_send", {{"request", reply("1f8e7d6c-5b4a-4321-8765-0123456789ab")}}),
              "session_expired");
}

TEST_F(SendCommands, AFailedAttachmentMoveReleasesTheOperationsFolders) {
    const std::string a = stage("a.txt", "A");
    json request = reply();
    // The good file comes first, so the failure appears only after it has had its turn. It must
    // then be back in staging, with no folder left for the operation.
    request["attachments"] = {a, "11111111-2222-4333-8444-555555555555"}; // the second is not staged
    EXPECT_EQ(engine.code("gmail_send", {{"request", request}}), "attachment_missing");
    EXPECT_FALSE(fs::exists(engine.folder / "outgoing" / kOp));
    EXPECT_TRUE(fs::exists(engine.folder / "outgoing" / "staging" / a));
}

TEST_F(SendCommands, AReplyIsHeldWithItsHeadersAndTakenBack) {
    ASSERT_TRUE(engine.ok("mail_set_send_delay", {{"seconds", 5}}) == 5);
    // The draft is saved under the conversation id "thread:t1" and loaded further down with the
    // thread id "t1"; both name the same draft.
    ASSERT_TRUE(engine.call("save_draft", {{"draft",
                                            {{"account_id", "a1"},
                                             {"conversation_id", "thread:t1"},
                                             {"body", "rascunho"},
                                             {"reply_mode", "reply"},
                                             {"to", json::array()},
                                             {"cc", json::array()},
                                             {"bcc", json::array()},
                                             {"subject", ""},
                                             {"revision", 3},
                                             {"updated_at", "2025-03-10T10:00:00Z"}}}}));
    json request = reply();
    // The bold marks give the message an HTML part, which is stored as a second file beside a.txt.
    request["body"] = "**Tudo** certo.";
    request["attachments"] = {stage("a.txt", "AAA")};
    ASSERT_TRUE(engine.call("gmail_send", {{"request", request}}));
    EXPECT_EQ(column("state"), "queued");
    // The Message-ID is the operation id at the sender's domain, so it is known before anything is
    // sent.
    EXPECT_EQ(column("message_id"), kOp + "@exemplo.com.br");
    EXPECT_EQ(column("in_reply_to"), "pai@exemplo.com.br");
    // The parent's own references come first and the parent's id last, which keeps the whole chain
    // in order.
    EXPECT_EQ(column("references_json"), R"(["avo@exemplo.com.br","pai@exemplo.com.br"])");
    EXPECT_NE(column("hold_until"), "NULL");
    // Queuing removed the draft; the attachment and the HTML part are the send's files.
    EXPECT_EQ(engine.ok("gmail_draft_load", {{"accountId", "a1"}, {"threadId", "t1"}}), nullptr);
    EXPECT_EQ(engine.scalar("SELECT count(*) FROM send_attachments"), "2");

    json restored = engine.ok("gmail_send_undo", {{"operationId", kOp}});
    EXPECT_EQ(restored["threadId"], "t1");
    EXPECT_EQ(restored["body"], "**Tudo** certo.");
    // The request named no sender, and undo reports that as null instead of filling in the
    // account's address.
    EXPECT_EQ(restored["from"], nullptr);
    ASSERT_EQ(restored["attachments"].size(), 1u); // fresh staged copies, without the HTML part
    EXPECT_EQ(restored["attachments"][0]["name"], "a.txt");
    EXPECT_TRUE(fs::exists(engine.folder / "outgoing" / "staging" /
                           restored["attachments"][0]["id"].get<std::string>()));
    EXPECT_FALSE(fs::exists(engine.folder / "outgoing" / kOp));
    // The HTML part has a folder of its own beside the operation's, and undo has to remove both.
    EXPECT_FALSE(fs::exists(engine.folder / "outgoing" / (kOp + "-html")));
    json draft = engine.ok("gmail_draft_load", {{"accountId", "a1"}, {"threadId", "t1"}});
    EXPECT_EQ(draft["body"], "**Tudo** certo.");
    // The draft saved at revision 3 was removed on queuing, so the restored one starts again at 1.
    EXPECT_EQ(draft["revision"], 1);
    // Once taken back there is nothing left to undo, which gives a different answer from a send
    // that has already left.
    EXPECT_EQ(engine.code("gmail_send_undo", {{"operationId", kOp}}), "message_moved");
}

TEST_F(SendCommands, SendAtHoldsUntilTheSameInstantInUtc) {
    using namespace std::chrono;
    // Cut to whole seconds, so the expected text can be worked out exactly.
    const auto later = floor<seconds>(system_clock::now()) + hours(30);
    const auto unix_seconds = duration_cast<seconds>(later.time_since_epoch()).count();
    // The same instant written two hours east of UTC.
    const std::string utc = clock::iso_text(static_cast<std::uint64_t>(unix_seconds));
    // Adding 7200 seconds moves the clock time two hours on; labelled +02:00 below, it names the
    // same instant again.
    const std::string east = clock::iso_text(static_cast<std::uint64_t>(unix_seconds + 7200));
    json request = reply();
    // The first 19 characters are the date and time down to the second, without the zone suffix
    // that is replaced here.
    request["sendAt"] = east.substr(0, 19) + ".5+02:00";
    ASSERT_TRUE(engine.call("gmail_send", {{"request", request}}));
    // The half second is rounded up, hence the added 1, so the message cannot leave before the
    // time asked for.
    EXPECT_EQ(column("hold_until"), clock::iso_text(static_cast<std::uint64_t>(unix_seconds + 1))) << utc;

    const auto now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    const std::string op2 = "1f8e7d6c-5b4a-4321-8765-0123456789ab";
    json edge = reply(op2);
    // 31,622,400 seconds are 366 days, the furthest a send may be scheduled.
    edge["sendAt"] = clock::iso_text(static_cast<std::uint64_t>(now + 31'622'400));
    ASSERT_TRUE(engine.call("gmail_send", {{"request", edge}}));
    edge["operationId"] = "2f8e7d6c-5b4a-4321-8765-0123456789ab";
    // Two seconds over the limit and not one, because the clock may tick between reading now and
    // the check; one second later the time is still too far ahead.
    edge["sendAt"] = clock::iso_text(static_cast<std::uint64_t>(now + 31'622'402));
    EXPECT_EQ(engine.code("gmail_send", {{"request", edge}}), "invalid_time");
}

TEST_F(SendCommands, ANewMessageOpensItsConversation) {
    json request = fresh();
    // A recipient in cc alone is enough; the to list may be empty.
    request["to"] = json::array();
    request["cc"] = {"carla@exemplo.com.br"};
    json thread = engine.ok("gmail_send_new", {{"request", request}});
    // The thread id is "new:" followed by the operation id without its hyphens, so it is known
    // before the server has a thread for it.
    EXPECT_EQ(thread, "new:0f8e7d6c5b4a432187650123456789ab");
    // The title stays empty even though the subject is "Novo".
    EXPECT_EQ(engine.scalar(
                  "SELECT title FROM conversations WHERE id = 'thread:new:0f8e7d6c5b4a432187650123456789ab'"),
              "");
    EXPECT_EQ(column("message_id"), kOp + "@exemplo.com.br");
    EXPECT_EQ(column("in_reply_to"), "NULL");

    json restored = engine.ok("gmail_send_undo", {{"operationId", kOp}});
    EXPECT_EQ(restored["threadId"], "new:0f8e7d6c5b4a432187650123456789ab");
    // The conversation existed only for this send, so undo removes it, although the answer above
    // still gives its id.
    EXPECT_EQ(engine.scalar("SELECT count(*) FROM conversations WHERE id LIKE 'thread:new:%'"), "0");
}

TEST_F(SendCommands, WithoutADelayTheSendLeavesAtOnceAndCannotBeTakenBack) {
    ASSERT_TRUE(engine.ok("mail_set_send_delay", {{"seconds", 0}}) == 0);
    ASSERT_TRUE(engine.call("gmail_send", {{"request", reply()}}));
    // No delay means no hold time at all, and without a hold there is no period in which undo is
    // allowed.
    EXPECT_EQ(column("hold_until"), "NULL");
    EXPECT_EQ(engine.code("gmail_send_undo", {{"operationId", kOp}}), "too_late");
}

TEST_F(SendCommands, WhatEachStateAllows) {
    ASSERT_TRUE(engine.call("gmail_send", {{"request", reply()}}));
    struct Case {
        // The checked value is pasted into the SQL unquoted, so NULL means a real NULL. An empty
        // retry means the retry must succeed; an empty discard or verify means that command is not
        // tried.
        std::string state, checked;
        std::string discard, retry, verify;
    };
    const std::vector<Case> cases = {
        {"pending", "NULL", "verify_before_send", "verify_before_send", "absent"},
        {"sent", "NULL", "verify_before_send", "verify_before_send", "found"},
        {"failed", "NULL", "", "", "absent"},
        {"uncertain", "NULL", "verify_before_send", "verify_before_send", ""},
    };
    for (const auto& c : cases) {
        // The state is written straight into the table, so each row starts from a known state
        // whatever the retry before it changed.
        engine.sql("UPDATE send_operations SET state = '" + c.state + "', checked_at = " + c.checked);
        // Retry comes before verify, so for a failed send verify answers for the operation after
        // it was queued again.
        if (c.retry.empty()) {
            EXPECT_TRUE(engine.call("gmail_send_retry", {{"operationId", kOp}})) << c.state;
        } else {
            EXPECT_EQ(engine.code("gmail_send_retry", {{"operationId", kOp}}), c.retry) << c.state;
        }
        if (!c.verify.empty()) {
            EXPECT_EQ(engine.ok("gmail_send_verify", {{"operationId", kOp}}), c.verify) << c.state;
        }
        if (!c.discard.empty()) {
            EXPECT_EQ(engine.code("gmail_send_discard", {{"operationId", kOp}}), c.discard) << c.state;
        }
        // None of these states is a held send, so undo is refused in each of them.
        EXPECT_EQ(engine.code("gmail_send_undo", {{"operationId", kOp}}), "too_late") << c.state;
    }
    EXPECT_EQ(engine.code("gmail_send_verify", {{"operationId", "nada"}}), "message_moved");
}

TEST_F(SendCommands, DraftSaveAndLoad) {
    json draft = {{"accountId", "a1"},    {"threadId", "t1"},    {"body", "Oi"},
                  {"mode", "reply"},      {"to", json::array()}, {"cc", json::array()},
                  {"bcc", json::array()}, {"subject", ""},       {"revision", 2}};
    ASSERT_TRUE(engine.call("gmail_draft_save", {{"draft", draft}}));
    // The loaded draft equals the saved one field for field, revision included.
    EXPECT_EQ(engine.ok("gmail_draft_load", {{"accountId", "a1"}, {"threadId", "t1"}}), draft);
    json lower = draft;
    lower["body"] = "antigo";
    // A save with a lower revision is accepted without an error but changes nothing: revision 2
    // stays, so a late save cannot overwrite newer text.
    lower["revision"] = 1;
    ASSERT_TRUE(engine.call("gmail_draft_save", {{"draft", lower}}));
    EXPECT_EQ(engine.ok("gmail_draft_load", {{"accountId", "a1"}, {"threadId", "t1"}})["body"], "Oi");
    json spaced = draft;
    spaced["body"] = "  ";
    // A single space in the subject still counts as content, so the draft is kept although its
    // body is blank.
    spaced["subject"] = " ";
    spaced["revision"] = 3;
    ASSERT_TRUE(engine.call("gmail_draft_save", {{"draft", spaced}}));
    EXPECT_EQ(engine.ok("gmail_draft_load", {{"accountId", "a1"}, {"threadId", "t1"}})["subject"], " ");
    // Now the subject is truly empty and the body only spaces, so saving removes the draft and
    // loading gives null.
    spaced["subject"] = "";
    spaced["revision"] = 4;
    ASSERT_TRUE(engine.call("gmail_draft_save", {{"draft", spaced}}));
    EXPECT_EQ(engine.ok("gmail_draft_load", {{"accountId", "a1"}, {"threadId", "t1"}}), nullptr);
    // Drafts are saved for replies only here; forward is not an accepted mode.
    draft["mode"] = "forward";
    EXPECT_EQ(engine.code("gmail_draft_save", {{"draft", draft}}), "invalid_recipient");
    EXPECT_EQ(engine.code("gmail_draft_load", {{"accountId", "x"}, {"threadId", "t1"}}), "not_connected");
}

TEST_F(SendCommands, StagingCommands) {
    json staged =
        engine.ok("mail_attachment_stage",
                  {{"name", "a.pdf"}, {"mime", "application/pdf"}, {"data", net::encode_base64("%PDF")}});
    EXPECT_EQ(staged["name"], "a.pdf");
    // The size counts the decoded bytes, 4 for "%PDF", and not the 8 characters of its base64
    // text.
    EXPECT_EQ(staged["size"], 4);
    // The type is harmless and the data is valid base64, so the name alone causes the refusal.
    EXPECT_EQ(engine.code("mail_attachment_stage", {{"name", "x.exe"}, {"mime", "a/b"}, {"data", "QQ=="}}),
              "attachment_blocked");
    // An id that names no staged file gets the same null answer as a real removal, and the
    // database file has to remain.
    EXPECT_EQ(engine.ok("mail_attachment_unstage", {{"id", "../corvella.sqlite3"}}), nullptr);
    EXPECT_TRUE(fs::exists(engine.folder / "corvella.sqlite3"));
    EXPECT_EQ(engine.ok("mail_attachment_unstage", {{"id", staged["id"]}}), nullptr);
    EXPECT_FALSE(fs::exists(engine.folder / "outgoing" / "staging" / staged["id"].get<std::string>()));
}

} // namespace
} // namespace corvella::outbox::send_commands_test
