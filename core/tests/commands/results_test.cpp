/*
 * Checks the exact JSON text that write_result gives for command answers, from bare scalars to
 * drafts, outbox records, settings, tasks, subscriptions and mailbox replies. The cases build a
 * value by hand and compare it with literal text, so key spelling, key order and the choice
 * between null and an empty list are all pinned. The fully filled task is searched for fragments
 * instead of being compared whole. The tests share no state and need no order. Renaming,
 * reordering or adding a member of a record calls for the matching edit here.
 */
#include "commands/result.h"
#include "domain/identity.h"
#include "domain/outbox.h"
#include "domain/rule.h"
#include "domain/subscription.h"
#include "domain/task.h"
#include "wire/replies.h"

#include <gtest/gtest.h>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::commands::results_cases {
namespace {

using namespace domain;

// The result holds either text or an EngineError. Comparing it with a string or with
// std::unexpected therefore checks which side it holds as well as the content.
TEST(WriteResult, ScalarsAndFailures) {
    // Success without a value still has to be valid JSON, so it is written as null and not as
    // empty text.
    EXPECT_EQ(write_result(Outcome<void>()), "null");
    EXPECT_EQ(write_result(true), "true");
    EXPECT_EQ(write_result(std::uint64_t{10}), "10");
    EXPECT_EQ(write_result(std::string("line\n\ttab \"q\" \x01 é/")),
              "\"line\\n\\ttab \\\"q\\\" \\u0001 é/\"");
    EXPECT_EQ(write_result(std::vector<std::string>{}), "[]");
    // A failed outcome produces no JSON at all: its code moves into EngineError::command on the
    // error side.
    EXPECT_EQ(write_result(Outcome<std::string>(std::unexpected("not_connected"))),
              std::unexpected(EngineError::command("not_connected")));
    // Codes pass unchanged, a storage error's text included.
    EXPECT_EQ(write_result(Outcome<void>(std::unexpected("erro SQLite: disk I/O error"))),
              std::unexpected(EngineError::command("erro SQLite: disk I/O error")));
    EXPECT_EQ(write_result(Outcome<void>(std::unexpected(""))), std::unexpected(EngineError::command("")));
    // Two layers meet here: the outcome succeeded, but the optional inside it is empty. That is an
    // answer of null, not an error.
    EXPECT_EQ(write_result(Outcome<std::optional<outbox::Draft>>(std::nullopt)), "null");
    EXPECT_EQ(write_result(Outcome<std::optional<MailRich>>(std::nullopt)), "null");
}

TEST(WriteResult, DraftsKeepTheirOwnKeyStyles) {
    // The initialiser is positional, so swapping neighbours of the same type, such as the to and
    // cc lists, still compiles. Only the expected text ties each value to its key.
    outbox::Draft draft{"acc", "thread:1", "Oi",    "replyAll", {"a@b.c"},
                        {},    {},         "Re: x", 3,          "2025-01-31T09:05:00Z"};
    // Draft writes snake_case keys such as conversation_id and reply_mode, while DraftInput below
    // writes camelCase and calls the same notions threadId and mode. Making the two uniform would
    // break this test.
    EXPECT_EQ(
        write_result(std::optional(draft)),
        R"({"account_id":"acc","conversation_id":"thread:1","body":"Oi","reply_mode":"replyAll",)"
        R"("to":["a@b.c"],"cc":[],"bcc":[],"subject":"Re: x","revision":3,"updated_at":"2025-01-31T09:05:00Z"})");
    // The revision is the largest 64-bit unsigned value. It must be written from the integer: a
    // detour through double would round it up to 18446744073709551616.
    outbox::DraftInput input{"acc", "1", "Oi", "reply", {}, {"c@d.e"}, {}, "", 18446744073709551615ull};
    EXPECT_EQ(write_result(input),
              R"({"accountId":"acc","threadId":"1","body":"Oi","mode":"reply","to":[],)"
              R"("cc":["c@d.e"],"bcc":[],"subject":"","revision":18446744073709551615})");
}

TEST(WriteResult, OutboxRecords) {
    // The two kinds of absence differ: empty lists are written as [], while the trailing
    // std::nullopt becomes "from":null. Neither key is dropped.
    outbox::ReturnedSend returned{"acc", "1", "reply", {"a@b.c"}, {}, {}, "S", "B", {}, std::nullopt};
    EXPECT_EQ(write_result(returned),
              R"({"accountId":"acc","threadId":"1","mode":"reply","to":["a@b.c"],"cc":[],)"
              R"("bcc":[],"subject":"S","body":"B","attachments":[],"from":null})");
    outbox::PreparedMail prepared{"p1", "acc", {}, {}, "S", "B", {{"f1", "", "text/plain", 0}}};
    EXPECT_EQ(write_result(prepared),
              R"({"id":"p1","accountId":"acc","to":[],"cc":[],"subject":"S","body":"B",)"
              R"("attachments":[{"id":"f1","name":"","mime":"text/plain","size":0}]})");
    EXPECT_EQ(write_result(outbox::RemoteDraftsReply{}), R"({"drafts":[],"failed":[]})");
    // Drafts and failures travel in one successful answer, so an entry in failed does not turn the
    // result into an error. The doubled braces are the list and then its single record.
    outbox::RemoteDraftsReply drafts{
        {{"acc", "m1", "t1", true, "S", {"a@b.c"}, {}, "B", "2025-01-01T00:00:00Z"}}, {"conta x: falhou"}};
    EXPECT_EQ(
        write_result(drafts),
        R"({"drafts":[{"accountId":"acc","messageId":"m1","threadId":"t1","reply":true,"subject":"S",)"
        R"("to":["a@b.c"],"cc":[],"body":"B","at":"2025-01-01T00:00:00Z"}],"failed":["conta x: falhou"]})");
    // Files kept and files skipped are reported side by side: kept ones as full records, skipped
    // ones by name alone.
    outbox::ForwardFiles forward{{{"s1", "a.pdf", "application/pdf", 1024}}, {"run.exe"}};
    EXPECT_EQ(write_result(forward), R"({"attachments":[{"id":"s1","name":"a.pdf","mime":"application/pdf",)"
                                     R"("size":1024}],"skipped":["run.exe"]})");
}

TEST(WriteResult, IdentityAndSettingsRecords) {
    std::vector<identity::MailAlias> aliases{{"acc", "me@x.y", "Me", "", ""}};
    EXPECT_EQ(write_result(aliases),
              R"([{"accountId":"acc","address":"me@x.y","name":"Me","replyTo":"","signature":""}])");
    EXPECT_EQ(write_result(std::vector<identity::ReplyTemplate>{{"t", "N", "B"}}),
              R"([{"id":"t","name":"N","body":"B"}])");
    EXPECT_EQ(write_result(std::vector<identity::Signature>{{"acc", "--", true}}),
              R"([{"accountId":"acc","text":"--","inReplies":true}])");
    EXPECT_EQ(write_result(std::vector<identity::ContactView>{{"Ana", "ana@x.y"}}),
              R"([{"name":"Ana","address":"ana@x.y"}])");
    // Both values come from the struct's own defaults, so this line also pins copy as off and
    // archive as on.
    EXPECT_EQ(write_result(identity::SignInPrefs{}), R"({"copy":false,"archive":true})");
    // The raw string needs the delimiter j because the provider text ends in a parenthesis
    // followed by a quote, which would close a plain R"(...)" literal early.
    EXPECT_EQ(write_result(identity::AiStatus{false, "Pelk (Lintwell)", 0, 0}),
              R"j({"configured":false,"provider":"Pelk (Lintwell)","messages30Days":0,"chars30Days":0})j");
    // Only four members are set. The others show the defaults of RuleView, among them a null
    // accountId and enabled being true.
    rule::RuleView rule;
    rule.id = "r1";
    rule.name = "N";
    rule.action = "folder";
    rule.target = "Contas";
    EXPECT_EQ(
        write_result(std::vector{rule}),
        R"([{"id":"r1","name":"N","accountId":null,"fromContains":"","subjectContains":"","bodyContains":"",)"
        R"("hasAttachment":false,"onlyLists":false,"action":"folder","target":"Contas","enabled":true}])");
}

TEST(WriteResult, TaskRecords) {
    // Members left alone show how an unset task is written: optionals as null, runs and events as
    // [], occurrences as 0.
    task::MailTask fresh;
    fresh.id = "t1";
    fresh.title = "T";
    fresh.state = "open";
    fresh.time_zone = "UTC";
    fresh.created_at = fresh.updated_at = "2025-01-01T00:00:00Z";
    EXPECT_EQ(
        write_result(std::vector{fresh}),
        R"([{"id":"t1","title":"T","notes":"","state":"open","dueDate":null,"dueTime":null,"timeZone":"UTC",)"
        R"("remindAt":null,"remindedAt":null,"source":null,"createdAt":"2025-01-01T00:00:00Z",)"
        R"("updatedAt":"2025-01-01T00:00:00Z","completedAt":null,"repeat":null,"occurrences":0,"action":null,)"
        R"("actionAt":null,"preparedId":null,"runs":[],"events":[]}])");

    // Starts as a copy of the task above, so only the members assigned below differ from the text
    // already checked in full.
    task::MailTask full = fresh;
    full.source = task::TaskSource{std::nullopt, "th", "m", "Src", "ex", std::nullopt};
    // In order: frequency, interval, weekdays, then the three optional limits monthDay, until and
    // count, which are written as null here.
    full.repeat = task::Repeat{"weekly", 1, {1, 3}, std::nullopt, std::nullopt, std::nullopt};
    // The default OnReply brings its own defaults into the text: mode newMessage,
    // includeAttachments true and the other switches false.
    full.action = task::TaskAction{"acc", {"a@b.c"}, {}, "S", "B", "pt-BR", task::OnReply{}};
    full.runs = {{"2025-01-02", std::nullopt, "sent", std::nullopt, "2025-01-02T08:00:00Z", std::nullopt,
                  std::nullopt, std::nullopt, std::nullopt}};
    full.events = {{"2025-01-01T00:00:00Z", "created", std::nullopt}};
    auto text = write_result(std::vector{full});
    // The searches below dereference the result, which is undefined when it holds an error, so the
    // test has to stop here in that case.
    ASSERT_TRUE(text);
    EXPECT_NE(
        text->find(
            R"("source":{"accountId":null,"threadId":"th","messageId":"m","title":"Src","excerpt":"ex","at":null})"),
        std::string::npos);
    EXPECT_NE(
        text->find(
            R"("repeat":{"frequency":"weekly","interval":1,"weekdays":[1,3],"monthDay":null,"until":null,"count":null})"),
        std::string::npos);
    EXPECT_NE(
        text->find(
            R"("action":{"accountId":"acc","to":["a@b.c"],"cc":[],"subject":"S","body":"B","locale":"pt-BR",)"
            R"("onReply":{"mode":"newMessage","to":[],"cc":[],"subject":"","body":"","onlyWithAttachment":false,)"
            R"("onlyWithPdf":false,"includeAttachments":true,"autoSend":false}})"),
        std::string::npos);
    // The fragment runs to the closing brace of the task, so it also proves that events follows
    // runs directly and is the last key.
    EXPECT_NE(
        text->find(
            R"("runs":[{"dueDate":"2025-01-02","operationId":null,"state":"sent","detail":null,)"
            R"("createdAt":"2025-01-02T08:00:00Z","replyState":null,"replyDetail":null,"preparedId":null,)"
            R"("forwardState":null}],"events":[{"at":"2025-01-01T00:00:00Z","kind":"created","detail":null}]})"),
        std::string::npos);
    EXPECT_EQ(write_result(std::vector<task::MailTask>{}), "[]");
}

TEST(WriteResult, SubscriptionsAndMailboxRecords) {
    subscription::Subscription sub;
    sub.account_id = "acc";
    sub.key = "from:news@x.y";
    sub.sender = "News";
    sub.sender_address = "news@x.y";
    // total is set and the 30-day count is not, and the text shows 4 and 0: the writer copies both
    // and derives neither from the other.
    sub.total = 4;
    sub.last_at = "2025-01-01T00:00:00Z";
    sub.threads = {{"t1", "Edição 1", "2025-01-01T00:00:00Z"}};
    EXPECT_EQ(
        write_result(std::vector{sub}),
        R"([{"accountId":"acc","key":"from:news@x.y","listId":null,"listName":null,"sender":"News",)"
        R"("senderAddress":"news@x.y","total":4,"last30Days":0,"lastAt":"2025-01-01T00:00:00Z",)"
        R"("threads":[{"threadId":"t1","subject":"Edição 1","at":"2025-01-01T00:00:00Z"}],"oneClick":false,)"
        R"("mailto":false,"page":null,"organized":false,"notNewsletter":false,"unsubscribeState":null,)"
        R"("unsubscribeMethod":null,"unsubscribeAt":null,"unsubscribeDetail":null}])");

    EXPECT_EQ(
        write_result(std::vector<SearchHit>{{"acc", "t", "m", "2025", "", "Ana", "\x02oi\x03 …", true}}),
        "[{\"accountId\":\"acc\",\"threadId\":\"t\",\"messageId\":\"m\",\"at\":\"2025\",\"subject\":\"\","
        "\"sender\":\"Ana\",\"snippet\":\"\\u0002oi\\u0003 …\",\"inInbox\":true}]");
    // A filled optional is written as the bare record, with no wrapper to mark it as optional.
    EXPECT_EQ(write_result(std::optional(MailRich{"<p>x</p>", {"pixel.example"}, 2})),
              R"({"html":"<p>x</p>","trackers":["pixel.example"],"cleanedLinks":2})");
    EXPECT_EQ(write_result(std::vector<FolderHint>{{"INBOX/Contas", "Contas"}}),
              R"([{"target":"INBOX/Contas","title":"Contas"}])");
    EXPECT_EQ(write_result(FolderReply{"trash", {}, {"conta: falhou"}}),
              R"({"role":"trash","messages":[],"failed":["conta: falhou"]})");
    EXPECT_EQ(write_result(ServerSearchReply{}), R"({"messages":[],"failed":[]})");
}

} // namespace
} // namespace corvella::commands::results_cases
