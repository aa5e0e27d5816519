// A new "Sua vez" message through the real engine (its test variant) from Dovecot on loopback: it
// becomes a card of the floating panel at its computed frame, or a "Sua vez" notification under the
// card's id when the user chose system notifications. No Corvella window is active meanwhile.

#include "tests/support/EngineSession.h"
#include "tests/support/MailPeers.h"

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
};

QTEST_MAIN(TurnEndToEndTest)
#include "TurnEndToEndTest.moc"
