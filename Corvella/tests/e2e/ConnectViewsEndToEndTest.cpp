// The welcome view to the inbox through the real views, the real engine (its test variant) and
// the real servers: "Outro e-mail", alice's address, password and servers, "Conectar"; the waiting
// line moves, the sheet closes, and the main window lists the server's messages.

#include "components/Appearance.h"
#include "shell/MainWindow.h"
#include "shell/ModelTypes.h"
#include "shell/UndoToast.h"
#include "tests/support/EngineSession.h"
#include "tests/support/RecordingOperations.h"

#include <QApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

QQuickItem* visibleNamed(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = visibleNamed(child, name))
            return found;
    return nullptr;
}

QQuickItem* find(QQuickWindow* w, const char* name) {
    return visibleNamed(w->contentItem(), QString::fromLatin1(name));
}

void click(QQuickWindow* w, QQuickItem* item) {
    QVERIFY(item);
    QTest::mouseClick(w, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Replaces the field's text as a person would: select all, then type.
void type(QQuickWindow* w, QQuickItem* field, const QString& text) {
    QVERIFY(field);
    field->forceActiveFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    for (QChar c : text)
        QTest::keyClick(w, c.toLatin1());
}

void saveScreen(QQuickWindow* w, const QString& name) {
    QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
    QTest::qWait(200);
    QVERIFY(w->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/") + name + ".png"));
}

} // namespace

class ConnectViewsEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void fromTheWelcomeViewToTheInbox() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        for (const char* subject : {"Primeira", "Segunda", "Terceira"})
            QVERIFY2(peers.append(QStringLiteral("INBOX"),
                                  MailPeers::message(QStringLiteral("<e2e-%1@cliente.example>").arg(subject),
                                                     QString::fromUtf8(subject), QStringLiteral("Olá."))),
                     qPrintable(peers.error()));
        EngineSession session;
        const QString started = session.start(peers.caFile());
        QVERIFY2(started.isEmpty(), qPrintable(started));

        RecordingOperations operations;
        AppModelType::setInstance(session.model.get());
        UndoToast::setDefaultClock(&session.clock);
        Appearance::setDefaults(session.defaults.get());
        Appearance::setSystemDark(false);
        MainWindowState::setDefaultOperations(&operations);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, QStringLiteral("qrc:/Corvella/Main.qml"));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QQuickWindow* w = window.get();
        w->resize(1280, 820);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->requestActivate();

        QTRY_VERIFY(find(w, "tile_imap"));
        saveScreen(w, "e2e-welcome");
        click(w, find(w, "tile_imap"));
        QTRY_VERIFY(find(w, "addressField"));
        type(w, find(w, "addressField"), MailPeers::address());
        type(w, find(w, "passwordField"), MailPeers::password());
        type(w, find(w, "usernameField"), MailPeers::user());
        type(w, find(w, "imapHost"), QStringLiteral("127.0.0.1"));
        type(w, find(w, "smtpHost"), QStringLiteral("127.0.0.1"));
        QObject* form = w->findChild<QObject*>(QStringLiteral("passwordForm"));
        QVERIFY(form);
        QMetaObject::invokeMethod(form, "chooseSecurity", Q_ARG(QString, QStringLiteral("tls")));
        form->setProperty("imapPort", peers.imapPort());
        form->setProperty("smtpPort", peers.smtpTlsPort());
        saveScreen(w, "e2e-imap-form-filled");

        QStringList waiting;
        click(w, find(w, "connectButton"));
        // The waiting line, as long as the sheet shows it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (QQuickItem* line = find(w, "connectWaiting")) {
                    const QString text = line->property("text").toString();
                    if (!text.isEmpty() && (waiting.isEmpty() || waiting.last() != text)) {
                        waiting.append(text);
                        if (waiting.size() == 1)
                            saveScreen(w, "e2e-waiting");
                    }
                }
                return session.model->accountCount() == 1 && !find(w, "addressField");
            },
            60000));
        // Before the first status names the engine's phase the line is the general one; the phases
        // that follow keep their order (on loopback a phase can pass between two polls).
        QVERIFY2(!waiting.isEmpty(), "no waiting line was shown");
        const QStringList order = {QStringLiteral("Conferindo o acesso e buscando suas mensagens…"),
                                   QStringLiteral("Conferindo o acesso para receber e-mails…"),
                                   QStringLiteral("Recebimento confirmado. Conferindo o envio…"),
                                   QStringLiteral("Acesso confirmado. Buscando suas mensagens…")};
        qsizetype last = -1;
        for (const QString& text : waiting) {
            const qsizetype at = order.indexOf(text);
            QVERIFY2(at > last, qPrintable(waiting.join(" | ")));
            last = at;
        }

        // The main window took the welcome view's place and lists the three messages.
        QTRY_VERIFY(!find(w, "tile_imap"));
        for (const char* subject : {"Primeira", "Segunda", "Terceira"})
            QVERIFY2(session.waitForSubject(QString::fromUtf8(subject)), subject);
        QTRY_COMPARE_WITH_TIMEOUT(session.model->conversationList()->rowCount(), 3, 20000);
        saveScreen(w, "e2e-inbox-after-connect");
        AppModelType::setInstance(nullptr);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ConnectViewsEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ConnectViewsEndToEndTest.moc"
