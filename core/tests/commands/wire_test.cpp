/*
 * Checks the JSON text of mail messages, of the status snapshot and of the replies that embed a
 * snapshot. fixture_message and fixture_message_text are two halves of one pair: the first test
 * compares them directly, and the filled snapshot reuses both, so a change to one needs the same
 * change in the other. Further tests cover default values, the repair of invalid UTF-8 and the
 * wrapper replies. Some go through json::to_text, which gives text directly, others through
 * commands::write_result, whose result can also hold an error.
 */
#include "commands/result.h"
#include "wire/replies.h"
#include "wire/snapshot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::wire::snapshot::wire_cases {
namespace {

// Fills most parts of a message but leaves some members alone, such as cc, quoted, lookalike,
// flagged and category. The expected text thus shows set and default values side by side.
MailView fixture_message() {
    MailView m;
    m.id = "4711";
    m.account_id = "acc-1";
    m.thread_id = "18c";
    m.subject = "Fatura de março";
    m.sender = "Loja \"Boa\"";
    m.sender_address = "contas@loja.example";
    m.to = {{"Ana", "ana@x.example"}};
    m.reply_to = {{"", "sac@loja.example"}};
    m.at = "2025-03-01T12:00:00Z";
    m.body = "Olá\nveja";
    // The first segment has no link and the second has one. In the expected text the first has no
    // href key at all, unlike other absent values of a message, which are written as null.
    m.segments = {{"Olá\n", std::nullopt}, {"veja", "https://loja.example/f"}};
    m.signature = "--\nLoja";
    m.layout = "designed";
    m.attachments = {{"2", "fatura.pdf", "application/pdf", 52311, false, true}};
    m.list_key = "from:contas@loja.example";
    m.sign_in = SignIn{"123456", false};
    // Positional: level, kind, the three optionals used, limit and percent, then date and amount.
    m.alert =
        Alert{"urgent", "invoiceDue", std::nullopt, std::nullopt, std::nullopt, "2025-03-10", "R$ 10,00"};
    m.unread = true;
    m.sender_auth = "verified";
    domain::invite::Invite invite;
    invite.method = "REQUEST";
    invite.uid = "ev-1";
    invite.sequence = 2;
    invite.summary = "Reunião";
    invite.start = "2025-03-02T13:00:00Z";
    invite.organizer = domain::invite::Person{"Bia", "bia@x.example"};
    invite.attendees = {{"Ana", "ana@x.example", "NEEDS-ACTION"}};
    // Only dtstart is set, so the nested lines object is still written with its other three keys
    // as null.
    invite.lines.dtstart = "DTSTART:20250302T130000Z";
    m.invite = invite;
    // The middle member is the time. A deadline can have a date without one, and then the key
    // stays with null.
    m.deadline = Deadline{"2025-03-10", std::nullopt, "vence em 10/03"};
    m.bill_source = "pdf";
    // 0.75 is exact in binary, so its decimal form is short and the text comparison cannot trip
    // over rounding. The same holds for 0.5 in the snapshot test.
    m.ai_awaits = 0.75;
    m.ai_folder = FolderHint{"Contas", "Contas"};
    return m;
}

// These are raw strings: \n here is a backslash and an n, the JSON escape for the real newline in
// the fixture. Adjacent literals join without a separator, so each comma between keys must stand
// inside one of them. The text has no surrounding array or trailing comma, which lets the snapshot
// test paste it between its own brackets.
const std::string fixture_message_text =
    R"({"id":"4711","accountId":"acc-1","threadId":"18c","subject":"Fatura de março","sender":"Loja \"Boa\"",)"
    R"("senderAddress":"contas@loja.example","authorSelf":false,"to":[{"name":"Ana","address":"ana@x.example"}],)"
    R"("cc":[],"replyTo":[{"name":"","address":"sac@loja.example"}],"at":"2025-03-01T12:00:00Z",)"
    R"("body":"Olá\nveja","segments":[{"text":"Olá\n"},{"text":"veja","href":"https://loja.example/f"}],)"
    R"("quoted":null,"signature":"--\nLoja","layout":"designed","truncated":false,)"
    R"("attachments":[{"section":"2","name":"fatura.pdf","mime":"application/pdf","size":52311,"inline":false,)"
    R"("openable":true}],"lookalike":null,"listKey":"from:contas@loja.example",)"
    R"("signIn":{"code":"123456","copied":false},"alert":{"level":"urgent","kind":"invoiceDue","used":null,)"
    R"("limit":null,"percent":null,"date":"2025-03-10","amount":"R$ 10,00"},"unread":true,"flagged":false,)"
    R"("senderAuth":"verified","invite":{"method":"REQUEST","uid":"ev-1","sequence":2,"summary":"Reunião",)"
    R"("start":"2025-03-02T13:00:00Z","end":null,"allDay":false,"timeZone":null,"location":null,)"
    R"("description":null,"conference":null,"organizer":{"name":"Bia","address":"bia@x.example"},)"
    R"("attendees":[{"name":"Ana","address":"ana@x.example","status":"NEEDS-ACTION"}],"recurring":false,)"
    R"("lines":{"dtstart":"DTSTART:20250302T130000Z","dtend":null,"organizer":null,"recurrenceId":null}},)"
    R"("category":null,"deadline":{"date":"2025-03-10","time":null,"excerpt":"vence em 10/03"},)"
    R"("billSource":"pdf","billPdfCandidate":false,"aiAwaits":0.75,"aiAwaitsEvidence":null,)"
    R"("aiFolder":{"target":"Contas","title":"Contas"}})";

TEST(MessageRecordWire, WritesEveryKeyInOrder) {
    EXPECT_EQ(json::to_text(fixture_message()), fixture_message_text);
}

// A default message pins which members start as null, as an empty list or as false. It is wrapped
// in a vector because a list of messages is written as a bare array, without an enclosing object.
TEST(MessageRecordWire, AbsentValuesAreNullAndTheThreadAnswerIsAnArray) {
    MailView bare;
    // JSON has no spelling for NaN, so writing it as a number would make the whole answer
    // unreadable to a parser.
    bare.ai_awaits = std::numeric_limits<double>::quiet_NaN(); // not finite: null
    auto text = json::to_text(std::vector{bare});
    EXPECT_EQ(
        text,
        R"([{"id":"","accountId":"","threadId":"","subject":"","sender":"","senderAddress":"",)"
        R"("authorSelf":false,"to":[],"cc":[],"replyTo":[],"at":"","body":"","segments":[],"quoted":null,)"
        R"("signature":null,"layout":null,"truncated":false,"attachments":[],"lookalike":null,)"
        R"("listKey":null,"signIn":null,"alert":null,"unread":false,"flagged":false,"senderAuth":null,)"
        R"("invite":null,"category":null,"deadline":null,"billSource":null,"billPdfCandidate":false,)"
        R"("aiAwaits":null,"aiAwaitsEvidence":null,"aiFolder":null}])");
    EXPECT_EQ(json::to_text(std::vector<MailView>{}), "[]");
}

// A stored text with bytes that are not UTF-8 must not cost the whole answer: the bytes are
// replaced and everything else is written as it stands.
TEST(MessageRecordWire, RepairsTextsThatAreNotUtf8) {
    MailView damaged;
    // The two bytes are ç and ã in Latin-1. In UTF-8 each would start a longer sequence that never
    // follows, so each is replaced on its own and two replacement characters are expected.
    damaged.subject = "Promo\xe7\xe3o";
    // Damage is placed in a nested list as well, in the text and in the link, to show that the
    // repair reaches beyond top-level members.
    damaged.segments = {{"ol\xe1", "https://x.example/\xff"}};
    StatusSnapshot s;
    s.messages = {damaged};
    // Goes through write_result and not json::to_text, so the test also proves that damaged text
    // gives an answer and not an error.
    auto answer = commands::write_result(s);
    ASSERT_TRUE(answer);
    // ef bf bd is U+FFFD in UTF-8. Ordinary literals are used because hex escapes are not
    // interpreted in raw strings.
    EXPECT_NE(answer->find("\"subject\":\"Promo\xef\xbf\xbd\xef\xbf\xbdo\""), std::string::npos);
    EXPECT_NE(answer->find(
                  "\"segments\":[{\"text\":\"ol\xef\xbf\xbd\",\"href\":\"https://x.example/\xef\xbf\xbd\"}]"),
              std::string::npos);
    // The searches look at two places only. Parsing covers the whole text, since the parser
    // rejects invalid UTF-8 as well as broken syntax.
    EXPECT_TRUE(nlohmann::json::accept(*answer));
}

// Even with nothing to report, the keys stay: lists as [], single values such as phase, account
// and report as null. A reader can thus look up a key without first testing for it.
TEST(SnapshotWire, EmptySnapshotHoldsAllKeys) {
    EXPECT_EQ(
        json::to_text(StatusSnapshot{}),
        R"({"configured":false,"outlookConfigured":false,"phase":null,"accounts":[],"selectedAccountId":null,)"
        R"("account":null,"messages":[],"outbox":[],"turns":[],"subscriptions":[],"archived":[],)"
        R"("failedActions":[],"muted":[],"paidBills":[],"inviteAnswers":[],"snoozes":[],"followups":[],)"
        R"("tags":[],"conversationTags":[],"ai":[],"coverage":[],"sync":[],"report":null})");
}

TEST(SnapshotWire, WritesAFilledSnapshotByteForByte) {
    // This account has server settings and the next one passes std::nullopt, so both the nested
    // object and "server":null are covered.
    AccountView imap{"acc-1",
                     "imap",
                     "Trabalho",
                     "ana@x.example",
                     "blue",
                     "connected",
                     ServerView{"imap.x.example", 993, "smtp.x.example", 587, "starttls", "ana"}};
    AccountView gmail{"acc-2", "gmail", "Pessoal", "ana@gmail.example", "green", "reconnect", std::nullopt};
    StatusSnapshot s;
    s.configured = true;
    s.phase = "refreshing";
    s.accounts = {imap, gmail};
    s.selected_account_id = "acc-1";
    // The selected account is written out in full a second time, next to its id and its entry in
    // accounts. That is why imap_text appears twice in the expected text.
    s.account = imap;
    s.messages = {fixture_message()};
    // Positional over sixteen members. The empty braces after the to list are cc. The optionals
    // left empty are error, sentAt and holdUntil, and they are written as null.
    s.outbox = {{"op-1",
                 "acc-1",
                 "18c",
                 "Oi",
                 {"b@x.example"},
                 {},
                 {"c@x.example"},
                 "Re: Oi",
                 "queued",
                 std::nullopt,
                 false,
                 "2025-03-01T12:05:00Z",
                 std::nullopt,
                 {{"a.txt", 3}},
                 false,
                 std::nullopt}};
    s.turns = {{"acc-1", "18c", "mine", "4711"}};
    s.subscriptions = {{"acc-1", "list:news.x", true, false}};
    s.archived = {{"acc-1", "19d", "4712", "archive"}};
    s.failed_actions = {{"act-1", "acc-1", "19d", "move", "Contas", "Oi", std::nullopt}};
    s.muted = {{"muted", "acc-1", "20e"}};
    s.paid_bills = {{"acc-1", "4711", "2025-03-02T00:00:00Z"}};
    s.invite_answers = {{"acc-1", "ev-1", "accept"}};
    s.snoozes = {{"acc-1", "21f", "4713", "2025-03-03T09:00:00Z"}};
    s.followups = {{"acc-1", "4714", "22a", "2025-03-01T10:00:00Z", "2025-03-04T10:00:00Z", "Proposta"}};
    s.tags = {{"tag-1", "Casa"}};
    s.conversation_tags = {{"tag-1", "acc-1", "18c"}};
    s.ai = {{"acc-1", "4711", 0.5, std::nullopt, "responda até sexta"}};
    // The trailing {} is the default olderInbox. It is a plain value and not an optional, so it
    // appears as an object full of zeros, while the missing inboxSince of the second account
    // becomes null.
    s.coverage = {{"acc-1", 120, 40, "2024-12-01T00:00:00Z", {}}, {"acc-2", 0, 0, std::nullopt, {}}};
    s.sync = {{"acc-1", "live", "2025-03-01T12:06:00Z", std::nullopt}};
    // Five flags in a row: idleObserved, received, refreshed, reconnected, receivedAfterReconnect.
    // The first two are true, so swapping one of them with a later one changes the text, but a
    // swap within either group would go unnoticed.
    s.report = Report{"proof-1", "sent", true, true, false, false, false};

    // connection_state is in snake_case among camelCase keys, and the expected text keeps it that
    // way.
    const std::string imap_text =
        R"({"id":"acc-1","provider":"imap","name":"Trabalho","address":"ana@x.example","color":"blue",)"
        R"("connection_state":"connected","server":{"imapHost":"imap.x.example","imapPort":993,)"
        R"("smtpHost":"smtp.x.example","smtpPort":587,"smtpSecurity":"starttls","username":"ana"}})";
    // The pasted pieces carry no commas of their own, so the literal after each one starts with
    // the comma or bracket that follows it.
    const std::string expected =
        R"({"configured":true,"outlookConfigured":false,"phase":"refreshing","accounts":[)" + imap_text +
        R"(,{"id":"acc-2","provider":"gmail","name":"Pessoal","address":"ana@gmail.example","color":"green",)"
        R"("connection_state":"reconnect","server":null}],"selectedAccountId":"acc-1","account":)" +
        imap_text + R"(,"messages":[)" + fixture_message_text +
        R"(],"outbox":[{"id":"op-1","accountId":"acc-1","threadId":"18c","body":"Oi","to":["b@x.example"],"cc":[],)"
        R"("bcc":["c@x.example"],"subject":"Re: Oi","state":"queued","error":null,"checked":false,)"
        R"("createdAt":"2025-03-01T12:05:00Z","sentAt":null,"attachments":[{"name":"a.txt","size":3}],)"
        R"("held":false,"holdUntil":null}],)"
        R"("turns":[{"accountId":"acc-1","threadId":"18c","turn":"mine","anchor":"4711"}],)"
        R"("subscriptions":[{"accountId":"acc-1","key":"list:news.x","organized":true,"notNewsletter":false}],)"
        R"("archived":[{"accountId":"acc-1","threadId":"19d","anchor":"4712","destination":"archive"}],)"
        R"("failedActions":[{"id":"act-1","accountId":"acc-1","threadId":"19d","kind":"move","target":"Contas",)"
        R"("subject":"Oi","error":null}],"muted":[{"tagId":"muted","accountId":"acc-1","threadId":"20e"}],)"
        R"("paidBills":[{"accountId":"acc-1","messageId":"4711","paidAt":"2025-03-02T00:00:00Z"}],)"
        R"("inviteAnswers":[{"accountId":"acc-1","uid":"ev-1","answer":"accept"}],)"
        R"("snoozes":[{"accountId":"acc-1","threadId":"21f","anchor":"4713","until":"2025-03-03T09:00:00Z"}],)"
        R"("followups":[{"accountId":"acc-1","messageId":"4714","threadId":"22a","sentAt":"2025-03-01T10:00:00Z",)"
        R"("dueAt":"2025-03-04T10:00:00Z","subject":"Proposta"}],"tags":[{"id":"tag-1","name":"Casa"}],)"
        R"("conversationTags":[{"tagId":"tag-1","accountId":"acc-1","threadId":"18c"}],)"
        R"("ai":[{"accountId":"acc-1","messageId":"4711","needsReply":0.5,"urgent":null,)"
        R"("evidence":"responda até sexta"}],)"
        R"("coverage":[{"accountId":"acc-1","messages":120,"conversations":40,"inboxSince":"2024-12-01T00:00:00Z",)"
        R"("olderInbox":{"conversations":0,"unread":0,"unreadByCategory":{"primary":0,"updates":0,"promotions":0}}},)"
        R"({"accountId":"acc-2","messages":0,"conversations":0,"inboxSince":null,)"
        R"("olderInbox":{"conversations":0,"unread":0,"unreadByCategory":{"primary":0,"updates":0,"promotions":0}}}],)"
        R"("sync":[{"accountId":"acc-1","state":"live","lastSyncedAt":"2025-03-01T12:06:00Z","error":null}],)"
        R"("report":{"operationId":"proof-1","smtp":"sent","idleObserved":true,"received":true,"refreshed":false,)"
        R"("reconnected":false,"receivedAfterReconnect":false}})";
    EXPECT_EQ(json::to_text(s), expected);
}

// The snapshot must appear as a nested object, not as a quoted string. Building the expected text
// from to_text keeps this test valid when the snapshot gains a key.
TEST(SnapshotWire, WrapperAnswersPlaceTheSnapshotInPlace) {
    const std::string empty = json::to_text(StatusSnapshot{});
    // The empty braces are a default snapshot. The key order differs between the replies: here the
    // snapshot comes last, in ClassificationPass it comes first.
    EXPECT_EQ(commands::write_result(commands::MoveReply{std::nullopt, {}}),
              R"({"action":null,"snapshot":)" + empty + "}");
    EXPECT_EQ(commands::write_result(commands::ClassificationPass{{}, 0, true, std::nullopt}),
              R"({"snapshot":)" + empty + R"(,"processed":0,"busy":true,"error":null})");
    // An error noted inside the pass is ordinary data: the call still succeeds, and the 3
    // processed items are reported together with the code.
    EXPECT_EQ(commands::write_result(commands::ClassificationPass{{}, 3, false, "ai_unavailable"}),
              R"({"snapshot":)" + empty + R"(,"processed":3,"busy":false,"error":"ai_unavailable"})");
}

} // namespace
} // namespace corvella::wire::snapshot::wire_cases
