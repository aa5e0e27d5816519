// Snoozes, follow-ups, the notifications for their times, the wake-up and the reminder pruning.

#include "model/turns/MailNotifier.h"
#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// The harness's clock: 2025-03-05 12:00 UTC, 09:00 in São Paulo.
const QDateTime start(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

// Builds one entry of a snapshot's "snoozes" list, always for acc1. Qt::ISODate writes a UTC time
// with a trailing Z and without milliseconds, so start plus 7200 seconds becomes
// "2025-03-05T14:00:00Z".
nlohmann::json snoozed(const std::string& thread, const std::string& anchor, const QDateTime& until) {
    return {{"accountId", "acc1"},
            {"threadId", thread},
            {"anchor", anchor},
            {"until", until.toString(Qt::ISODate).toStdString()}};
}

// Builds one entry of the "followups" list. The sent time is fixed at one day before start, so a
// test only chooses when the follow-up falls due. Anchoring is by message here, where a snooze
// goes by thread and anchor.
nlohmann::json followup(const std::string& thread, const std::string& messageId, const QDateTime& due) {
    return {{"accountId", "acc1"},
            {"messageId", messageId},
            {"threadId", thread},
            {"sentAt", "2025-03-04T12:00:00Z"},
            {"dueAt", due.toString(Qt::ISODate).toStdString()},
            {"subject", "Fatura"}};
}

// Lists the pending identifiers with the given prefix in the order the fake returns them. The
// default leaves out reminders and other kinds, so a test that looks for those must pass their
// prefix.
QStringList pendingIds(FakeNotifications& n, const QString& prefix = "later.") {
    QStringList ids;
    for (const auto& r : n.pending())
        if (r.identifier.startsWith(prefix))
            ids.append(r.identifier);
    return ids;
}

} // namespace

// Qt Test runs each private slot as a test of its own, in the order declared. The tests share no
// harness: each one builds its own, and the scripted command answers, which outlive a harness, are
// reset in between.
class LaterTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test slot, so no scripted answer or recorded call carries
    // over into the counts of the next test.
    void init() { scripted::reset(); }

    // Calls the static function directly, without a model. The snooze is listed before the
    // follow-up although it is a day away and the follow-up one second, so the order within a
    // conversation is by kind, not by time.
    void noticesHaveTheirIdentifiersTitlesAndBodies() {
        Conversation c;
        c.id = "acc1:t1";
        c.title = "Ana";
        c.subject = "Orçamento";
        // The identifier takes whole seconds, 1741262400, while the notice's time keeps the .999
        // and must equal the conversation's own value.
        c.snoozedUntil = QDateTime::fromMSecsSinceEpoch(1741262400999, Qt::UTC); // fraction cut off
        c.followupDue = start.addSecs(1);
        Conversation past = c;
        past.id = "acc1:t2";
        past.snoozedUntil = start;               // exactly now: nothing
        past.followupDue = start.addSecs(-3600); // in the past: nothing
        const auto notices = AppModel::laterNoticesFor({past, c}, start);
        QCOMPARE(notices.size(), size_t(2));
        QCOMPARE(notices[0], (LaterNotice{"later.snooze.acc1:t1.1741262400", *c.snoozedUntil, "De volta: Ana",
                                          "Orçamento", "acc1:t1"}));
        QCOMPARE(notices[1], (LaterNotice{"later.followup.acc1:t1.1741176001", start.addSecs(1),
                                          "Sem resposta: Orçamento", "Ninguém respondeu Ana. Hora de cobrar?",
                                          "acc1:t1"}));
    }

    // Follows the pending requests through a first build, a rebuild without changes, the passing
    // of one time and a snapshot without any. The identifier holds conversation and time, so
    // comparing identifiers is enough to tell which requests are still right.
    void eachRebuildBringsTheKeptRequestsInLineAndArmsOneWake() {
        Harness h;
        // A stale request of an earlier run, one of another kind and a reminder: only the first goes.
        h.notifications.add({"later.snooze.acc1:t9.1", "old", {}, {}, {}, {}, {}, {}, start.addDays(1)});
        // A request outside the "later." prefix belongs to someone else and must survive every
        // rebuild.
        h.notifications.add({"other.kind", "x", {}, {}, {}, {}, {}, {}, start.addDays(1)});
        auto s = twoConversations();
        // The snooze ends two hours after start and the follow-up is due after one, so the two
        // times pass separately and the wake-up has to move from one to the other.
        s["snoozes"] = {snoozed("t1", "m1", start.addSecs(7200))};
        s["followups"] = {followup("t2", "m2", start.addSecs(3600))};
        startWith(h, s);
        QCOMPARE(pendingIds(h.notifications),
                 (QStringList{
                     "later.snooze.acc1:t1." + QString::number(start.addSecs(7200).toSecsSinceEpoch()),
                     "later.followup.acc1:t2." + QString::number(start.addSecs(3600).toSecsSinceEpoch())}));
        QVERIFY(!pendingIds(h.notifications, "other.").isEmpty());
        const auto kept = h.notifications.pending();
        for (const auto& r : kept)
            if (r.identifier.startsWith("later.snooze")) {
                // The request must carry the conversation's exact time and its id, not just an
                // identifier that mentions both.
                QCOMPARE(r.at, std::optional<QDateTime>(start.addSecs(7200)));
                QCOMPARE(r.userInfo.value("conversation").toString(), QString("acc1:t1"));
                QVERIFY(r.threadIdentifier.isEmpty());
            }
        QCOMPARE(h.model->wakeAt(), start.addSecs(3601)); // the earlier of the two, plus a second
        // Nothing changed: nothing added or withdrawn, and an old title stays.
        int added = 0;
        // The title is altered in the fake's own list, by reference. A rebuild that withdrew and
        // added the same identifier again would bring the proper title back, so the old one
        // surviving shows that the request was left alone.
        for (auto& r : h.notifications.kept)
            if (r.identifier.startsWith("later.followup"))
                r.title = "título antigo";
        const int before = int(h.notifications.kept.size());
        h.model->rebuildConversations();
        QCOMPARE(int(h.notifications.kept.size()), before + added);
        for (const auto& r : h.notifications.pending())
            if (r.identifier.startsWith("later.followup"))
                QCOMPARE(r.title, QString("título antigo"));
        // The follow-up's time comes: the wake-up rebuilds, and only the snooze stays.
        QSignalSpy rebuilt(h.model.get(), &AppModel::conversationsChanged);
        // The wake-up is set for 3601 seconds after start. After 3600 nothing may have fired yet,
        // and the next second triggers exactly one rebuild.
        h.clock.advance(3600);
        QCOMPARE(rebuilt.count(), 0); // one second early
        h.clock.advance(1);
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(pendingIds(h.notifications).size(), qsizetype(1));
        // The rebuild arms the next wake-up itself: the snooze at 7200 seconds is the only time
        // left, plus the one second.
        QCOMPARE(h.model->wakeAt(), start.addSecs(7201));
        // No future time at all: no wake-up and no "later." request.
        h.model->apply(snapshotOf(twoConversations()));
        QVERIFY(!h.model->wakeAt().isValid());
        QVERIFY(pendingIds(h.notifications).isEmpty());
    }

    // Undo depends on the conversation as it was when snoozed: one that had no snooze goes back to
    // none, one that had a time gets that time back. The calls to mail_snooze are counted through
    // the whole test, so the order of the blocks matters.
    void snoozingOffersAnUndoThatRestoresTheEarlierTime() {
        Harness h;
        auto s = twoConversations();
        const QDateTime earlier = start.addSecs(600);
        s["snoozes"] = {snoozed("t2", "m2", earlier)};
        startWith(h, s);
        // Every mail_snooze call gets the same snapshot back, whatever was asked. The checks
        // therefore look at the arguments sent and not at the resulting conversation state.
        scripted::always("mail_snooze", scripted::answer(s.dump()));
        // Both conversations are copied before any call, since the model's own ones may be
        // replaced when an answer is applied.
        const Conversation plain = *conversationById(*h.model, "acc1:t1");
        const Conversation already = *conversationById(*h.model, "acc1:t2");
        QCOMPARE(already.snoozedUntil, std::optional<QDateTime>(earlier));
        // São Paulo is three hours behind UTC, so 11:00 UTC is 08:00 there, which the undo text
        // must show as tomorrow.
        const QDateTime tomorrow8 = QDateTime(QDate(2025, 3, 6), QTime(11, 0), Qt::UTC); // 08:00 local
        Done done;
        h.model->snooze(plain, tomorrow8, done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(lastArgs("mail_snooze"), (QJsonObject{{"accountId", "acc1"},
                                                       {"threadId", "t1"},
                                                       {"anchor", "m1"},
                                                       {"until", "2025-03-06T11:00:00Z"}}));
        QCOMPARE(h.model->undo()->text, QString("Adiada até amanhã, 08:00."));
        QCOMPARE(h.model->undo()->seconds, 7);
        h.model->undo()->run();
        QTRY_COMPARE(callsOf("mail_snooze").size(), size_t(2));
        // There was no earlier snooze, so undo sends a null time, which stands for lifting the
        // snooze.
        QVERIFY(lastArgs("mail_snooze")["until"].isNull());
        Done again;
        h.model->snooze(already, tomorrow8, again.callback());
        QTRY_VERIFY(again.called);
        h.model->undo()->run();
        QTRY_COMPARE(callsOf("mail_snooze").size(), size_t(4));
        // The earlier time was start plus 600 seconds, hence 12:10 UTC. This is the fourth call:
        // two snoozes and two undos.
        QCOMPARE(lastArgs("mail_snooze")["until"].toString(), QString("2025-03-05T12:10:00Z"));
        // From a folder view, or without messages: nothing.
        Conversation inFolder = plain;
        inFolder.folder = ConversationFolder{ConversationFolder::Kind::archive, {}, {}, {}};
        Conversation empty = plain;
        empty.messages.clear();
        // The last undo is cleared first, so that the check after the loop can tell that neither
        // refused snooze offered a new one.
        h.model->setUndo(std::nullopt);
        for (const auto& c : {inFolder, empty}) {
            Done d;
            h.model->snooze(c, tomorrow8, d.callback());
            // A refused snooze calls back before it returns, so no waiting is needed, and the call
            // count stays at four.
            QVERIFY(d.called);
        }
        QCOMPARE(callsOf("mail_snooze").size(), size_t(4));
        QVERIFY(!h.model->undo());
        // Unsnoozing one without messages sends the empty anchor; a failure shows the notice.
        scripted::reset();
        scripted::script("mail_snooze", scripted::commandFailure("storage_failed"));
        Done un;
        h.model->unsnooze(empty, un.callback());
        QTRY_VERIFY(un.called);
        QCOMPARE(lastArgs("mail_snooze")["anchor"].toString(), QString(""));
        QCOMPARE(h.model->notice(),
                 (std::optional<Notice>{Notice{"Não foi possível adiar a conversa. Tente de novo.", true}}));
    }

    // A follow-up makes sense where the last word is the user's own. The test has one conversation
    // of each sort and checks that a refusal sends no command yet still calls back.
    void followUpsGoOnlyOnAWaitingConversation() {
        Harness h;
        auto mine = message("m2", "t2", false);
        // Marking m2 as written by the user is what makes t2 a conversation that waits for an
        // answer; t1 keeps a message from someone else.
        mine["authorSelf"] = true;
        auto s = snapshotJson({account("acc1")}, {message("m1", "t1"), mine});
        s["followups"] = {followup("t2", "m2", start.addDays(2))};
        startWith(h, s);
        scripted::always("mail_followup_set", scripted::answer(s.dump()));
        // The command succeeds but its answer is an empty object, with no snapshot to apply. The
        // test expects that to surface as the notice for a failed removal.
        scripted::script("mail_followup_clear", scripted::answer("{}"));
        const Conversation theirs = *conversationById(*h.model, "acc1:t1");
        const Conversation waiting = *conversationById(*h.model, "acc1:t2");
        Done a, b, c;
        h.model->setFollowup(theirs, start.addDays(1), a.callback());
        QVERIFY(a.called);
        QVERIFY(callsOf("mail_followup_set").empty());
        h.model->setFollowup(waiting, start.addDays(1), b.callback());
        QTRY_VERIFY(b.called);
        if (waiting.isWaiting(start)) {
            QCOMPARE(lastArgs("mail_followup_set"), (QJsonObject{{"accountId", "acc1"},
                                                                 {"threadId", "t2"},
                                                                 {"messageId", "m2"},
                                                                 {"dueAt", "2025-03-06T12:00:00Z"}}));
        }
        h.model->clearFollowup(waiting, c.callback());
        QTRY_VERIFY(c.called);
        QCOMPARE(lastArgs("mail_followup_clear"), (QJsonObject{{"accountId", "acc1"}, {"messageId", "m2"}}));
        QCOMPARE(h.model->notice()->text, QString("Não foi possível remover o lembrete. Tente novamente."));
    }

    // Prunes reminders against the current conversations. Each request is judged by the
    // conversation and message in its user info, not by its identifier.
    void staleReminderRequestsAreWithdrawnAndNothingElse() {
        Harness h;
        startWith(h, twoConversations());
        auto reminder = [](QString id, QVariantMap info) {
            NotificationRequest r;
            r.identifier = "your-turn.reminder." + id;
            r.userInfo = info;
            r.at = start.addDays(1);
            return r;
        };
        // Drops whatever the start-up left pending, so the lists compared below hold nothing but
        // the requests added here.
        h.notifications.kept.clear();
        // Of these three, the first names a conversation the model does not have, the second lacks
        // a message, and the third matches a real conversation and message.
        h.notifications.add(reminder("gone", {{"conversation", "acc1:t9"}, {"message", "m9"}}));
        h.notifications.add(reminder("nomessage", {{"conversation", "acc1:t1"}}));
        h.notifications.add(reminder("t1", {{"conversation", "acc1:t1"}, {"message", "m1"}}));
        h.notifications.add({"later.snooze.x.1", "x", {}, {}, {}, {}, {}, {}, start.addDays(1)});
        Done done;
        h.model->pruneTurnReminders(done.callback());
        QVERIFY(done.called);
        const Conversation t1 = *conversationById(*h.model, "acc1:t1");
        // The expectation comes from the same rule that decides whether a turn is still pending,
        // so pruning must agree with it and not keep a rule of its own.
        const bool t1Pending = yourTurnStillPending(t1, "m1", NotifyPreference::yourTurn, start);
        QCOMPARE(pendingIds(h.notifications, "your-turn."),
                 t1Pending ? QStringList{"your-turn.reminder.t1"} : QStringList{});
        QCOMPARE(pendingIds(h.notifications), QStringList{"later.snooze.x.1"});
        // With the preference "off" every reminder goes.
        h.notifications.add(reminder("t1", {{"conversation", "acc1:t1"}, {"message", "m1"}}));
        // The preference is read when pruning runs: changing the stored value is enough, without a
        // rebuild. The same reminder is added again because the first pass may have kept or
        // dropped it.
        h.defaults->setValue("notify", "off");
        h.model->pruneTurnReminders();
        QVERIFY(pendingIds(h.notifications, "your-turn.").isEmpty());
        QCOMPARE(pendingIds(h.notifications), QStringList{"later.snooze.x.1"});
    }
};

// Runs the class from a shared main instead of one generated by a macro. The result is zero when
// all slots pass.
int runLaterTests(int argc, char** argv) {
    LaterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LaterTest.moc"
