// A new "Sua vez" message through the real engine (its test variant) from Dovecot on loopback: it
// becomes a card of the floating panel at its computed frame, or a "Sua vez" notification under the
// card's id when the user chose system notifications. No Corvella window is active meanwhile. A
// card's composer sends a reply that reaches aiosmtpd, and a new mail taken back within the send
// delay goes to the main composer with its text.

#include "tests/support/EngineSession.h"
#include "tests/support/MailPeers.h"
#include "turns/TurnAlertComposer.h"
#include "turns/TurnComposerFactory.h"

#include <QGuiApplication>
#include <QScreen>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Appends a message dated now and waits until the model lists it, asking for the engine's status
// meanwhile.
bool arrives(MailPeers& peers, EngineSession& session, const QString& id, const QString& subject) {
    AppModel& model = *session.model;
    session.clock.setNow(QDateTime::currentDateTimeUtc().addSecs(30));
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date);
    if (!peers.append(QStringLiteral("INBOX"),
                      MailPeers::message(id, subject, QStringLiteral("Podemos fechar?"), now)))
        return false;
    return QTest::qWaitFor(
        [&] {
            // The model's clock follows the real one, which dates the arrival, a little ahead so that
            // the arrival is never in its future.
            session.clock.setNow(QDateTime::currentDateTimeUtc().addSecs(30));
            model.refresh();
            return QTest::qWaitFor(
                [&] {
                    return std::any_of(model.conversationValues().begin(), model.conversationValues().end(),
                                       [&](const Conversation& c) { return c.subject == subject; });
                },
                3000);
        },
        60000);
}

// The peers with Bruno's "Proposta" in the inbox, alice connected, a signature for her replies, the
// engine's send delay set, and the panel's controller building composers, with the message's card
// in the panel. The card is the one the notifier makes for a new turn (the first case shows that
// path); here it is shown directly, so the composer's cases do not wait on new mail.
struct Answering {
    MailPeers peers;
    EngineSession session;
    QString failure;
    TurnAlert card;

    explicit Answering(int sendDelay) {
        if (!peers.start()) {
            failure = peers.error();
            return;
        }
        if (!peers.append(QStringLiteral("INBOX"),
                          MailPeers::message(QStringLiteral("<e2e-proposta@cliente.example>"),
                                             QStringLiteral("Proposta"),
                                             QStringLiteral("Podemos fechar?")))) {
            failure = QStringLiteral("append");
            return;
        }
        failure = session.connect(peers);
        if (!failure.isEmpty())
            return;
        AppModel& model = *session.model;
        const auto c = session.waitForSubject(QStringLiteral("Proposta"));
        if (!c) {
            failure = QStringLiteral("the first sync");
            return;
        }
        std::optional<bool> saved;
        model.saveSignature(session.accountId(), QStringLiteral("Alice\nCorvella"), true,
                            [&](bool ok) { saved = ok; });
        bool delaySet = false;
        model.setSendDelay(sendDelay, [&] { delaySet = true; });
        if (!QTest::qWaitFor([&] { return saved.has_value() && delaySet; }, 20000) || !*saved ||
            model.sendDelay() != sendDelay) {
            failure = QStringLiteral("signature or send delay");
            return;
        }
        TurnAlertController& panel = model.turnAlerts();
        panel.compose = [&model](const TurnAlert& alert, TurnAlertComposeAction action) {
            return turnAlertComposer(model, alert, action);
        };
        const ConversationMessage& last = c->messages.back();
        card = TurnAlert{QStringLiteral("mail.") + messageKey(c->accountId, last.id),
                         c->id,
                         last.id,
                         last.authorName,
                         c->subject,
                         {}};
        panel.show(card);
        if (panel.count() != 1)
            failure = QStringLiteral("the card did not stay");
    }
    AppModel& model() { return *session.model; }
    TurnAlertComposer* open(TurnAlertComposeAction action) {
        model().turnAlerts().startCompose(card, action);
        return qobject_cast<TurnAlertComposer*>(model().turnAlerts().composer());
    }
};

} // namespace

class TurnEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void aNewTurnBecomesACardOrANotification() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY(peers.append(QStringLiteral("INBOX"),
                             MailPeers::message(QStringLiteral("<e2e-antiga@cliente.example>"),
                                                QStringLiteral("Antiga"), QStringLiteral("Corpo"))));
        EngineSession session;
        AppModel& model = *session.model;
        QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(session.waitForSubject(QStringLiteral("Antiga")));
        QVERIFY(!QGuiApplication::focusWindow());

        TurnAlertController& panel = model.turnAlerts();
        panel.screens = [] {
            QScreen* s = QGuiApplication::primaryScreen();
            return std::vector<PanelScreen>{{s->name(), s->geometry(), s->availableGeometry(), true}};
        };
        QVERIFY(arrives(peers, session, QStringLiteral("<e2e-proposta@cliente.example>"),
                        QStringLiteral("Proposta")));
        QTRY_COMPARE_WITH_TIMEOUT(panel.count(), 1, 10000);
        const TurnAlert card = panel.items().front();
        QVERIFY(!card.signIn);
        QCOMPARE(card.body, QStringLiteral("Proposta"));
        QVERIFY(card.id.startsWith(QStringLiteral("mail.")));
        const auto c = session.bySubject(QStringLiteral("Proposta"));
        QCOMPARE(card.conversation, c->id);
        QCOMPARE(card.message, c->messages.back().id);
        // The notifier's sender line: the author and the account.
        QCOMPARE(card.sender, c->messages.back().authorName + QStringLiteral(" · ") +
                                  model.mailAccount(c->accountId)->name);
        const QRect usable = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(*panel.targetFrame(), QRect(usable.x() + (usable.width() - 380) / 2, usable.y(), 380, 80));
        auto& notifications = EngineHostLayers::get().notifications;
        const auto turnNotices = [&] {
            QList<NotificationRequest> found;
            for (const auto& r : notifications.shown)
                if (r.category == u"your-turn")
                    found.append(r);
            return found;
        };
        QVERIFY(turnNotices().isEmpty());

        // As system notifications: "Sua vez" under what would have been the card's id.
        session.defaults->setValue(QStringLiteral("yourTurn.presentation"), QStringLiteral("system"));
        QVERIFY(arrives(peers, session, QStringLiteral("<e2e-contrato@cliente.example>"),
                        QStringLiteral("Contrato")));
        QTRY_COMPARE_WITH_TIMEOUT(turnNotices().size(), 1, 10000);
        const NotificationRequest notice = turnNotices().front();
        QCOMPARE(notice.title, QStringLiteral("Sua vez"));
        QCOMPARE(notice.body, QStringLiteral("Contrato"));
        const auto contract = session.bySubject(QStringLiteral("Contrato"));
        QCOMPARE(notice.identifier,
                 QStringLiteral("mail.") + messageKey(contract->accountId, contract->messages.back().id));
        // The earlier card is no longer backed once turns go to the system: the next rebuild took it.
        QCOMPARE(panel.count(), 0);
    }

    // "Responder" on the card: Bruno's address and "Re: Proposta"; the text typed there, with the
    // signature, reaches aiosmtpd as a reply to the arrival. The card leaves and does not come back.
    void aReplyFromThePanelReachesTheServer() {
        Answering a(0);
        QVERIFY2(a.failure.isEmpty(), qPrintable(a.failure));
        QVERIFY(!QGuiApplication::focusWindow());
        TurnAlertComposer* composer = a.open(TurnAlertComposeAction::reply);
        QVERIFY(composer);
        QCOMPARE(composer->toList(), QStringList{"bruno@cliente.example"});
        QCOMPARE(composer->subject(), QStringLiteral("Re: Proposta"));
        QVERIFY(composer->withSignature());
        composer->setBody(QStringLiteral("Fechado, pode começar."));
        QVERIFY(composer->canSend());
        composer->send();
        TurnAlertController& panel = a.model().turnAlerts();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.hasComposer(), 20000);
        QCOMPARE(panel.count(), 0);
        QVERIFY(MailPeers::serverShows([&] { return a.peers.captured().size() == 1; }));
        const QByteArray mail = a.peers.captured().front();
        QVERIFY2(mail.contains("Subject: Re: Proposta"), mail.constData());
        QVERIFY(mail.contains("In-Reply-To: <e2e-proposta@cliente.example>"));
        QVERIFY(mail.contains("bruno@cliente.example"));
        QVERIFY(mail.contains("Fechado, pode come"));
        // The signature block (its separator's space may travel quoted-printable).
        QVERIFY(mail.contains("-- \r\nAlice\r\nCorvella") || mail.contains("--=20\r\nAlice\r\nCorvella"));
        // The turn is Bruno's now: the snapshots that bring the sent reply bring no card back.
        const auto replied = [&] {
            a.model().refresh();
            return QTest::qWaitFor(
                [&] {
                    const auto c = a.session.bySubject(QStringLiteral("Proposta"));
                    return c && c->messages.size() > 1;
                },
                2000);
        };
        QVERIFY(QTest::qWaitFor(replied, 30000));
        QCOMPARE(panel.count(), 0);
    }

    // A new mail written in the panel and taken back within the send delay goes to the main
    // composer with its text, and never reaches the server.
    void aNewMailTakenBackKeepsItsText() {
        Answering a(30);
        QVERIFY2(a.failure.isEmpty(), qPrintable(a.failure));
        TurnAlertComposer* composer = a.open(TurnAlertComposeAction::newMail);
        QVERIFY(composer);
        composer->setToList({QStringLiteral("bruno@cliente.example")});
        composer->setSubject(QStringLiteral("Ideia"));
        composer->setBody(QStringLiteral("Escrito no painel."));
        composer->send();
        TurnAlertController& panel = a.model().turnAlerts();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.hasComposer(), 20000);
        QVERIFY(a.model().undo() && a.model().undo()->sendId);
        const int before = a.model().composeRequest() ? 1 : 0;
        QCOMPARE(before, 0);
        a.model().undo()->run();
        QTRY_VERIFY_WITH_TIMEOUT(a.model().composeRequest().has_value(), 20000);
        QVERIFY(a.model().composeRequest()->returned);
        const auto returned = a.model().takeReturnedMail(a.model().composeRequest()->id);
        QVERIFY(returned);
        QCOMPARE(returned->body, QStringLiteral("Escrito no painel.\n\n-- \nAlice\nCorvella"));
        QCOMPARE(returned->subject, QStringLiteral("Ideia"));
        QCOMPARE(returned->to, std::vector<QString>{"bruno@cliente.example"});
        QVERIFY(!a.model().notice());
        QCOMPARE(a.peers.captured().size(), 0);
    }
};

QTEST_MAIN(TurnEndToEndTest)
#include "TurnEndToEndTest.moc"
