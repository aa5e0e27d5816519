/*
 * Exercises conversation assembly from a decoded JSON snapshot through to the finished, ordered
 * conversation list, together with outbox merging, deadlines and the prepared snapshot. Most tests
 * load the same fixture, alter a copy of its JSON, assemble it at a fixed moment and look
 * conversations up by an id made of account and thread. Nothing is shared between tests except
 * that constant and the helpers, so they can run in any order. Several tests address fixture
 * messages by index or id, so reordering or renaming those entries changes what the tests
 * exercise.
 */
#include "model/mail/ConversationAssembly.h"
#include "model/mail/ConversationListModel.h"
#include "model/mail/PreparedSnapshot.h"
#include "model/session/EngineDates.h"
#include "model/tasks/Deadlines.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;

namespace {

// Passed in explicitly so that no result depends on the wall clock. The dates in the tests are
// placed around it: a snooze until 12:00 on this day has already ended, one until 18:00 has not.
const QDateTime assemblyNow = utc(2025, 3, 5, 13);

// Goes through text and the decoder instead of building a Snapshot by hand, so the decoder's own
// handling of fields is part of what the tests exercise.
Snapshot snapshotOf(const Json& doc) {
    auto decoded = decodeSnapshot(dump(doc));
    // GoogleTest's ASSERT macros return without a value and cannot be used in a function that
    // returns one. The failure is recorded here and the caller goes on with an empty snapshot.
    if (!decoded)
        ADD_FAILURE() << decoded.error().describe().toStdString();
    return decoded.value_or(Snapshot{});
}

// `extra` carries messages that reach the assembly beside the snapshot, such as a fetched reply,
// and `folders` the messages listed for opened folders. Both default to none, and `at` is the
// moment against which snoozes and due times are judged.
std::vector<Conversation> assemble(const Json& doc, const std::vector<MailMessage>& extra = {},
                                   const FolderMessages& folders = {}, const QDateTime& at = assemblyNow) {
    return makeConversations(snapshotOf(doc), extra, folders, at);
}

// The reference points into `list`. When the list is a temporary, as in find(assemble(doc), ...),
// use the result within the same expression or copy it with `auto`; a kept reference would dangle.
// An unknown id throws, which GoogleTest reports as a failure of that test.
const Conversation& find(const std::vector<Conversation>& list, const char* id) {
    for (const auto& c : list)
        if (c.id == QString::fromUtf8(id))
            return c;
    throw std::runtime_error(std::string("no conversation ") + id);
}

// Joins the ids in list order, so one string comparison checks both which conversations are
// present and how they are sorted.
QString ids(const std::vector<Conversation>& list) {
    QStringList out;
    for (const auto& c : list)
        out << c.id;
    return out.join(u',');
}

// A copy of one of the fixture's messages under a new identifier and date.
Json copyOf(const Json& doc, const char* id, const char* newId, const char* at) {
    // The loop variable is a copy on purpose: changing it leaves the fixture document untouched.
    // Everything but the id and the date is kept, so the new message stays in the same account and
    // thread until the caller changes them.
    for (Json m : doc["messages"])
        if (m["id"] == id) {
            m["id"] = newId;
            m["at"] = at;
            return m;
        }
    throw std::runtime_error("no message");
}

TEST(Assembly, GroupsSortsAndConverts) {
    const Json doc = fixture("assembly.json");
    const auto list = assemble(doc);
    // Newest conversation first: t4, whose alert dates from 20 February, comes last, after the
    // newer alert of t5.
    EXPECT_EQ(ids(list), QStringLiteral("acc1:t1,acc1:t2,acc1:t3,acc1:t5,acc1:t4"));

    const Conversation& t1 = find(list, "acc1:t1");
    // Fatal, unlike the checks around it, because the next lines index into the vector and would
    // read past its end if a message were absent.
    ASSERT_EQ(t1.messages.size(), 2u);
    EXPECT_EQ(t1.messages[0].id, QStringLiteral("m1"));
    EXPECT_EQ(t1.threadId, QStringLiteral("t1"));
    EXPECT_EQ(t1.unread, 1);
    EXPECT_TRUE(t1.starred);
    EXPECT_EQ(t1.subject, QStringLiteral("Orçamento"));
    EXPECT_EQ(t1.title, QStringLiteral("Ana Souza"));
    // The account's own address goes last among the participants, after the people the user is
    // writing with.
    EXPECT_EQ(t1.participants.back().address, QStringLiteral("eu@exemplo.com.br"));
    // The first verdict of a message wins; evidence is kept only when the body holds it.
    ASSERT_TRUE(t1.messages[0].ai);
    EXPECT_DOUBLE_EQ(t1.messages[0].ai->needsReply, 0.9);
    EXPECT_FALSE(t1.messages[0].aiEvidence);
    EXPECT_FALSE(t1.messages[1].aiEvidence); // own evidence not in the body
    EXPECT_DOUBLE_EQ(*t1.messages[1].aiAwaits, 0.9);
    // The last message of t1 is the user's own and no mark says otherwise, so the turn belongs to
    // the other side.
    EXPECT_EQ(t1.currentTurn(assemblyNow), Turn::theirs);

    // An author without a name gets this placeholder, so a row never shows a blank sender.
    EXPECT_EQ(find(list, "acc1:t2").messages[0].authorName, QStringLiteral("Remetente sem nome"));
    EXPECT_EQ(find(list, "acc1:t3").category, MailCategory::updates);
    EXPECT_EQ(find(list, "acc1:t1").category, MailCategory::primary);
    EXPECT_EQ(find(list, "acc1:t5").messages[0].aiEvidence, QStringLiteral("vence dia 10"));

    Json noAccounts = doc;
    noAccounts["accounts"] = Json::array();
    // The same messages are also offered through a folder here. Neither road may produce a
    // conversation when the account of a message is unknown.
    EXPECT_TRUE(assemble(noAccounts, {}, {{ConversationFolder{}, snapshotOf(doc).messages}}).empty());
}

// The copy shares its date with m1 and sits at the end of the message pool. Ordering by date must
// therefore be stable: m1 stays before m1b, and the later m2 closes the thread.
TEST(Assembly, EqualDatesKeepPoolOrder) {
    Json doc = fixture("assembly.json");
    doc["messages"].push_back(copyOf(doc, "m1", "m1b", "2025-03-03T10:00:00Z"));
    // `auto` copies the conversation out of the temporary list, which is gone after this
    // statement.
    const auto t1 = find(assemble(doc), "acc1:t1");
    ASSERT_EQ(t1.messages.size(), 3u);
    EXPECT_EQ(t1.messages[0].id, QStringLiteral("m1"));
    EXPECT_EQ(t1.messages[1].id, QStringLiteral("m1b"));
}

// A thread is its account and its identifier: the same identifier in two accounts is two
// conversations, whether a thread's messages come one after another or apart, and a message of an
// account the snapshot does not hold joins nothing.
TEST(Assembly, GroupsByAccountAndThreadWhetherTheirMessagesAdjoinOrNot) {
    struct Row {
        const char* account;
        const char* thread;
    };
    // Thread t1 of acc1 is spread over rows 0, 4 and 6 with others in between, while the two
    // messages of t1 in acc2 are adjacent. Row 5 belongs to an account that is never added.
    const std::vector<Row> rows = {{"acc1", "t1"}, {"acc2", "t1"}, {"acc2", "t1"}, {"acc1", "t2"},
                                   {"acc1", "t1"}, {"gone", "t1"}, {"acc1", "t1"}, {"acc2", "t2"}};
    Json doc = fixture("assembly.json");
    Json second = doc["accounts"][0];
    second["id"] = "acc2";
    doc["accounts"].push_back(second);
    Json messages = Json::array();
    // The row index yields both the id and the day: row 4 becomes n4 on 2025-03-05. The day has a
    // fixed leading zero, so this scheme holds for at most nine rows.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string id = "n" + std::to_string(i);
        const std::string at = "2025-03-0" + std::to_string(i + 1) + "T10:00:00Z";
        Json m = copyOf(doc, "m1", id.c_str(), at.c_str());
        m["accountId"] = rows[i].account;
        m["threadId"] = rows[i].thread;
        messages.push_back(m);
    }
    doc["messages"] = messages;
    doc["ai"] = Json::array();

    const auto list = assemble(doc);
    // Keyed by conversation id, so the order of the conversations does not matter here, while each
    // list still keeps the order of the messages inside. n5 must appear nowhere.
    std::map<QString, QStringList> groups;
    for (const auto& c : list)
        for (const auto& m : c.messages)
            groups[c.id] << m.id;
    const std::map<QString, QStringList> expected = {
        {"acc1:t1", {"n0", "n4", "n6"}}, {"acc2:t1", {"n1", "n2"}}, {"acc1:t2", {"n3"}}, {"acc2:t2", {"n7"}}};
    EXPECT_EQ(groups, expected);
}

TEST(Assembly, AnchoredMarksLapseOnceANewerMessageArrives) {
    // Each case names the snapshot list that takes the mark, the mark itself, and a test for its
    // effect. The anchor m2 is the newest message of t1, which is what makes the mark count.
    const struct {
        const char* list;
        Json mark;
        std::function<bool(const Conversation&)> applied;
    } cases[] = {
        {"turns",
         {{"accountId", "acc1"}, {"threadId", "t1"}, {"turn", "mine"}, {"anchor", "m2"}},
         [](const Conversation& c) {
             return c.turn == Turn::mine;
         }},
        {"archived",
         {{"accountId", "acc1"}, {"threadId", "t1"}, {"anchor", "m2"}, {"destination", "trash"}},
         [](const Conversation& c) {
             // The destination decides the kind of hiding, and a hidden conversation must also
             // leave the inbox.
             return c.hidden == ConversationHidden::trash && !c.isInInbox(assemblyNow);
         }},
        {"snoozes",
         {{"accountId", "acc1"}, {"threadId", "t1"}, {"anchor", "m2"}, {"until", "2025-03-09T09:00:00Z"}},
         [](const Conversation& c) {
             return c.snoozedUntil == utc(2025, 3, 9, 9) && !c.isInInbox(assemblyNow);
         }},
        {"snoozes",
         {{"accountId", "acc1"}, {"threadId", "t1"}, {"anchor", "m2"}, {"until", "2025-03-04T09:00:00Z"}},
         [](const Conversation& c) {
             // This time lies before assemblyNow, so the snooze is already over: the conversation
             // reports when it woke instead of how long it sleeps.
             return c.wokeAt == utc(2025, 3, 4, 9);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.mark.dump());
        Json doc = fixture("assembly.json");
        doc[c.list].push_back(c.mark);
        EXPECT_TRUE(c.applied(find(assemble(doc), "acc1:t1")));

        // A mark anchored to an older message is ignored from the start.
        Json stale = doc;
        // Index 0 is the mark just pushed only as long as the fixture's own list is empty. An
        // entry added to the fixture there would make this line change the wrong mark.
        stale[c.list][0]["anchor"] = "m1";
        EXPECT_FALSE(c.applied(find(assemble(stale), "acc1:t1")));

        // A reply fetched with the thread makes the mark lapse, whether or not the engine still lists it.
        const Json newer = copyOf(doc, "m1", "m3", "2025-03-05T08:00:00Z");
        // The reply is handed over separately and never added to `doc`, so the snapshot still ends
        // at m2 while the assembled thread ends at m3. value() and at() throw if decoding fails or
        // yields nothing.
        const MailMessage reply = decodeThreadReply(dump(Json::array({newer}))).value().at(0);
        const auto lapsed = find(assemble(doc, {reply}), "acc1:t1");
        EXPECT_EQ(lapsed.messages.back().id, QStringLiteral("m3"));
        EXPECT_FALSE(c.applied(lapsed));
        // Checks the four fields together, so a lapsed mark cannot leave a trace in a field its
        // own predicate does not look at.
        EXPECT_FALSE(lapsed.turn || lapsed.hidden || lapsed.snoozedUntil || lapsed.wokeAt);
    }
}

TEST(Assembly, SnoozeWakeRaisesUnreadAndSortsByWakeTime) {
    Json doc = fixture("assembly.json");
    // Ended one hour before assemblyNow, and anchored to the newest message of t2, so the wake-up
    // applies.
    doc["snoozes"].push_back(
        {{"accountId", "acc1"}, {"threadId", "t2"}, {"anchor", "m20"}, {"until", "2025-03-05T12:00:00Z"}});
    doc["snoozes"].push_back(
        {{"accountId", "acc1"}, {"threadId", "t3"}, {"anchor", "m31"}, {"until", "amanhã"}});
    const auto list = assemble(doc);
    const Conversation& t2 = find(list, "acc1:t2");
    EXPECT_EQ(t2.unread, 1); // every message was read
    EXPECT_EQ(t2.wokeAt, utc(2025, 3, 5, 12));
    EXPECT_FALSE(t2.snoozedUntil);
    EXPECT_TRUE(t2.isInInbox(assemblyNow));
    EXPECT_EQ(list.front().id, QStringLiteral("acc1:t2")); // woken after the newest message elsewhere
    const Conversation& t3 = find(list, "acc1:t3");
    EXPECT_FALSE(t3.snoozedUntil || t3.wokeAt); // an unreadable time has no effect

    // An unread count above one stays as it is.
    doc["snoozes"][0]["threadId"] = "t1";
    doc["snoozes"][0]["anchor"] = "m2";
    doc["messages"][0]["unread"] = true;
    // Waking lifts the count to at least one and does not add to it: the two unread messages of t1
    // give 2, not 3.
    EXPECT_EQ(find(assemble(doc), "acc1:t1").unread, 2);
}

TEST(Assembly, FollowupsSubscriptionsMutesTagsAndBills) {
    Json doc = fixture("assembly.json");
    // t1 has two follow-ups with the later one listed first, so taking the first entry found would
    // give m2 instead of m1. The one for t3 has a due time that cannot be read.
    doc["followups"] = Json::array({{{"accountId", "acc1"},
                                     {"messageId", "m2"},
                                     {"threadId", "t1"},
                                     {"sentAt", "x"},
                                     {"dueAt", "2025-03-06T09:00:00Z"},
                                     {"subject", "s"}},
                                    {{"accountId", "acc1"},
                                     {"messageId", "m1"},
                                     {"threadId", "t1"},
                                     {"sentAt", "x"},
                                     {"dueAt", "2025-03-04T09:00:00Z"},
                                     {"subject", "s"}},
                                    {{"accountId", "acc1"},
                                     {"messageId", "m31"},
                                     {"threadId", "t3"},
                                     {"sentAt", "x"},
                                     {"dueAt", "logo"},
                                     {"subject", "s"}}});
    doc["subscriptions"].push_back(
        {{"accountId", "acc1"}, {"key", "news@loja"}, {"organized", true}, {"notNewsletter", false}});
    doc["muted"].push_back({{"tagId", ""}, {"accountId", "acc1"}, {"threadId", "t2"}});
    // Id `a` is defined twice and the first name, Ágil, is the one kept. The conversation below
    // also carries the tag `gone`, which has no definition here and adds no name.
    doc["tags"] = Json::array({{{"id", "z"}, {"name", "Zeta"}},
                               {{"id", "a"}, {"name", "Ágil"}},
                               {{"id", "b"}, {"name", "banco"}},
                               {{"id", "a"}, {"name", "repetida"}}});
    doc["conversationTags"] = Json::array({{{"tagId", "z"}, {"accountId", "acc1"}, {"threadId", "t1"}},
                                           {{"tagId", "b"}, {"accountId", "acc1"}, {"threadId", "t1"}},
                                           {{"tagId", "gone"}, {"accountId", "acc1"}, {"threadId", "t1"}},
                                           {{"tagId", "a"}, {"accountId", "acc1"}, {"threadId", "t1"}}});
    // Payment times come in two forms, an ISO date-time and a count of Unix seconds: 1741082400 is
    // 10:00 UTC on 4 March 2025, the value expected for t5 below.
    doc["paidBills"] =
        Json::array({{{"accountId", "acc1"}, {"messageId", "m40"}, {"paidAt", "2025-03-01T10:00:00Z"}},
                     {{"accountId", "acc1"}, {"messageId", "m50"}, {"paidAt", "1741082400"}}});
    const auto list = assemble(doc);

    const Conversation& t1 = find(list, "acc1:t1");
    EXPECT_EQ(t1.followupMessageId, QStringLiteral("m1")); // due first wins, whatever the list order
    EXPECT_EQ(t1.followupDue, utc(2025, 3, 4, 9));
    // The follow-up fell due on 4 March, before assemblyNow, so the turn passes to the user even
    // though the last message is their own.
    EXPECT_EQ(t1.currentTurn(assemblyNow), Turn::mine);
    EXPECT_EQ(list.front().id, QStringLiteral("acc1:t1"));
    // Sorted as a reader would expect, ignoring case and accents. A plain comparison of character
    // codes would give Zeta, banco, Ágil.
    EXPECT_EQ(t1.tags, (std::vector<QString>{"Ágil", "banco", "Zeta"}));
    EXPECT_FALSE(t1.muted);

    const Conversation& t3 = find(list, "acc1:t3");
    EXPECT_EQ(t3.followupMessageId, QStringLiteral("m31"));
    // An unreadable due time drops only the time; the follow-up itself is still attached through
    // its message id.
    EXPECT_FALSE(t3.followupDue);
    // The user replied last; the newsletter state still comes from the newest incoming message.
    ASSERT_TRUE(t3.subscription);
    EXPECT_EQ(t3.subscription->key, QStringLiteral("news@loja"));
    EXPECT_TRUE(t3.subscription->organized);
    EXPECT_FALSE(t3.isInInbox(assemblyNow));

    EXPECT_TRUE(find(list, "acc1:t2").muted);
    EXPECT_EQ(find(list, "acc1:t5").billPaidAt, utc(2025, 3, 4, 10));
    EXPECT_EQ(find(list, "acc1:t4").billPaidAt, utc(2025, 3, 1, 10));

    // A follow-up has no anchor: a newer reply in the thread does not end it.
    const MailMessage reply =
        decodeThreadReply(dump(Json::array({copyOf(doc, "m1", "m3", "2025-03-05T08:00:00Z")}))).value().at(0);
    EXPECT_EQ(find(assemble(doc, {reply}), "acc1:t1").followupMessageId, QStringLiteral("m1"));
}

TEST(Assembly, RepeatedAlertsCollapseIntoTheNewest) {
    Json doc = fixture("assembly.json");
    const auto list = assemble(doc);
    const Conversation& kept = find(list, "acc1:t5");
    const Conversation& replaced = find(list, "acc1:t4");
    EXPECT_FALSE(kept.replacedByAlert);
    ASSERT_EQ(kept.earlierAlerts.size(), 1u);
    // The kept conversation lists the alert it replaced under that alert's own date, so the older
    // one stays reachable from the row that is shown.
    EXPECT_EQ(kept.earlierAlerts[0].date, utc(2025, 2, 20, 8));
    EXPECT_TRUE(replaced.replacedByAlert);
    EXPECT_FALSE(replaced.isInInbox(assemblyNow));

    // Another due day is another alert.
    Json otherDay = doc;
    // Entry 6 is the alert of t4 and entry 7 that of t5. Both start with the same due day, so
    // changing one is enough to separate them.
    otherDay["messages"][6]["alert"]["date"] = "2025-04-10";
    EXPECT_FALSE(find(assemble(otherDay), "acc1:t4").replacedByAlert);

    // Of two bills of one sender, only the due day tells them apart: two without one are the same
    // alert whatever their amounts, and a due day found on one of them (as its PDF gives it) parts
    // them.
    struct DueDays {
        const char* name;
        bool olderDated;
        bool newerDated;
        bool folded;
    };
    // The case with both dated is the unchanged fixture checked above. With one day erased the two
    // no longer match, since an absent day equals only another absent day.
    const DueDays cases[] = {
        {"neither dated", false, false, true},
        {"the newer dated", false, true, false},
        {"the older dated", true, false, false},
    };
    // Every case starts from a fresh copy that holds both due days, and the flags say which of
    // them stays.
    for (const DueDays& c : cases) {
        Json bills = doc;
        Json& older = bills["messages"][6]["alert"];
        Json& newer = bills["messages"][7]["alert"];
        older["amount"] = "R$ 189,90";
        if (!c.olderDated)
            older.erase("date");
        if (!c.newerDated)
            newer.erase("date");
        const auto assembled = assemble(bills);
        EXPECT_EQ(find(assembled, "acc1:t4").replacedByAlert, c.folded) << c.name;
        // The fold shows in three places that must agree: the flag on the older conversation, the
        // list on the newer one, and whether the older one is still in the inbox.
        EXPECT_EQ(find(assembled, "acc1:t5").earlierAlerts.size(), c.folded ? 1u : 0u) << c.name;
        EXPECT_EQ(find(assembled, "acc1:t4").isInInbox(assemblyNow), !c.folded) << c.name;
    }

    // Three of a kind: the newest stays, the two others are listed newest first.
    Json third = copyOf(doc, "m40", "m60", "2025-02-22T08:00:00Z");
    // Without its own thread the copy would simply join t4 as a second message instead of forming
    // a third conversation to fold. Its date falls between those of t4 and t5.
    third["threadId"] = "t6";
    doc["messages"].push_back(third);
    const auto three = assemble(doc);
    const Conversation& newest = find(three, "acc1:t5");
    ASSERT_EQ(newest.earlierAlerts.size(), 2u);
    EXPECT_EQ(newest.earlierAlerts[0].date, utc(2025, 2, 22, 8));
    EXPECT_EQ(newest.earlierAlerts[1].date, utc(2025, 2, 20, 8));
    EXPECT_TRUE(find(three, "acc1:t6").replacedByAlert);

    // Once the user answered the newest one, it takes no part, and the next newest is kept.
    Json answered = copyOf(doc, "m2", "m51", "2025-02-26T08:00:00Z");
    // m2 is a message the user wrote, so its copy, dated after the alert, turns t5 into an
    // answered conversation. `doc` still holds m60 from the step above, which leaves t6 to fold
    // t4.
    answered["threadId"] = "t5";
    doc["messages"].push_back(answered);
    const auto replied = assemble(doc);
    EXPECT_FALSE(find(replied, "acc1:t5").replacedByAlert);
    EXPECT_TRUE(find(replied, "acc1:t5").earlierAlerts.empty());
    EXPECT_FALSE(find(replied, "acc1:t6").replacedByAlert);
    EXPECT_EQ(find(replied, "acc1:t6").earlierAlerts.size(), 1u);
    EXPECT_TRUE(find(replied, "acc1:t4").replacedByAlert);
}

TEST(Assembly, OutboxMergeAndNewThreads) {
    Json doc = fixture("assembly.json");
    // Supplies a plain queued mail; the cases below then override single fields. The recipients
    // are written in different styles, quoted name, padded bare address and trailing remark, to
    // exercise address parsing.
    auto item = [](const char* id, const char* thread, const char* createdAt) {
        return Json{{"id", id},
                    {"accountId", "acc1"},
                    {"threadId", thread},
                    {"body", "Segue."},
                    {"to", Json::array({"\"Bia Reis\" <bia@y.com>", " caio@z.com "})},
                    {"cc", Json::array({"Dora <dora@x.com> (trabalho)"})},
                    {"subject", "Novo"},
                    {"state", "queued"},
                    {"checked", false},
                    {"createdAt", createdAt},
                    {"attachments",
                     Json::array({{{"name", "a.pdf"}, {"size", 10}}, {{"name", "b.png"}, {"size", 20}}})},
                    {"held", false}};
    };
    Json reply = item("op1", "t1", "2025-03-03T11:00:00Z");
    reply["state"] = "failed";
    reply["error"] = "rejected";
    reply["sentAt"] = "2025-03-03T12:00:00Z"; // same moment as m2: after it
    // op2 and op3 share a thread that exists only in the outbox. op2 is listed first but was
    // created an hour later, so the merged conversation has to sort them by date.
    Json held = item("op2", "new:abc", "2025-03-05T10:00:00Z");
    held["held"] = true;
    held["holdUntil"] = "2025-03-05T10:00:10.5Z";
    Json first = item("op3", "new:abc", "2025-03-05T09:00:00Z");
    // t404 is neither an existing conversation nor a `new:` thread, so this mail has nowhere to go
    // and is left out. The next one is left out because its account is unknown.
    Json lost = item("op4", "t404", "2025-03-05T09:00:00Z");
    Json stranger = item("op5", "new:zzz", "2025-03-05T09:00:00Z");
    stranger["accountId"] = "accX";
    Json untitled = item("op6", "new:def", "2025-03-05T11:00:00Z");
    untitled["to"] = Json::array();
    untitled["error"] = "quota";
    doc["outbox"] = Json::array({reply, held, first, lost, stranger, untitled});
    const auto list = assemble(doc);

    const Conversation& t1 = find(list, "acc1:t1");
    ASSERT_EQ(t1.messages.size(), 3u);
    const ConversationMessage& sent = t1.messages[2];
    EXPECT_EQ(sent.id, QStringLiteral("op1"));
    EXPECT_EQ(sent.sendState, SendState::failed);
    EXPECT_EQ(sent.sendError, QStringLiteral("o provedor recusou (confira os destinatários)"));
    EXPECT_EQ(sent.authorName, QStringLiteral("Trabalho"));
    EXPECT_TRUE(sent.authorSelf);
    // The sending time takes precedence over the creation time, which was 11:00.
    EXPECT_EQ(sent.date, utc(2025, 3, 3, 12));
    // A mail from the outbox changes neither the unread count nor the subject of the thread it
    // joins, although its own subject is "Novo".
    EXPECT_EQ(t1.unread, 1);
    EXPECT_EQ(t1.subject, QStringLiteral("Orçamento"));
    EXPECT_FALSE(t1.isWaiting(assemblyNow));

    const Conversation& fresh = find(list, "acc1:new:abc");
    // A new thread has no sender to be named after, so its title lists the bare To addresses. The
    // names written beside them survive only in the message, as the checks on `second.to` show.
    EXPECT_EQ(fresh.title, QStringLiteral("bia@y.com, caio@z.com"));
    EXPECT_EQ(fresh.subject, QStringLiteral("Novo"));
    ASSERT_EQ(fresh.participants.size(), 3u);
    EXPECT_EQ(fresh.participants[0], (Participant{"bia@y.com", "bia@y.com", ParticipantRole::to, false}));
    EXPECT_EQ(fresh.participants[2],
              (Participant{"Trabalho", "eu@exemplo.com.br", ParticipantRole::from, true}));
    ASSERT_EQ(fresh.messages.size(), 2u);
    EXPECT_EQ(fresh.messages[0].id, QStringLiteral("op3"));
    const ConversationMessage& second = fresh.messages[1];
    EXPECT_EQ(second.to.at(0), (MailAddress{"Bia Reis", "bia@y.com"}));
    EXPECT_EQ(second.to.at(1), (MailAddress{"caio@z.com", "caio@z.com"}));
    // Only the part in angle brackets is cut out of the name. The spaces on both sides of it
    // remain, hence the two spaces before the remark.
    EXPECT_EQ(second.cc.at(0), (MailAddress{"Dora  (trabalho)", "dora@x.com"}));
    // The section is built from the position in the list, counted from zero, so the second file
    // gets 1.
    EXPECT_EQ(second.attachments.at(1).section, QStringLiteral("outbox-1"));
    EXPECT_TRUE(second.sendHeld);
    // The hold and its end are read separately: the fraction of a second makes the time
    // unreadable, yet the mail still counts as held.
    EXPECT_FALSE(second.sendHoldUntil); // not a strict date-time
    EXPECT_EQ(second.segments.size(), 1u);

    const Conversation& untitledThread = find(list, "acc1:new:def");
    // With no recipients to list, the title falls back to the subject.
    EXPECT_EQ(untitledThread.title, QStringLiteral("Novo"));
    EXPECT_EQ(untitledThread.messages[0].sendError, QStringLiteral("motivo desconhecido"));

    for (const auto& c : list)
        for (const auto& m : c.messages)
            EXPECT_TRUE(m.id != QStringLiteral("op4") && m.id != QStringLiteral("op5")) << m.id.toStdString();

    // The last bracketed part is taken as the address. Where no opening bracket is followed by a
    // closing one, as in the next check, the whole text is returned trimmed.
    EXPECT_EQ(bareAddress(QStringLiteral("a <b@c> d <e@f> tail")), QStringLiteral("e@f"));
    EXPECT_EQ(bareAddress(QStringLiteral(" x> <y ")), QStringLiteral("x> <y"));
}

// A formatted mail waiting to leave carries the program's HTML rendering of its body after its
// files; the bubble and the row show only what the user attached or pasted.
TEST(Assembly, AnOutboxMailShowsOnlyTheFilesTheUserGave) {
    const MailAccount account{"acc1", "imap", "Trabalho", "eu@exemplo.com.br", {}, {}, {}};
    // Only a file in last place and named exactly mensagem.html is left out, and only one: two of
    // that name leave one showing, and a different case or an earlier position hides nothing.
    const struct {
        const char* name;
        std::vector<const char*> stored;
        std::vector<const char*> shown;
    } cases[] = {
        {"a pasted picture and the rendering", {"img-1@corvella", "mensagem.html"}, {"img-1@corvella"}},
        {"the rendering alone", {"mensagem.html"}, {}},
        {"files, a picture, the rendering",
         {"contrato.pdf", "planilha.xlsx", "img-1@corvella", "mensagem.html"},
         {"contrato.pdf", "planilha.xlsx", "img-1@corvella"}},
        {"the user's own mensagem.html before the rendering",
         {"mensagem.html", "mensagem.html"},
         {"mensagem.html"}},
        {"a file of that name that is not last",
         {"mensagem.html", "contrato.pdf"},
         {"mensagem.html", "contrato.pdf"}},
        {"another case of the name", {"contrato.pdf", "Mensagem.html"}, {"contrato.pdf", "Mensagem.html"}},
        {"no files", {}, {}},
    };
    for (const auto& c : cases) {
        OutboxItem item;
        item.id = QStringLiteral("op1");
        item.accountId = QStringLiteral("acc1");
        // The `new:` prefix lets the merge create the conversation by itself, since the list it is
        // given is empty.
        item.threadId = QStringLiteral("new:op1");
        item.body = QStringLiteral("**forte** e normal.");
        item.createdAt = QStringLiteral("2025-03-05T10:00:00Z");
        for (const char* name : c.stored)
            item.attachments.push_back({QString::fromUtf8(name), 263});
        std::vector<Conversation> list;
        mergeOutbox({item}, AccountsById({account}), list);
        ASSERT_EQ(list.size(), 1u) << c.name;
        QStringList shown, expected;
        for (const MailAttachment& file : list.front().attachments())
            shown << file.name;
        for (const char* name : c.shown)
            expected << QString::fromUtf8(name);
        EXPECT_EQ(shown, expected) << c.name;
        // The body stays as written: its markup is the text the bubble shows.
        EXPECT_EQ(list.front().messages.front().body.text(), item.body) << c.name;
    }
}

TEST(Assembly, FolderConversations) {
    const Json doc = fixture("assembly.json");
    const Snapshot base = snapshotOf(doc);
    MailMessage archivedOnly = base.messages[2]; // m20 of t2
    // A new id and thread keep this message out of the conversations in the snapshot, so t7 can
    // come only from the folder.
    archivedOnly.id = QStringLiteral("m70");
    archivedOnly.threadId = QStringLiteral("t7");
    archivedOnly.at = QStringLiteral("2025-03-05T12:00:00Z");
    const MailMessage alreadyListed = base.messages[0];
    const ConversationFolder archive{ConversationFolder::Kind::archive, {}, {}, {}};
    const auto list = assemble(doc, {}, {{archive, {archivedOnly, alreadyListed}}});
    ASSERT_EQ(list[0].id, QStringLiteral("acc1:t7"));
    EXPECT_EQ(list[0].folder, archive);
    // A folder may list a message the snapshot already holds. The conversation then keeps its
    // place without a folder, and the message is not added twice.
    EXPECT_FALSE(find(list, "acc1:t1").folder);
    EXPECT_EQ(find(list, "acc1:t1").messages.size(), 2u);
}

// One conversation that two roads bring (two opened folders, or an opened folder and the search on
// the servers) is listed once, and the list model follows such lists, a move between them included.
TEST(Assembly, AConversationTwoRoadsBringIsListedOnce) {
    const Json doc = fixture("assembly.json");
    const Snapshot base = snapshotOf(doc);
    MailMessage archived = base.messages[2]; // m20 of t2, now alone in t7
    archived.id = QStringLiteral("m70");
    archived.threadId = QStringLiteral("t7");
    archived.at = QStringLiteral("2025-03-05T12:00:00Z");
    const ConversationFolder archive{ConversationFolder::Kind::archive, {}, {}, {}};
    const auto custom = ConversationFolder::custom("acc1", "folder:Clientes", "Clientes");
    const ConversationFolder found{ConversationFolder::Kind::found, {}, {}, {}};
    // Between two opened folders, the first in the list gives the conversation its folder. The
    // search result gives way to an opened folder in either order, so both last cases keep the
    // archive.
    const struct {
        const char* name;
        FolderMessages folders;
        ConversationFolder keeps;
    } cases[] = {
        {"two opened folders", {{archive, {archived}}, {custom, {archived}}}, archive},
        {"two opened folders, the other first", {{custom, {archived}}, {archive, {archived}}}, custom},
        {"a folder, then the search", {{archive, {archived}}, {found, {archived}}}, archive},
        {"the search, then a folder", {{found, {archived}}, {archive, {archived}}}, archive},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto list = assemble(doc, {}, row.folders);
        const auto listed = std::count_if(list.begin(), list.end(), [](const Conversation& c) {
            return c.id == QStringLiteral("acc1:t7");
        });
        EXPECT_EQ(listed, 1);
        EXPECT_EQ(find(list, "acc1:t7").folder, row.keeps);

        // The window's list goes from the conversation alone in its folder to both roads and on to
        // an answer that moves another conversation up over it; every step reads right.
        ConversationListModel model;
        // One model receives three lists in a row, so each update has to work from the rows left
        // by the one before, not from an empty model.
        model.update(assemble(doc, {}, {{archive, {archived}}}));
        MailMessage newer = base.messages[0]; // an answer in t1
        newer.id = QStringLiteral("m71");
        // Half an hour later than the message in t7, which is what moves t1 above it in the last
        // list.
        newer.at = QStringLiteral("2025-03-05T12:30:00Z");
        for (const auto& next : {list, assemble(doc, {newer}, row.folders)}) {
            model.update(next);
            EXPECT_EQ(ids(model.rows()), ids(next));
        }
        EXPECT_EQ(model.rows().front().id, QStringLiteral("acc1:t1"));
    }
}

TEST(Deadlines, ShownOnlyOnTheUsersTurn) {
    Json doc = fixture("assembly.json");
    // The pool is not in date order: entry 1 is m1, which becomes messages[0] once the thread is
    // sorted.
    doc["messages"][1]["deadline"] = {{"date", "2025-03-02"}, {"excerpt", "até domingo"}};
    // A copy the test can edit, so the turn and the deadline can be changed below without
    // assembling again.
    auto t1 = find(assemble(doc), "acc1:t1");
    EXPECT_FALSE(activeDeadline(t1, assemblyNow)); // the user wrote last: their turn
    t1.turn = Turn::mine;
    EXPECT_EQ(activeDeadline(t1, assemblyNow)->date, QStringLiteral("2025-03-02")); // three days past: shown
    t1.messages[0].deadline->date = QStringLiteral("2025-03-01");
    EXPECT_FALSE(activeDeadline(t1, assemblyNow)); // four days past
    t1.messages[0].deadline->date = QStringLiteral("não sei");
    EXPECT_TRUE(activeDeadline(t1, assemblyNow)); // unreadable counts as today

    // The second value is the time of day. When it is absent the task falls due at 09:00 local
    // time, and dueHasTime stays false so that hour is not mistaken for one given in the mail.
    const MailDeadline today{QStringLiteral("2025-03-05"), std::nullopt, QStringLiteral("hoje")};
    const TaskEditorTarget a = taskTargetFromDeadline(today, t1, &t1.messages[0], assemblyNow);
    EXPECT_EQ(a.due, QDateTime(QDate(2025, 3, 5), QTime(9, 0), Qt::LocalTime).toUTC());
    EXPECT_FALSE(a.dueHasTime);
    EXPECT_EQ(a.reminder, ReminderChoice::atDue);
    EXPECT_EQ(a.source->messageId, QStringLiteral("m1"));
    const MailDeadline later{QStringLiteral("2025-03-08"), QStringLiteral("16:30"), QStringLiteral("x")};
    const TaskEditorTarget b = taskTargetFromDeadline(later, t1, nullptr, assemblyNow);
    EXPECT_EQ(b.due, QDateTime(QDate(2025, 3, 8), QTime(16, 30), Qt::LocalTime).toUTC());
    EXPECT_TRUE(b.dueHasTime);
    // A deadline on a later day gets its reminder the day before, whereas the one for today could
    // only be reminded at the due time.
    EXPECT_EQ(b.reminder, ReminderChoice::dayBefore);
    const MailDeadline past{QStringLiteral("2025-03-04"), std::nullopt, QStringLiteral("x")};
    // A past day gives the task no due date, even though activeDeadline would still show a
    // deadline one day old.
    EXPECT_FALSE(taskTargetFromDeadline(past, t1, nullptr, assemblyNow).due);
}

// The list assembled away from the main thread is the list the main thread assembles, and it
// holds until the first snooze end or follow-up due after the moment it was made for.
TEST(PreparedAssembly, MatchesTheMainThreadsAndNamesWhenItChanges) {
    Json doc = fixture("assembly.json");
    // The anchor matches no message, so these snoozes put no conversation to sleep. Their end
    // times still count towards the next change, as the 18:00 in the rows below shows.
    doc["snoozes"] = Json::array({
        {{"accountId", "acc1"}, {"threadId", "t2"}, {"anchor", "x"}, {"until", "2025-03-05T18:00:00Z"}},
        {{"accountId", "acc1"}, {"threadId", "t3"}, {"anchor", "x"}, {"until", "2025-03-01T08:00:00Z"}},
        {{"accountId", "acc1"}, {"threadId", "t4"}, {"anchor", "x"}, {"until", "não é uma data"}},
    });
    doc["followups"] = Json::array({{{"accountId", "acc1"},
                                     {"messageId", "m1"},
                                     {"threadId", "t1"},
                                     {"sentAt", "2025-03-01T09:00:00Z"},
                                     {"dueAt", "2025-03-05T15:00:00Z"},
                                     {"subject", "s"}}});
    const Snapshot snapshot = snapshotOf(doc);
    // The time of the next change is strictly later than `from`. At 15:00 the follow-up due at
    // that very moment no longer counts, and the answer moves on to 18:00.
    const struct {
        QDateTime from;
        QDateTime until; // invalid: no later change
    } rows[] = {
        {assemblyNow, utc(2025, 3, 5, 15)},                 // the follow-up falls due first
        {utc(2025, 3, 5, 15), utc(2025, 3, 5, 18)}, // due at `from` itself: the snooze's end is next
        {utc(2025, 3, 5, 18), QDateTime()},         // every time passed; the unreadable one never counts
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.from.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(nextAssemblyChange(snapshot, row.from), row.until);
        // The first value, 7, identifies the state the list was made from; holds() must be given
        // the same number to accept the list.
        const PreparedSnapshot prepared = prepareSnapshot(snapshot, AssemblyBasis{7, {}, {}, row.from});
        ASSERT_TRUE(prepared.assembled);
        EXPECT_EQ(prepared.assembled->conversations, makeConversations(snapshot, {}, {}, row.from));
        EXPECT_TRUE(prepared.assembled->holds(7, row.from));
        EXPECT_FALSE(prepared.assembled->holds(8, row.from));
        EXPECT_FALSE(prepared.assembled->holds(7, row.from.addSecs(-1)));
        if (row.until.isValid()) {
            // The list is valid from `from` inclusive to `until` exclusive. One second before the
            // change it still holds; at the change itself it has to be made again.
            EXPECT_TRUE(prepared.assembled->holds(7, row.until.addSecs(-1)));
            EXPECT_FALSE(prepared.assembled->holds(7, row.until));
        } else {
            EXPECT_TRUE(prepared.assembled->holds(7, row.from.addYears(10)));
        }
    }
}

// The turn analysis key: the sorted accounts, then one line a message in sorted order, each the
// message's account, identifier, date, whether it is the user's own, its body's hash and its list.
TEST(PreparedAssembly, TurnAnalysisKeyListsWhatTheClassificationReads) {
    Json doc = fixture("assembly.json");
    Json second = doc["accounts"][0];
    second["id"] = "acc0";
    // Appended after acc1 although it sorts before it, so the expected "acc0,acc1" shows that the
    // key sorts the accounts and does not keep the snapshot's order.
    doc["accounts"].push_back(second);
    doc["messages"][3]["listKey"] = "lista@exemplo.com";
    doc["messages"][4]["authorSelf"] = true;
    const Snapshot snapshot = snapshotOf(doc);
    QStringList lines;
    // Rebuilds the expected lines from the decoded messages. The hash is written as a signed
    // number, so it may be negative, and a message without a list ends in a bare separator.
    for (const auto& m : snapshot.messages)
        lines << QStringList{m.accountId,
                             m.id,
                             m.at,
                             m.authorSelf ? QStringLiteral("true") : QStringLiteral("false"),
                             QString::number(qint64(qHash(m.body.utf8()))),
                             m.listKey.value_or(QString())}
                     .join(u'|');
    lines.sort();
    // No line break separates the accounts from the first message line; line breaks stand only
    // between messages.
    EXPECT_EQ(turnAnalysisKey(snapshot), QStringLiteral("acc0,acc1") + lines.join(u'\n'));
    // Where the line with the list key lands depends on the sorting, so it may be followed by
    // another line or end the key.
    EXPECT_TRUE(turnAnalysisKey(snapshot).contains(QStringLiteral("|lista@exemplo.com\n")) ||
                turnAnalysisKey(snapshot).endsWith(QStringLiteral("|lista@exemplo.com")));
    EXPECT_EQ(turnAnalysisKey(Snapshot{}), QString());
}

} // namespace
