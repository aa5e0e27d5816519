// A new "Sua vez" message through the real engine (its test variant) from Dovecot on loopback: it
// becomes a card of the floating panel at its computed frame, or a "Sua vez" notification of the
// stand-in notification server under the card's id when the user chose system notifications. No
// Corvella window is active meanwhile. A card's composer sends a reply that reaches aiosmtpd, and a
// new mail taken back within the send delay goes to the main composer with its text. A sign-in code
// the hosted service (the scripted HTTPS server) confirms becomes a code card of the panel's real
// window, copied to the clipboard through the engine, and the reading view's code card copies
// another.

#include "components/Appearance.h"
#include "components/TurnControlModels.h"
#include "platform/Clipboard.h"
#include "platform/DBusNotifications.h"
#include "shell/ModelTypes.h"
#include "tests/support/EngineSession.h"
#include "tests/support/HostedServicePeer.h"
#include "tests/support/JsonLines.h"
#include "tests/support/MailPeers.h"
#include "tests/support/TestClasses.h"
#include "turns/TurnAlertComposer.h"
#include "turns/TurnComposerFactory.h"
#include "turns/TurnPanelWindow.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>

using namespace corvella::app;
using namespace corvella::app::test;

namespace turn_end_to_end {

namespace {

// Appends a message dated now and waits until the model lists it, asking for the engine's status
// meanwhile.
bool arrives(MailPeers& peers, EngineSession& session, const QString& id, const QString& subject,
             const QString& body = QStringLiteral("Podemos fechar?")) {
    AppModel& model = *session.model;
    session.clock.setNow(QDateTime::currentDateTimeUtc().addSecs(30));
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date);
    if (!peers.append(QStringLiteral("INBOX"), MailPeers::message(id, subject, body, now)))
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

// The hosted AI service: every sign-in question is answered as a code, well above the confidence
// the engine asks for; any other request is not scripted.
class CodeService : public HostedServicePeer {
public:
    explicit CodeService(const QString& caFile) : HostedServicePeer(caFile) {
        QJsonObject answers;
        for (int i = 0; i < 6; ++i)
            answers[QStringLiteral("q%1").arg(i)] =
                QJsonObject{{"type", "choice"}, {"choice", "code"}, {"confidence", 0.97}};
        const QJsonObject signIn{
            {"match", QJsonObject{{"body_contains", "authentication codes delivered to the mailbox owner"}}},
            {"json", QJsonObject{{"model", "pelk-7"}, {"answers", answers}}}};
        script(QJsonObject{{"POST /api/ai/pelk", QJsonArray{signIn}}});
    }

    // The bodies of the sign-in questions received so far, with their Authorization headers.
    QList<QPair<QString, QString>> signInRequests() const {
        QList<QPair<QString, QString>> out;
        for (const QJsonObject& r : requests())
            if (r["path"] == "/api/ai/pelk" && r["body"].toString().contains("authentication codes"))
                out.append({r["body"].toString(), header(r, QStringLiteral("Authorization"))});
        return out;
    }
};

// The stand-in org.freedesktop.Notifications server on the session bus, writing each call it gets
// as a JSON line to `log`.
class NotificationServer {
public:
    explicit NotificationServer(const QString& log) {
        process_.start(QStringLiteral(CORVELLA_FAKE_NOTIFICATION_SERVER), {log, QStringLiteral("actions")});
        process_.waitForStarted();
    }
    ~NotificationServer() {
        process_.kill();
        process_.waitForFinished();
    }
    bool ready() {
        return QTest::qWaitFor(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.Notifications"));
            },
            5000);
    }

private:
    QProcess process_;
};

// The code record of the last message of the conversation with this subject, as the model holds it.
std::optional<SignIn> signInOf(EngineSession& session, const QString& subject) {
    const auto c = session.bySubject(subject);
    return c && !c->messages.empty() ? c->messages.back().signIn : std::nullopt;
}

// Waits until the model's snapshot shows the code record, asking for a new snapshot meanwhile.
bool snapshotShows(EngineSession& session, const QString& subject, const SignIn& wanted) {
    return QTest::qWaitFor(
        [&] {
            session.model->refresh();
            return QTest::qWaitFor([&] { return signInOf(session, subject) == wanted; }, 2000);
        },
        30000);
}

// The visible item of this objectName under `root`, breadth first (a Repeater's items have no
// QObject parent; the panel's hidden forms hold rows of the same names).
QQuickItem* named(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == name)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

// Where a press of the item lands: its middle, in its window.
QPoint middleOf(QQuickItem* item) {
    return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint();
}

void saveScreen(QQuickWindow* window, const QString& name) {
    QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
    QTest::qWait(200);
    QVERIFY(window->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/") + name + ".png"));
}

// Waits until the panel's content has the size of the controller's frame and has been drawn at it
// once, so that its rows sit where a press lands.
bool settled(QQuickWindow* window, const TurnAlertController& panel) {
    if (!QTest::qWaitFor(
            [&] {
                return panel.targetFrame() && window->geometry() == *panel.targetFrame() &&
                       window->contentItem()->size() == QSizeF(panel.targetFrame()->size());
            },
            5000))
        return false;
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    return drawn.wait(5000);
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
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
        // System notifications go to the stand-in notification server on the session's bus.
        const QTemporaryDir logs;
        const QString log = logs.path() + QStringLiteral("/notify.jsonl");
        NotificationServer server(log);
        QVERIFY(server.ready());
        ManualClock notificationClock(QDateTime::currentDateTimeUtc());
        DBusNotifications system(&notificationClock);
        EngineHostLayers::get().notificationsOverride = &system;
        const auto restore = qScopeGuard([] { EngineHostLayers::get().notificationsOverride = nullptr; });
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
        const auto turnNotices = [&] {
            QList<QJsonObject> found;
            for (const QJsonObject& call : lines(log))
                if (call["summary"] == "Sua vez")
                    found.append(call);
            return found;
        };
        QVERIFY(turnNotices().isEmpty());

        // As system notifications: "Sua vez" reaches the server, under what would have been the
        // card's id.
        session.defaults->setValue(QStringLiteral("yourTurn.presentation"), QStringLiteral("system"));
        QVERIFY(arrives(peers, session, QStringLiteral("<e2e-contrato@cliente.example>"),
                        QStringLiteral("Contrato")));
        QTRY_COMPARE_WITH_TIMEOUT(turnNotices().size(), 1, 10000);
        const auto contract = session.bySubject(QStringLiteral("Contrato"));
        const QString sender = contract->messages.back().authorName + QStringLiteral(" · ") +
                               model.mailAccount(contract->accountId)->name;
        QCOMPARE(turnNotices().front()["body"].toString(), sender + QStringLiteral("\nContrato"));
        // Known under the card's id once the server has answered with its own.
        const QString id = QStringLiteral("mail.") + messageKey(contract->accountId, contract->messages.back().id);
        QTRY_VERIFY(system.delivered(id).has_value());
        const auto notice = system.delivered(id);
        QCOMPARE(notice->title, QStringLiteral("Sua vez"));
        QCOMPARE(notice->subtitle, sender);
        QCOMPARE(notice->body, QStringLiteral("Contrato"));
        QCOMPARE(notice->category, QStringLiteral("your-turn"));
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

    // A code the hosted service confirms: the panel's real window shows its card "482 913" without
    // taking the focus; "Copiar" copies through the engine, which checks the code and writes the
    // clipboard through the application, and the card reads "Copiado"; the next snapshot records
    // the copy, so the reading view's card opens green. That card's own copy of another code fills
    // the clipboard and tells the engine.
    void aSignInCodeIsCopiedFromThePanelAndTheCard() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY(peers.append(QStringLiteral("INBOX"),
                             MailPeers::message(QStringLiteral("<e2e-antiga@cliente.example>"),
                                                QStringLiteral("Antiga"), QStringLiteral("Corpo"))));
        CodeService service(peers.caFile());
        QVERIFY2(service.started(), qPrintable(service.error()));
        qputenv("CORVELLA_AI_SERVER", service.url().toUtf8());
        qputenv("CORVELLA_AI_TOKEN", "chave-e2e");
        static GuiClipboard clipboard;
        EngineHostLayers::get().clipboard = &clipboard;
        // The cases after this one in the same process meet no service and copy nothing.
        const auto restore = qScopeGuard([] {
            qunsetenv("CORVELLA_AI_SERVER");
            qunsetenv("CORVELLA_AI_TOKEN");
            EngineHostLayers::get().clipboard = nullptr;
        });
        // Made before the session and so gone after it: the panel's window is the engine's object.
        QQmlEngine qml;
        qml.addImportPath(QStringLiteral("qrc:/"));
        EngineSession session;
        AppModel& model = *session.model;
        TurnPanelWindow* window = nullptr;
        model.onTurnAlertsMade = [&](TurnAlertController& c) {
            c.screens = [] {
                QScreen* s = QGuiApplication::primaryScreen();
                return std::vector<PanelScreen>{{s->name(), s->geometry(), s->availableGeometry(), true}};
            };
            c.makePanel = [&](TurnAlertController& controller) {
                auto made = std::make_unique<TurnPanelWindow>(qml, controller, true);
                window = made.get();
                return made;
            };
        };
        QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(session.waitForSubject(QStringLiteral("Antiga")));
        QVERIFY(!QGuiApplication::focusWindow());
        QVERIFY(clipboardText() != QStringLiteral("482913"));

        // The code arrives; once the service confirms it, the engine hands it over and the panel
        // shows its card, grouped for reading. Until then the mail is a new turn like any other: its
        // turn card leaves with the snapshot that carries the confirmed code.
        const QString first = QStringLiteral("Seu código");
        QVERIFY(arrives(peers, session, QStringLiteral("<e2e-codigo@banco.example>"), first,
                        QStringLiteral("Olá!\nSeu código de acesso: 482913\nEle vale por 10 minutos.")));
        TurnAlertController& panel = model.turnAlerts();
        const auto codeCards = [&] {
            return std::count_if(panel.items().begin(), panel.items().end(),
                                 [](const TurnAlert& a) { return a.isSignIn(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(codeCards() == 1 && panel.count() == 1, 30000);
        const TurnAlert card = panel.items().front();
        QVERIFY(card.signIn);
        QCOMPARE(card.signIn->code, QStringLiteral("482913"));
        QCOMPARE(card.signIn->account, model.mailAccount(session.accountId())->name);
        const auto requests = service.signInRequests();
        QVERIFY(!requests.isEmpty());
        QVERIFY(requests.front().first.contains(QStringLiteral("\"candidate_code\":\"482913\"")));
        QCOMPARE(requests.front().second, QStringLiteral("Bearer chave-e2e"));
        QVERIFY(window && window->window());
        QQuickWindow* w = window->window();
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(w->geometry(), *panel.targetFrame());
        QCOMPARE(w->geometry().size(), QSize(600, 80));
        QVERIFY(!QGuiApplication::focusWindow());
        // The panel's rows are remade as its state changes: each look finds them afresh.
        const auto panelText = [&](const QString& name) {
            QQuickItem* item = named(w->contentItem(), name);
            return item ? item->property("text").toString() : QString();
        };
        const QString copyButton = QStringLiteral("copy-") + card.id;
        QCOMPARE(panelText(QStringLiteral("code-") + card.id), QStringLiteral("482 913"));
        QCOMPARE(panelText(copyButton), QStringLiteral("Copiar"));
        QCOMPARE(signInOf(session, first), (SignIn{QStringLiteral("482913"), false}));
        saveScreen(w, "e2e-turn-panel-code");

        // "Copiar": through the engine to the clipboard, read back. The pointer that comes to press
        // it first expands the panel, as hovering does: the button is pressed where the expanded
        // list shows it.
        QTest::mouseMove(w, middleOf(named(w->contentItem(), copyButton)));
        QTRY_VERIFY(panel.expanded());
        QVERIFY(settled(w, panel));
        QVERIFY(!QGuiApplication::focusWindow());
        QTest::mouseClick(w, Qt::LeftButton, {}, middleOf(named(w->contentItem(), copyButton)));
        QTRY_COMPARE_WITH_TIMEOUT(panelText(copyButton), QStringLiteral("Copiado"), 10000);
        QVERIFY(panel.copiedIds().contains(card.id));
        QVERIFY(panel.copyFailedIds().isEmpty());
        QCOMPARE(clipboardText(), QStringLiteral("482913"));
        QVERIFY(!QGuiApplication::focusWindow());
        saveScreen(w, "e2e-turn-panel-code-copied");
        // The engine recorded it: the next snapshot says so.
        QVERIFY(snapshotShows(session, first, SignIn{QStringLiteral("482913"), true}));

        // Another code; confirmed, it is not copied yet.
        const QString second = QStringLiteral("Código de verificação");
        QVERIFY(arrives(peers, session, QStringLiteral("<e2e-codigo2@banco.example>"), second,
                        QStringLiteral("Seu código de acesso: 731406")));
        QVERIFY(snapshotShows(session, second, SignIn{QStringLiteral("731406"), false}));
        QTRY_VERIFY_WITH_TIMEOUT(codeCards() == 2 && panel.count() == 2, 30000);
        const auto commands = [&] {
            const auto n = session.call(QStringLiteral("engine_probe_commands"), {{"name", "mail_signin_copied"}});
            return n && *n ? QString::fromUtf8(**n).toInt() : -1;
        };
        QCOMPARE(commands(), 0);

        // The reading view's cards: the first opens green, the second copies its own code.
        AppModelType::setInstance(&model);
        Appearance::setDefaults(session.defaults.get());
        Appearance::setSystemDark(false);
        const auto forget = qScopeGuard([] {
            AppModelType::setInstance(nullptr);
            Appearance::setDefaults(nullptr);
        });
        const auto firstConversation = session.bySubject(first);
        const auto secondConversation = session.bySubject(second);
        QQmlComponent component(&qml);
        component.setData(QStringLiteral(R"(
            import QtQuick
            import QtQuick.Controls
            import Corvella
            ApplicationWindow {
                width: 480; height: 180; visible: true; color: Appearance.background
                Column { x: 20; y: 20; spacing: 12
                    SignInCard { objectName: "first"; conversationId: "%1"; messageId: "%2" }
                    SignInCard { objectName: "second"; conversationId: "%3"; messageId: "%4" }
                }
            })")
                              .arg(firstConversation->id, firstConversation->messages.back().id,
                                   secondConversation->id, secondConversation->messages.back().id)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/Corvella/SignInCardsHost.qml")));
        std::unique_ptr<QQuickWindow> reading(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(reading, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(reading.get()));
        QQuickItem* firstCard = named(reading->contentItem(), QStringLiteral("first"));
        QQuickItem* secondCard = named(reading->contentItem(), QStringLiteral("second"));
        QVERIFY(firstCard && secondCard);
        QQuickItem* firstCopy = named(firstCard, QStringLiteral("signInCopy"));
        QQuickItem* secondCopy = named(secondCard, QStringLiteral("signInCopy"));
        QVERIFY(firstCopy && secondCopy);
        const QColor green(QStringLiteral("#2E9E4F"));
        QCOMPARE(firstCopy->property("text").toString(), QStringLiteral("Copiado"));
        QCOMPARE(firstCopy->property("tint").value<QColor>(), green);
        QCOMPARE(secondCopy->property("text").toString(), QStringLiteral("Copiar"));
        QVERIFY(secondCopy->property("tint").value<QColor>() != green);
        QCOMPARE(named(secondCard, QStringLiteral("signInCode"))->property("text").toString(),
                 QStringLiteral("731406"));
        saveScreen(reading.get(), "e2e-signin-cards");

        QTest::mouseClick(reading.get(), Qt::LeftButton, {}, middleOf(secondCopy));
        QCOMPARE(secondCopy->property("text").toString(), QStringLiteral("Copiado"));
        QCOMPARE(secondCopy->property("tint").value<QColor>(), green);
        QCOMPARE(clipboardText(), QStringLiteral("731406"));
        QTRY_COMPARE_WITH_TIMEOUT(commands(), 1, 10000);
        saveScreen(reading.get(), "e2e-signin-cards-copied");
        // The engine recorded this copy too ("mail_signin_copied" sends no event: a refresh brings it).
        QVERIFY(snapshotShows(session, second, SignIn{QStringLiteral("731406"), true}));
        // The panel's card of the second code is not touched by the reading view's copy.
        QCOMPARE(panel.count(), 2);
        QCOMPARE(panel.copiedIds(), QSet<QString>{card.id});
        reading.reset();
    }
};

} // namespace turn_end_to_end

CORVELLA_QTEST_MAIN(runTurnEndToEndTests, turn_end_to_end::TurnEndToEndTest)
#include "TurnEndToEndTest.moc"
