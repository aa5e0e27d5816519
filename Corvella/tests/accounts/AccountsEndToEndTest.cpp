// The account settings through the real engine (its test variant) against Dovecot and aiosmtpd on
// loopback, the password in a private gnome-keyring: a rename typed into the accounts pane and a
// signature typed into its editor reach the engine and come back after a restart, and a refused
// rename keeps the typed name with its sentence.

#include "accounts/SignatureEditorState.h"
#include "components/Appearance.h"
#include "shell/ModelTypes.h"
#include "tests/support/EngineSession.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

QQuickItem* findVisible(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findVisible(child, name))
            return found;
    return nullptr;
}

// The accounts pane over the session's model, in a window of its own.
std::unique_ptr<QQuickWindow> openPane(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Corvella\nWindow { width: 640; height: 560; visible: true\n"
                      "  AccountsSettings { anchors.fill: parent } }",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window)
        qWarning() << component.errorString();
    return window;
}

void enterName(QQuickWindow* window, QQuickItem* field, const QString& name) {
    field->setProperty("text", name);
    field->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
}

// The engine's stored signature text of an account, read with "mail_signatures".
std::optional<QString> storedSignature(EngineSession& session, const QString& accountId) {
    const auto reply = session.call(QStringLiteral("mail_signatures"));
    if (!reply || !*reply)
        return std::nullopt;
    for (const auto& entry : QJsonDocument::fromJson(**reply).array())
        if (entry.toObject().value(QStringLiteral("accountId")).toString() == accountId)
            return entry.toObject().value(QStringLiteral("text")).toString();
    return std::nullopt;
}

} // namespace

class AccountsEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void renameAndSignatureSurviveARestart() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        EngineSession session;
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString accountId = session.accountId();
        QTRY_VERIFY_WITH_TIMEOUT(session.model->mailAccount(accountId).has_value(), 30000);

        AppModelType::setInstance(session.model.get());
        Appearance::setSystemDark(false);
        {
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/"));
            auto window = openPane(engine);
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QTRY_VERIFY(findVisible(window->contentItem(), "accountName"));
            QQuickItem* name = findVisible(window->contentItem(), "accountName");
            QCOMPARE(name->property("text").toString(), QString("Alice"));

            // 81 characters: the engine refuses, the field keeps them and the sentence shows.
            const QString tooLong(81, u'a');
            enterName(window.get(), name, tooLong);
            QTRY_VERIFY_WITH_TIMEOUT(findVisible(window->contentItem(), "accountError"), 30000);
            QCOMPARE(name->property("text").toString(), tooLong);
            QCOMPARE(session.model->mailAccount(accountId)->name, QString("Alice"));

            enterName(window.get(), name, QStringLiteral("  Trabalho  "));
            QTRY_COMPARE_WITH_TIMEOUT(session.model->mailAccount(accountId)->name, QString("Trabalho"),
                                      30000);
            // A success clears the earlier sentence.
            QTRY_VERIFY(!findVisible(window->contentItem(), "accountError"));

            // The signature goes to the engine a moment after the typing stops.
            auto* signature = findVisible(window->contentItem(), "signatureText");
            QVERIFY(signature);
            signature->setProperty("text", QStringLiteral("Alice\nEquipe de testes"));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return storedSignature(session, accountId) == QStringLiteral("Alice\nEquipe de testes");
                },
                20000));
        }

        // The old engine lets go of its data folder once the commands still on its threads have
        // ended, later on a busy machine: the restart is tried again while the folder is held, as a
        // person would reopen the application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QString restarted;
        QVERIFY(QTest::qWaitFor(
            [&] {
                session.reopen();
                restarted = session.start(peers.caFile());
                return restarted.isEmpty() || session.model->problemKind() != QLatin1String("busy");
            },
            40000));
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted + " " + session.model->problemKind() + " " +
                                                 session.model->problemText()));
        QTRY_VERIFY_WITH_TIMEOUT(session.model->mailAccount(accountId).has_value(), 30000);
        QCOMPARE(session.model->mailAccount(accountId)->name, QString("Trabalho"));
        AppModelType::setInstance(session.model.get());
        QTRY_VERIFY_WITH_TIMEOUT(session.model->signatures().count(accountId) == 1, 30000);
        SignatureEditorState editor;
        editor.setModel(session.model.get());
        editor.setAccountId(accountId);
        QCOMPARE(editor.text(), QString("Alice\nEquipe de testes"));
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    AccountsEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccountsEndToEndTest.moc"
