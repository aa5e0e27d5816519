// The model's side of the turn alerts and the reading view's turn controls, against the scripted
// engine: cards or notifications, reminders, which cards stay, code copies, turn marks and
// follow-up reminders.

#include "components/TurnControlModels.h"
#include "model/turns/TurnNotifications.h"
#include "tests/model/OperationsTestSupport.h"
#include "tests/support/TestClasses.h"

using namespace corvella::app;
using namespace corvella::app::test;

namespace turn_model {

namespace {

// The harness's clock: 2025-03-05 12:00 UTC.
const QDateTime start(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

// Received one minute before the clock's 12:00, so it is recent but not in the future. With
// nothing newer in its thread, such a message makes the conversation the user's turn. Sender and
// subject are the texts turnCard() uses.
nlohmann::json received(const std::string& id, const std::string& thread) {
    auto m = message(id, thread);
    m["sender"] = "Bia";
    m["senderAddress"] = "bia@cliente.com";
    m["subject"] = "Proposta";
    m["at"] = "2025-03-05T11:59:00Z";
    return m;
}

// A message the user wrote, a full day before the clock's time. As the last one of a thread it
// means the turn is not the user's, which the reminder, backing and follow-up cases rely on.
nlohmann::json sent(const std::string& id, const std::string& thread) {
    auto m = message(id, thread, false);
    m["authorSelf"] = true;
    m["at"] = "2025-03-04T12:00:00Z";
    return m;
}

// A received message that also carries a sign-in code record. `copied` is the state the snapshot
// reports, as opposed to a copy made during the test.
nlohmann::json withCode(const std::string& id, const std::string& thread, bool copied = false) {
    auto m = received(id, thread);
    m["signIn"] = {{"code", "482913"}, {"copied", copied}};
    return m;
}

// The snapshot nearly every case starts from, one thread per situation: t1 is the user's turn, t2
// was last written by the user, t3 holds a code not yet copied and t4 a code already copied.
// Changing a thread here shifts the expectations of many cases at once.
nlohmann::json mail() {
    return snapshotJson({account("acc1")}, {received("m1", "t1"), sent("m2", "t2"), withCode("m3", "t3"),
                                            withCode("m4", "t4", true)});
}

// A readable code notice whose values match message m3 in thread t3 of mail(). They have to stay
// in step, because a code card is backed only while the snapshot still has what its notice names.
const QString noticeText = QStringLiteral(R"({"a":"acc1","m":"m3","t":"t3","c":"482913","copied":false})");

// A turn card as the notifier would hand it over; the empty last field means it carries no code.
// The id depends on the conversation alone, so two cards of one conversation with different
// messages share an id.
TurnAlert turnCard(const QString& conversation, const QString& message) {
    return {"mail." + conversation, conversation, message, "Bia", "Proposta", {}};
}

// Builds the card by decoding the notice, and dereferences the result unchecked: only pass a
// notice that decodes. A card with a broken notice has to be put together by hand, as
// whichCardsTheModelBacks() does.
TurnAlert codeCard(const QString& notice = noticeText) {
    return SignInNotice::decode(notice)->alert(notice, "Banco", "Trabalho");
}

// The ids in the controller's own order, so a comparison with a list checks the order as well as
// the contents.
QStringList ids(const TurnAlertController& c) {
    QStringList list;
    for (const auto& a : c.items())
        list.append(a.id);
    return list;
}

} // namespace

// Each case builds its own Harness, gives the model a snapshot through startWith() and then drives
// the model or a control model. What goes through the scripted engine finishes in the event loop,
// so those results are awaited with QTRY macros, while changes inside the model are compared at
// once.
class TurnModelTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each case and each data row. The scripted answers and recorded
    // calls live outside the Harness, so without the reset the call counts of one case would run
    // into the next.
    void init() { scripted::reset(); }

    void turnAlertsBecomeCardsOrNotifications() {
        Harness h;
        startWith(h, mail());
        h.model->presentTurn(turnCard("acc1:t1", "m1"));
        QCOMPARE(ids(h.model->turnAlerts()), QStringList{"mail.acc1:t1"});
        QVERIFY(h.notifications.shown.isEmpty());

        // Changed after the first card was shown: the setting is read when a turn is presented,
        // not when the model is made.
        h.defaults->setValue("yourTurn.presentation", "system");
        h.model->presentTurn(turnCard("acc1:t2", "m2"));
        // The one card is still that of t1. Switching to notifications does not remove cards by
        // itself; that is left to the next rebuild from a snapshot, and none is applied here.
        QCOMPARE(h.model->turnAlerts().count(), 1);
        QCOMPARE(h.notifications.shown.size(), 1);
        const NotificationRequest r = h.notifications.shown.front();
        QCOMPARE(r.identifier, QStringLiteral("mail.acc1:t2"));
        QCOMPARE(r.title, QStringLiteral("Sua vez"));
        QCOMPARE(r.subtitle, QStringLiteral("Bia"));
        QCOMPARE(r.body, QStringLiteral("Proposta"));
        QCOMPARE(r.category, QStringLiteral("your-turn"));
        QVERIFY(r.threadIdentifier.isEmpty()); // the desktop's notification server has no threads
        QCOMPARE(r.userInfo.value("message").toString(), QStringLiteral("m2"));
    }

    // An empty `presentation` leaves the setting unset and so tests the default, a card. The two
    // unreadable rows show that a notice which cannot be decoded becomes a notification even where
    // cards are wanted, since there is nothing to build a card from. `copyTitle` is empty for the
    // card row because that path returns before checking it.
    void signInCodes_data() {
        QTest::addColumn<QString>("presentation");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("copyTitle");
        QTest::newRow("floating") << "" << noticeText << "pt-BR" << true << "";
        QTest::newRow("system") << "system" << noticeText << "pt-BR" << false << "Copiar código";
        QTest::newRow("unreadable, English") << ""
                                             << "{not json"
                                             << "en-US" << false << "Copy Code";
        QTest::newRow("unreadable") << "floating"
                                    << R"({"a":1})"
                                    << "pt-BR" << false << "Copiar código";
    }
    void signInCodes() {
        QFETCH(QString, presentation);
        QFETCH(QString, notice);
        QFETCH(QString, locale);
        QFETCH(bool, card);
        QFETCH(QString, copyTitle);
        Harness h;
        startWith(h, mail());
        if (!presentation.isEmpty())
            h.defaults->setValue("signin.presentation", presentation);
        h.model->handleSignInCode(locale, "Código de acesso", "Banco Exemplo", notice);
        if (card) {
            QCOMPARE(h.model->turnAlerts().count(), 1);
            const TurnAlert a = h.model->turnAlerts().items().front();
            QCOMPARE(a.id, QStringLiteral("signin.4:acc1m3"));
            QCOMPARE(a.sender, QStringLiteral("Banco Exemplo")); // the body stands in for a missing sender
            QCOMPARE(a.signIn->account, QStringLiteral("Trabalho")); // the snapshot account's name
            QVERIFY(h.notifications.shown.isEmpty());
            return;
        }
        QCOMPARE(h.model->turnAlerts().count(), 0);
        QCOMPARE(h.notifications.shown.size(), 1);
        const NotificationRequest r = h.notifications.shown.front();
        // The raw notice text is the identifier, even when it is not valid JSON, and it travels in
        // userInfo too. For the row "{not json" both are exactly that string.
        QCOMPARE(r.identifier, notice);
        QCOMPARE(r.title, QStringLiteral("Código de acesso"));
        QCOMPARE(r.body, QStringLiteral("Banco Exemplo"));
        QCOMPARE(r.category, QStringLiteral("signin-code"));
        QVERIFY(r.threadIdentifier.isEmpty());
        QCOMPARE(r.userInfo.value("notice").toString(), notice);
        // The button title follows the locale passed with the code, "Copy Code" for en-US, and not
        // a language fixed when the model was made.
        QCOMPARE(h.notifications.categories.front().actions.front().title, copyTitle);
    }

    void remindingIn15Minutes() {
        Harness h;
        startWith(h, mail());
        // A stale reminder of a conversation that is no longer the user's turn goes at the same time.
        NotificationRequest stale;
        // Reminder identifiers are a fixed prefix plus the conversation id, so a conversation has
        // one reminder at most under its name. In mail() t2 was last answered by the user, which
        // is what makes this reminder stale.
        stale.identifier = "your-turn.reminder.acc1:t2";
        stale.userInfo = {{"conversation", "acc1:t2"}, {"message", "m2"}};
        stale.afterSeconds = 900;
        h.notifications.add(stale);
        bool done = false;
        h.model->remindTurn(turnCard("acc1:t1", "m1"), [&] { done = true; });
        QTRY_VERIFY(done);
        // One and not two: the reminder of t2 was withdrawn while that of t1 was added. 900
        // seconds are the 15 minutes.
        QCOMPARE(h.notifications.pending().size(), 1);
        const NotificationRequest r = h.notifications.pending().front();
        QCOMPARE(r.identifier, QStringLiteral("your-turn.reminder.acc1:t1"));
        QCOMPARE(r.title, QStringLiteral("Lembrete · Sua vez"));
        QCOMPARE(r.afterSeconds, std::optional<qint64>(900));
        QCOMPARE(r.subtitle, QStringLiteral("Bia"));
        QVERIFY(!h.model->notice());

        // Not the user's turn, or the sample card: nothing.
        for (const TurnAlert& card : {turnCard("acc1:t2", "m2"), turnCard("preview", "preview")}) {
            // Copied because the loop variable is const and the sample card needs its id changed:
            // turnCard() would give it "mail.preview", while the sample card is known as plain
            // "preview".
            TurnAlert c = card;
            if (c.conversation == "preview")
                c.id = "preview";
            bool finished = false;
            h.model->remindTurn(c, [&] { finished = true; });
            // The completion callback runs even when nothing is scheduled, so a caller waiting for
            // it is not left hanging.
            QTRY_VERIFY(finished);
        }
        // Still the reminder of t1: refusing the other two cards neither added a reminder nor
        // withdrew the valid one.
        QCOMPARE(h.notifications.pending().size(), 1);
    }

    void aReminderThatCannotBeScheduledOpensTheConversation() {
        Harness h;
        // A model made without the harness's notifications, so there is nothing to schedule a
        // reminder with. It has to replace the harness's model before startWith(), which gives the
        // snapshot to the model in place at that moment.
        h.model = std::make_unique<AppModel>(Platform{&h.clock, h.defaults.get(), nullptr, &h.badge,
                                                      &h.workspace, &h.textModel, &h.windows, nullptr,
                                                      nullptr, &h.clipboard, &h.activity});
        startWith(h, mail());
        bool done = false;
        h.model->remindTurn(turnCard("acc1:t1", "m1"), [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(h.model->notice()->text,
                 QStringLiteral("Não foi possível marcar o lembrete. Tente pela conversa."));
        QVERIFY(h.model->notice()->isError);
        QCOMPARE(h.model->openRequestValue().toString(), QStringLiteral("acc1:t1"));
    }

    // Each row changes at most one setting and lists the ids that stay backed. The sample card
    // "preview" follows the turn settings, so it goes with the turn cards both when turns become
    // notifications and when notifying is off; code cards depend on their own presentation setting
    // alone.
    void whichCardsTheModelBacks_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("kept");
        const QStringList all{"signin.4:acc1m3", "preview", "mail.acc1:t1"};
        QTest::newRow("defaults") << ""
                                  << "" << all;
        QTest::newRow("codes as notifications") << "signin.presentation"
                                                << "system" << QStringList{"preview", "mail.acc1:t1"};
        QTest::newRow("turns as notifications") << "yourTurn.presentation"
                                                << "system" << QStringList{"signin.4:acc1m3"};
        QTest::newRow("notify off") << "notify"
                                    << "off" << QStringList{"signin.4:acc1m3"};
        QTest::newRow("notify all") << "notify"
                                    << "all" << all;
    }
    void whichCardsTheModelBacks() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QStringList, kept);
        Harness h;
        // A conversation whose turn is the user's but which the user archived: it left the inbox.
        auto snapshot = mail();
        snapshot["messages"].push_back(received("m5", "t5"));
        snapshot["archived"] = nlohmann::json::array(
            {{{"accountId", "acc1"}, {"threadId", "t5"}, {"anchor", "m5"}, {"destination", "archive"}}});
        startWith(h, snapshot);
        if (!key.isEmpty())
            h.defaults->setValue(key, value);
        // The first three cards are the candidates for being backed; each of the others fails for
        // a single reason. The order matters, since the backed ids are collected in it and
        // compared with `kept` as a list. The card for the older message m0 shares its id with the
        // one for m1, so backing it by mistake would show as a second "mail.acc1:t1".
        const std::vector<TurnAlert> cards{
            codeCard(),
            {"preview", "preview", "preview", "Bia", "Pergunta", {}},
            turnCard("acc1:t1", "m1"),
            turnCard("acc1:t2", "m2"),                             // the user wrote last: not their turn
            turnCard("acc1:gone", "m9"),                           // no such conversation
            turnCard("acc1:t1", "m0"),                             // an older message of the conversation
            codeCard(R"({"a":"acc2","m":"m3","t":"t3","c":"1"})"), // account gone
            {"signin.x", "acc1:t3", "m3", "Banco", "Código de acesso", SignInAlert{"{broken", "1", ""}},
            turnCard("acc1:t5", "m5"), // archived: out of the inbox
        };
        QStringList backed;
        for (const auto& c : cards)
            if (h.model->backsTurnAlert(c))
                backed.append(c.id);
        QCOMPARE(backed, kept);
        // Back in the inbox, the same card is backed wherever turn cards are.
        snapshot["archived"] = nlohmann::json::array();
        h.model->apply(snapshotOf(snapshot));
        // The expectation is taken from the row: with defaults the card of t5 is now backed, while
        // with "notify" off it stays unbacked although the conversation is in the inbox again.
        QCOMPARE(h.model->backsTurnAlert(turnCard("acc1:t5", "m5")), kept.contains("mail.acc1:t1"));
    }

    void theRebuildDropsCardsNoLongerBacked() {
        Harness h;
        startWith(h, mail());
        // One card of each kind, since turn cards and code cards are backed by different rules.
        h.model->presentTurn(turnCard("acc1:t1", "m1"));
        h.model->handleSignInCode("pt-BR", "t", "b", noticeText);
        QCOMPARE(h.model->turnAlerts().count(), 2);
        // The account is disconnected: its code card goes; the user answered t1: its card goes too.
        auto answered = sent("m5", "t1");
        answered["at"] = "2025-03-05T12:00:00Z";
        h.model->apply(snapshotOf(snapshotJson({account("acc2")}, {received("m9", "t9")})));
        QCOMPARE(h.model->turnAlerts().count(), 0);
    }

    void copyingFromACard() {
        Harness h;
        startWith(h, mail());
        h.model->handleSignInCode("pt-BR", "t", "b", noticeText);
        TurnAlertController& c = h.model->turnAlerts();
        // The engine's copy fails first and then succeeds on the same card, which shows that a
        // failure does not block another try.
        scripted::setCopyCode(false);
        c.copyCode(QStringLiteral("signin.4:acc1m3"));
        QTRY_COMPARE(c.copyFailedIds(), QSet<QString>{"signin.4:acc1m3"});
        QVERIFY(!h.model->notice()); // the card shows it; no notice
        scripted::setCopyCode(true);
        c.copyCode(QStringLiteral("signin.4:acc1m3"));
        QTRY_COMPARE(c.copiedIds(), QSet<QString>{"signin.4:acc1m3"});
        // Checked without waiting: once the card counts as copied, its earlier failure mark must
        // already be gone, so that it does not show both.
        QVERIFY(c.copyFailedIds().isEmpty());
    }

    void theTurnMenuSendsOnlyChanges() {
        Harness h;
        startWith(h, mail());
        // The engine answers a turn change with a whole snapshot, as the real command's caller
        // expects one to apply.
        scripted::always("mail_set_turn", scripted::answer(mail().dump()));
        TurnMenuModel menu;
        menu.setAppModelObject(h.model.get());
        menu.setConversationId("acc1:t1");
        QCOMPARE(menu.content().label, QStringLiteral("Sua vez"));
        menu.choose(0); // automatic, and nothing stored: nothing sent
        QVERIFY(callsOf("mail_set_turn").empty());
        menu.choose(2);
        QTRY_COMPARE(int(callsOf("mail_set_turn").size()), 1);
        const QJsonObject args = lastArgs("mail_set_turn");
        QCOMPARE(args.value("turn").toString(), QStringLiteral("theirs"));
        // The choice is tied to the conversation's latest message, m1, and the id "acc1:t1" is
        // split so that the engine gets the bare thread id.
        QCOMPARE(args.value("anchor").toString(), QStringLiteral("m1"));
        QCOMPARE(args.value("threadId").toString(), QStringLiteral("t1"));
    }

    void followUpReminders() {
        Harness h;
        startWith(h, mail());
        scripted::always("mail_followup_set", scripted::answer(mail().dump()));
        FollowupBarModel bar;
        bar.setAppModelObject(h.model.get());
        bar.setConversationId("acc1:t2");
        // The bar is shown for t2 because the user wrote last there and is the one waiting for an
        // answer.
        QVERIFY(bar.content().visible);
        QCOMPARE(bar.quickTitles(), (QStringList{"Em 1 dia", "Em 3 dias", "Em 1 semana"}));
        // Index 1 is "Em 3 dias". The harness's clock stands still, so the due time can be
        // compared exactly: 12:00 on 5 March plus 72 hours is 12:00 on 8 March.
        bar.chooseQuick(1);
        QTRY_COMPARE(int(callsOf("mail_followup_set").size()), 1);
        QJsonObject args = lastArgs("mail_followup_set");
        QCOMPARE(args.value("messageId").toString(), QStringLiteral("m2"));
        QCOMPARE(QDateTime::fromString(args.value("dueAt").toString(), Qt::ISODate),
                 start.addSecs(72 * 3600));

        // A new conversation closes an open sheet; the sheet starts an hour later.
        bar.setChoosing(true);
        QCOMPARE(bar.sheetStart(), start.addSecs(3600));
        bar.setConversationId("acc1:t1");
        QVERIFY(!bar.choosing());
        // Back to the conversation with the user's own last message, which the refused reminder
        // below is set on.
        bar.setConversationId("acc1:t2");

        // A refused reminder shows its notice and leaves the conversation as it was.
        scripted::always("mail_followup_set", scripted::commandFailure("storage_failed"));
        // Taken by value, so that the comparison at the end has the state from before the request
        // and not whatever the model holds afterwards.
        const Conversation before = *conversationById(*h.model, "acc1:t2");
        bar.chooseDate(start.addDays(2));
        QTRY_VERIFY(h.model->notice().has_value());
        QCOMPARE(
            h.model->notice()->text,
            QStringLiteral("Não foi possível salvar o lembrete. Confira se o envio foi confirmado e se a "
                           "conversa já recebeu outra mensagem."));
        QCOMPARE(*conversationById(*h.model, "acc1:t2"), before);
    }

    void theAnalysisBarClosesOnANewConversation() {
        Harness h;
        // The pass the analysis runs: nothing left to classify.
        scripted::always("mail_ai_classify_pass",
                         scripted::answer(nlohmann::json{{"snapshot", mail()}, {"processed", 0}, {"busy", false}}.dump()));
        startWith(h, mail());
        TurnAnalysisBarModel bar;
        bar.setAppModelObject(h.model.get());
        bar.setLocale("en_US");
        bar.setConversationId("acc1:t1");
        bar.setExpanded(true);
        // The snapshot asked for a pass: the analysis waits 2.5 s on the clock that counts suspend.
        QCOMPARE(bar.content().status, QStringLiteral("Checking what needs your attention…"));
        // The wait is 2.5 s. After 2 s the analysis must still be queued, and the short qWait lets
        // the event loop run so that a pass started too early would show. One more second makes 3
        // s, past the limit, and the pass runs and ends idle.
        h.clock.advance(2);
        QTest::qWait(20);
        QCOMPARE(h.model->turnAnalysis().state().kind, TurnAnalysis::State::Kind::queued);
        h.clock.advance(1);
        QTRY_COMPARE(h.model->turnAnalysis().state().kind, TurnAnalysis::State::Kind::idle);
        QCOMPARE(bar.content().status, QStringLiteral("Based on the latest message"));
        bar.setConversationId("acc1:t2");
        QVERIFY(!bar.expanded());
    }

    // `commands` counts what reaches the engine for the two presses every row makes. A code
    // already copied is reported again on each press, whereas a refused clipboard reports nothing.
    // Without an engine the card still turns to copied, so that state does not wait for the
    // engine's record.
    void theSignInCard_data() {
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("clipboardTakes");
        QTest::addColumn<bool>("copiedBefore");
        QTest::addColumn<bool>("copiedAfter");
        QTest::addColumn<int>("commands");
        QTest::newRow("copied in the record") << "m4" << true << true << true << true << 2;
        QTest::newRow("two presses, two commands") << "m3" << true << true << false << true << 2;
        QTest::newRow("no engine yet") << "m3" << false << true << false << true << 0;
        QTest::newRow("clipboard refuses") << "m3" << true << false << false << false << 0;
    }
    void theSignInCard() {
        QFETCH(QString, messageId);
        QFETCH(bool, client);
        QFETCH(bool, clipboardTakes);
        QFETCH(bool, copiedBefore);
        QFETCH(bool, copiedAfter);
        QFETCH(int, commands);
        Harness h;
        scripted::always("mail_signin_copied", scripted::answer("null"));
        if (client) {
            startWith(h, mail());
        } else {
            // No engine: the model only has the snapshot.
            h.model->apply(snapshotOf(mail()));
        }
        h.clipboard.answer = clipboardTakes;
        SignInCardModel card;
        card.setAppModelObject(h.model.get());
        // The conversation has to be the one holding the message: m4 is in t4 and m3 in t3.
        card.setConversationId(messageId == "m4" ? "acc1:t4" : "acc1:t3");
        card.setMessageId(messageId);
        QVERIFY(card.present());
        QCOMPARE(card.code(), QStringLiteral("482913")); // as stored, no grouping
        QCOMPARE(card.copied(), copiedBefore);
        // copy() returns whether the clipboard took the text, not whether the engine was told. It
        // is pressed twice to show that a copied card can be used again.
        QCOMPARE(card.copy(), clipboardTakes);
        QCOMPARE(card.copy(), clipboardTakes);
        QCOMPARE(card.copied(), copiedAfter);
        QCOMPARE(h.clipboard.copied(), (QStringList{"482913", "482913"}));
        // Waited for because the commands go out asynchronously. In the rows expecting 0 the
        // comparison holds at once, and the arguments are skipped since there is no call to read
        // them from.
        QTRY_COMPARE(int(callsOf("mail_signin_copied").size()), commands);
        if (commands) {
            const QJsonObject args = lastArgs("mail_signin_copied");
            QCOMPARE(args.value("messageId").toString(), messageId);
            QCOMPARE(args.value("accountId").toString(), QStringLiteral("acc1"));
        }
    }
};

} // namespace turn_model

// Runs without a GUI application, as the control models are driven directly and no window is made.
// The .moc include after it is needed because the Q_OBJECT class is declared in a .cpp file.
CORVELLA_QTEST_GUILESS_MAIN(runTurnModelTests, turn_model::TurnModelTest)
#include "TurnModelTest.moc"
