// What the today card lists: tasks, follow-ups, bills, deadlines and waiting conversations, at a
// fixed moment in São Paulo.

#include "model/tasks/TodayItems.h"

#include "tests/support/TestSupport.h"
#include "tests/tasks/TaskSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Friday 7 March 2025 at 10:00 is the reference for every day count and expected text below.
// Moving it shifts the date windows, the overdue checks and the hour-based waits together.
const QDateTime now = local(2025, 3, 7, 10, 0);

// Gives a conversation with one message and no deadline, alert or follow-up, so a test adds just
// the trait it checks. The id is repeated in the message id ("m-" + id) and the subject, and later
// checks rely on both forms. The default last date is one hour before now.
Conversation conversation(const QString& id, QDateTime lastDate = local(2025, 3, 7, 9, 0)) {
    Conversation c;
    c.id = id;
    c.accountId = "acc";
    c.threadId = id;
    c.title = "Ana " + id;
    c.subject = "Assunto " + id;
    ConversationMessage m;
    m.id = "m-" + id;
    m.date = lastDate;
    c.messages.push_back(m);
    c.turn = Turn::theirs; // nothing by default
    return c;
}

QStringList ids(const std::vector<TodayItem>& items) {
    QStringList out;
    for (const auto& i : items)
        out << i.id;
    return out;
}

// The pointer refers to an element of the vector passed in, so callers keep the result in a named
// variable while they use it. Null means the item is not listed.
const TodayItem* find(const std::vector<TodayItem>& items, const QString& id) {
    for (const auto& i : items)
        if (i.id == id)
            return &i;
    return nullptr;
}

// Passes the same instant for both time arguments. The 23:59 check calls TodayItem::build directly
// because it needs them to differ.
std::vector<TodayItem> build(const std::vector<Conversation>& cs, const std::vector<MailTask>& ts = {}) {
    return TodayItem::build(cs, ts, now, now);
}

TEST(TodayItems, Tasks) {
    EXPECT_TRUE(build({}).empty());
    const std::vector<MailTask> tasks = {
        openTask("later", "2025-03-07", "18:00"),
        openTask("late", "2025-03-07", "08:00"),
        openTask("allday", "2025-03-07"),
        withState(openTask("done", "2025-03-07"), TaskState::done),
        withState(openTask("canceled", "2025-03-06"), TaskState::canceled),
        openTask("none"),
        openTask("tomorrow", "2025-03-08"),
    };
    const auto items = build({}, tasks);
    // Timed tasks come first, by hour, and the all-day one last, although the input has 18:00
    // before 08:00. Closed, undated and tomorrow's tasks drop out.
    EXPECT_EQ(ids(items), (QStringList{"task:late", "task:later", "task:allday"}));
    // 08:00 is two hours before now, which makes the task overdue and urgent, while 18:00 is still
    // ahead.
    EXPECT_EQ(items[0].detail, "Hoje 08:00 · atrasada");
    EXPECT_TRUE(items[0].urgent);
    EXPECT_EQ(items[1].detail, "Hoje 18:00");
    EXPECT_FALSE(items[1].urgent);
    EXPECT_EQ(items[1].taskId, "later");
    EXPECT_EQ(items[1].conversationId, std::nullopt);
    // All day stays a today item until 23:59.
    EXPECT_EQ(
        TodayItem::build({}, {openTask("a", "2025-03-07")}, local(2025, 3, 7, 23, 59), now).front().urgent,
        false);
}

TEST(TodayItems, FollowUpsAndBills) {
    Conversation later = conversation("later");
    later.followupDue = local(2025, 3, 7, 15, 30);
    Conversation past = conversation("past");
    past.followupDue = local(2025, 3, 2, 9, 0);
    past.snoozedUntil = local(2025, 3, 9); // still listed: its follow-up is due
    Conversation tomorrow = conversation("tomorrow");
    tomorrow.followupDue = local(2025, 3, 8, 9, 0);
    // Has an alert but no follow-up, so the snooze until 9 March keeps it off the list.
    Conversation snoozed = conversation("snoozed");
    snoozed.snoozedUntil = local(2025, 3, 9);
    MailAlert alert;
    alert.kind = MailAlert::Kind::paymentFailed;
    snoozed.messages.back().alert = alert;
    // Qualifies as a follow-up and carries an alert too, yet must appear once, as the follow-up.
    Conversation both = conversation("both");
    both.followupDue = local(2025, 3, 7, 8, 0);
    both.messages.back().alert = alert;

    const auto items = build({later, past, tomorrow, snoozed, both});
    // The expected order is that of the input, not of the due times: 15:30 today precedes 2 March.
    EXPECT_EQ(ids(items), (QStringList{"followup:later", "followup:past", "followup:both"}));
    EXPECT_EQ(items[0].detail, "Sem resposta · lembrete às 15:30");
    EXPECT_FALSE(items[0].urgent);
    EXPECT_EQ(items[1].detail, "Sem resposta · lembrete vencido");
    EXPECT_TRUE(items[1].urgent);

    auto bill = [](const char* id, MailAlert::Kind kind, MailAlert::Level level,
                   std::optional<QString> date) {
        Conversation c = conversation(id);
        MailAlert a;
        a.kind = kind;
        a.level = level;
        a.date = date;
        c.messages.back().alert = a;
        return c;
    };
    using K = MailAlert::Kind;
    using L = MailAlert::Level;
    // Same kind and level as an urgent failed payment, but billPaidAt takes it off the list.
    Conversation paid = bill("paid", K::paymentFailed, L::urgent, std::nullopt);
    paid.billPaidAt = now;
    // Dated bills are listed from three days past to two days ahead: 9 March is 2 days away and
    // in, 10 March is 3 and out. Today and tomorrow are urgent whatever the level; an urgent level
    // also makes the bill two days ahead urgent. Without a date the kind decides: suspension is
    // listed at attention level, usage needs urgent, and invoiceDue at attention is left out.
    const struct {
        Conversation c;
        bool listed;
        bool urgent;
    } bills[] = {
        {bill("usage-attention", K::usage, L::attention, std::nullopt), false, false},
        {bill("usage-urgent", K::usage, L::urgent, std::nullopt), true, true},
        {bill("in3", K::expiring, L::attention, "2025-03-10"), false, false},
        {bill("in2", K::expiring, L::attention, "2025-03-09"), true, false},
        {bill("in2-urgent", K::invoiceDue, L::urgent, "2025-03-09"), true, true},
        {bill("tomorrow", K::invoiceDue, L::attention, "2025-03-08"), true, true},
        {bill("today", K::expiring, L::attention, "2025-03-07"), true, true},
        {bill("3ago", K::expiring, L::attention, "2025-03-04"), true, false},
        {bill("4ago", K::expiring, L::attention, "2025-03-03"), false, false},
        {bill("nodate", K::invoiceDue, L::attention, std::nullopt), false, false},
        {bill("suspension", K::suspension, L::attention, std::nullopt), true, false},
        {paid, false, false},
    };
    for (const auto& b : bills) {
        const auto result = build({b.c});
        const TodayItem* item = find(result, "bill:" + b.c.id);
        EXPECT_EQ(item != nullptr, b.listed) << b.c.id.toStdString();
        // A missing item has already been reported above, so the guard avoids a null dereference
        // and lets the remaining rows run.
        if (item) {
            EXPECT_EQ(item->urgent, b.urgent) << b.c.id.toStdString();
        }
    }
}

TEST(TodayItems, DeadlinesAndWaiting) {
    auto asked = [](const char* id, const char* day) {
        Conversation c = conversation(id);
        c.turn = Turn::mine;
        c.messages.back().deadline = MailDeadline{QString::fromLatin1(day), std::nullopt, ""};
        return c;
    };
    // The window matches the one for bills, from 4 to 9 March, but urgency differs: a deadline
    // three days past is urgent here, where such a bill is not. Text that is not a date, such as
    // "sexta", is still listed and urgent.
    const struct {
        const char* id;
        const char* day;
        bool listed;
        bool urgent;
    } deadlines[] = {
        {"past3", "2025-03-04", true, true},   {"today", "2025-03-07", true, true},
        {"ahead2", "2025-03-09", true, false}, {"ahead3", "2025-03-10", false, false},
        {"past4", "2025-03-03", false, false}, {"unreadable", "sexta", true, true},
    };
    for (const auto& d : deadlines) {
        // Fresh conversations, so no waiting item stands in.
        const auto result = build({asked(d.id, d.day)});
        const TodayItem* item = find(result, QString("deadline:") + d.id);
        EXPECT_EQ(item != nullptr, d.listed) << d.id;
        if (item) {
            EXPECT_EQ(item->urgent, d.urgent) << d.id;
            EXPECT_TRUE(item->detail.endsWith(" · Assunto " + QString(d.id))) << d.id;
        }
    }
    // A deadline on a message a task was made from is not listed (unless that task was canceled).
    MailTask made = openTask("t");
    // The task is tied to the conversation by message id, so "m-x" must match what
    // conversation("x") produces.
    made.source = TaskSource{"acc", "x", QString("m-x"), "x", "", {}};
    // Zero also shows that no waiting item replaces the suppressed deadline.
    EXPECT_EQ(build({asked("x", "2025-03-07")}, {made}).size(), 0u);
    EXPECT_EQ(build({asked("x", "2025-03-07")}, {withState(made, TaskState::canceled)}).size(), 1u);

    // Waiting: urgent first, then the longest waiting, three at most; mailing lists never.
    auto waiting = [](const char* id, QDateTime last, bool urgent = false) {
        Conversation c = conversation(id, last);
        c.turn = Turn::mine;
        if (urgent)
            c.messages.back().ai = AiScores{0.9, 0.8};
        return c;
    };
    // With six days of waiting it would lead the non-urgent items if listKey did not exclude it.
    Conversation list = waiting("list", local(2025, 3, 1, 9, 0));
    list.messages.back().listKey = "news";
    const auto items =
        build({waiting("w3d", local(2025, 3, 4, 9, 0)), waiting("w47h", now.addSecs(-47 * 3600)),
               waiting("u47h", now.addSecs(-47 * 3600), true), waiting("w5d", local(2025, 3, 2, 9, 0)), list,
               waiting("w2d", now.addSecs(-48 * 3600))});
    // u47h and w47h have waited equally long, so the urgent scores alone put the first on top. The
    // two longest waits fill the remaining places.
    EXPECT_EQ(ids(items), (QStringList{"waiting:u47h", "waiting:w5d", "waiting:w3d"}));
    EXPECT_EQ(items[0].detail, "Urgente · Assunto u47h");
    // From 2 March 09:00 to now is five days and one hour, shown as 5 days.
    EXPECT_EQ(items[1].detail, "Esperando você há 5 dias · Assunto w5d");
}

} // namespace
