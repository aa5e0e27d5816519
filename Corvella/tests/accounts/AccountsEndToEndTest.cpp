// The account settings through the real engine (its test variant) against Dovecot and aiosmtpd on
// loopback, the password in a private gnome-keyring: a rename typed into the accounts pane and a
// signature typed into its editor reach the engine and come back after a restart, and a refused
// rename keeps the typed name with its sentence; sending addresses and reply templates made in the
// panes; a removal that leaves the server's mail; the mail and sign-in code preferences held by the
// engine across a restart; the usage metrics of a new connection and of a rename.

#include "accounts/SettingsPanesState.h"
#include "accounts/SignatureEditorState.h"
#include "components/Appearance.h"
#include "model/accounts/AccountLabels.h"
#include "model/metrics/UsageMetrics.h"
#include "shell/ModelTypes.h"
#include "tests/support/EngineSession.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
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

// A settings view (or any QML body) over the session's model, in a window of its own.
std::unique_ptr<QQuickWindow> openView(QQmlEngine& engine, const QByteArray& body, int height = 560) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Corvella\n"
                      "Window { width: 640; height: " +
                          QByteArray::number(height) + "; visible: true; color: Appearance.background\n" +
                          body + "\n}",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window)
        qWarning() << component.errorString();
    return window;
}

std::unique_ptr<QQuickWindow> openPane(QQmlEngine& engine) {
    return openView(engine, "AccountsSettings { anchors.fill: parent }");
}

bool shown(QQuickWindow* window) {
    if (!window || !QTest::qWaitForWindowExposed(window))
        return false;
    window->requestActivate();
    return QTest::qWaitForWindowActive(window);
}

// The visible item of that name in the window or in its popups.
QQuickItem* find(QQuickWindow* window, const QString& name) {
    return findVisible(window->contentItem(), name);
}

void press(QQuickItem* button) {
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    QMetaObject::invokeMethod(button, "clicked");
}

// A click in the middle of the item, as a person makes it.
void click(QQuickWindow* window, QQuickItem* item) {
    QVERIFY(item);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Replaces the field's text as a person would: select all, then type.
void type(QQuickWindow* window, QQuickItem* field, const QString& text) {
    QVERIFY(field);
    field->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The secret the keyring holds under the engine's attribute, empty when none.
QByteArray keyringSecret(const QString& key) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("account"), key});
    if (!tool.waitForFinished(20000))
        return "secret-tool hung";
    return tool.readAllStandardOutput();
}

// The engine's JSON answer to a command, or an empty document.
QJsonDocument answerOf(EngineSession& session, const QString& command) {
    const auto reply = session.call(command);
    if (!reply || !*reply)
        return {};
    return QJsonDocument::fromJson(**reply);
}

QStringList aliasAddresses(EngineSession& session) {
    QStringList out;
    for (const auto& entry : answerOf(session, QStringLiteral("mail_aliases")).array())
        out << entry.toObject().value(QStringLiteral("address")).toString();
    return out;
}

// The engine let go of its data folder and started again on it, as a person reopens the
// application. The old engine lets go once the commands still on its threads have ended, later on
// a busy machine, so the start is tried again while the folder is held.
QString restart(EngineSession& session, MailPeers& peers) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QString restarted;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            session.reopen();
            restarted = session.start(peers.caFile());
            return restarted.isEmpty() || session.model->problemKind() != QLatin1String("busy");
        },
        40000));
    if (!restarted.isEmpty())
        return restarted + " " + session.model->problemKind() + " " + session.model->problemText();
    AppModelType::setInstance(session.model.get());
    return {};
}

// The sidebar row and the list's banner of alice's account above the accounts pane, as a person
// sees them side by side.
std::unique_ptr<QQuickWindow> openStates(QQmlEngine& engine) {
    return openView(
        engine,
        "ColumnLayout { anchors.fill: parent; anchors.margins: 8; spacing: 6\n"
        "  AccountAttention { objectName: \"banner\"; Layout.fillWidth: true\n"
        "    property string reconnected: \"\"; onReconnect: id => reconnected = id }\n"
        "  AccountRow { objectName: \"row\"; Layout.fillWidth: true\n"
        "    account: ({ id: \"imap:alice@example.org\", name: \"Alice\", provider: \"imap\",\n"
        "                address: \"alice@example.org\", color: \"anil\" }) }\n"
        "  AccountsSettings { objectName: \"pane\"; Layout.fillWidth: true; Layout.fillHeight: true } }",
        760);
}

QString textIn(QQuickWindow* window, const QString& name) {
    QQuickItem* item = find(window, name);
    return item ? item->property("text").toString() : QStringLiteral("<absent>");
}

// The texts of the labels under an item, in order.
QStringList labelsUnder(QQuickItem* item) {
    QStringList out;
    if (!item)
        return out;
    for (QQuickItem* child : item->childItems()) {
        if (child->inherits("QQuickLabel") && child->isVisible())
            out << child->property("text").toString();
        out << labelsUnder(child);
    }
    return out;
}

// secret-tool's attributes of the secret stored under the engine's key: "name value" pairs.
QStringList secretAttributes(const QString& key) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("account"), key});
    if (!tool.waitForFinished(20000))
        return {};
    QStringList out;
    const QString all = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    for (const QString& line : all.split(u'\n')) {
        if (!line.startsWith(QLatin1String("attribute.")))
            continue;
        const qsizetype equals = line.indexOf(QLatin1String(" = "));
        out << line.mid(10, equals - 10) << line.mid(equals + 3);
    }
    return out;
}

bool runSecretTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!input.isEmpty()) {
        tool.write(input);
        tool.closeWriteChannel();
    }
    return tool.waitForFinished(20000) && tool.exitCode() == 0;
}

// The account detail scrolled to its end, where the busy and error rows are.
void scrollDetailToEnd(QQuickWindow* window) {
    QQuickItem* detail = find(window, "accountDetail");
    QVERIFY(detail);
    auto* flick = detail->property("contentItem").value<QQuickItem*>();
    QVERIFY(flick);
    flick->setProperty("contentY",
                       std::max(0.0, flick->property("contentHeight").toReal() - flick->height()));
}

void saveScreen(QQuickWindow* window, const QString& name) {
    const QString folder = QStringLiteral(CORVELLA_SCREENS);
    QDir().mkpath(folder);
    QTest::qWait(200);
    window->grabWindow().save(folder + "/" + name + ".png");
}

// The connection events of the usage metrics' queue with their providers: "connection_started imap".
QStringList queuedConnections(const UsageMetrics& metrics) {
    QStringList out;
    for (const auto& item : metrics.state().queue)
        if (item.event.startsWith(QLatin1String("connection_")))
            out << item.event + " " + item.provider;
    return out;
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

            // 2,001 characters: the engine refuses them, the editor keeps them and shows the red
            // line, and the stored signature stays the last one taken.
            const QString overLimit(2001, u'b');
            signature->setProperty("text", overLimit);
            QTRY_VERIFY_WITH_TIMEOUT(findVisible(window->contentItem(), "signatureError"), 20000);
            QCOMPARE(signature->property("text").toString(), overLimit);
            QCOMPARE(storedSignature(session, accountId), QStringLiteral("Alice\nEquipe de testes"));
        }

        const QString restarted = restart(session, peers);
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        QTRY_VERIFY_WITH_TIMEOUT(session.model->mailAccount(accountId).has_value(), 30000);
        QCOMPARE(session.model->mailAccount(accountId)->name, QString("Trabalho"));
        QTRY_VERIFY_WITH_TIMEOUT(session.model->signatures().count(accountId) == 1, 30000);
        SignatureEditorState editor;
        editor.setModel(session.model.get());
        editor.setAccountId(accountId);
        QCOMPARE(editor.text(), QString("Alice\nEquipe de testes"));
    }

    // The account's own address is refused with the sheet's message; another is listed in lower
    // case and deleting it removes it. A template made in the mail pane fills in the addressee's
    // first name when a composer inserts it.
    void aliasesAndTemplatesReachTheEngine() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        EngineSession session;
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QTRY_VERIFY_WITH_TIMEOUT(session.model->mailAccount(session.accountId()).has_value(), 30000);
        AppModelType::setInstance(session.model.get());
        Appearance::setSystemDark(false);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        {
            auto window = openPane(engine);
            QVERIFY(shown(window.get()));
            QTRY_VERIFY(find(window.get(), "aliasAdd"));
            press(find(window.get(), "aliasAdd"));
            QTRY_VERIFY(find(window.get(), "aliasAddress"));
            find(window.get(), "aliasAddress")->setProperty("text", MailPeers::address());
            press(find(window.get(), "aliasSave"));
            QTRY_VERIFY_WITH_TIMEOUT(find(window.get(), "aliasError"), 30000);
            QVERIFY(aliasAddresses(session).isEmpty());

            find(window.get(), "aliasAddress")->setProperty("text", QStringLiteral("Vendas@Example.org"));
            find(window.get(), "aliasName")->setProperty("text", QStringLiteral("Vendas"));
            press(find(window.get(), "aliasSave"));
            QTRY_VERIFY_WITH_TIMEOUT(find(window.get(), "aliasRow_vendas@example.org"), 30000);
            QTRY_VERIFY(!window->findChild<QObject*>("aliasSheet")->property("visible").toBool());
            QCOMPARE(aliasAddresses(session), QStringList{"vendas@example.org"});

            auto* row = find(window.get(), "aliasRow_vendas@example.org");
            press(findVisible(row, "aliasDelete"));
            QTRY_VERIFY_WITH_TIMEOUT(!find(window.get(), "aliasRow_vendas@example.org"), 30000);
            QVERIFY(aliasAddresses(session).isEmpty());
        }
        {
            auto window = openView(engine, "MailSettings { anchors.fill: parent }");
            QVERIFY(shown(window.get()));
            QTRY_VERIFY(find(window.get(), "templateAdd"));
            press(find(window.get(), "templateAdd"));
            QTRY_VERIFY(find(window.get(), "templateName"));
            find(window.get(), "templateName")->setProperty("text", QStringLiteral("Obrigado"));
            find(window.get(), "templateBody")->setProperty("text", QStringLiteral("Oi {nome}, obrigado!"));
            press(find(window.get(), "templateSave"));
            QTRY_COMPARE_WITH_TIMEOUT(session.model->templates().size(), size_t(1), 30000);
            const QJsonArray stored = answerOf(session, QStringLiteral("mail_templates")).array();
            QCOMPARE(stored.size(), 1);
            QCOMPARE(stored[0].toObject().value("name").toString(), QString("Obrigado"));
        }
        {
            auto window = openView(
                engine,
                "ColumnLayout { anchors.fill: parent; anchors.margins: 12\n"
                "  TextArea { id: body; objectName: \"body\"; text: \"\"; Layout.fillWidth: true }\n"
                "  TemplatesMenu { objectName: \"menu\"; composerText: body.text\n"
                "    addressee: \"Ana Souza\"; onInsert: filled => body.insert(body.length, filled) }\n"
                "  Item { Layout.fillHeight: true } }");
            QVERIFY(shown(window.get()));
            auto* menu = find(window.get(), "menu");
            QVERIFY(menu);
            const QPointF centre = menu->mapToScene(QPointF(menu->width() / 2, menu->height() / 2));
            QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
            const QString id = session.model->templates().front().id;
            QTRY_VERIFY(find(window.get(), "template_" + id));
            auto* item = find(window.get(), "template_" + id);
            QTest::mouseClick(window.get(), Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
            QTRY_COMPARE(find(window.get(), "body")->property("text").toString(),
                         QString("Oi Ana, obrigado!"));
        }
    }

    // The removal asks with the generic message of a password account; afterwards the pane has
    // no account to show, the keyring no secret, and the server still every message.
    void removalLeavesTheServersMail() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        for (const char* subject : {"Primeira", "Segunda"})
            QVERIFY2(peers.append(QStringLiteral("INBOX"),
                                  MailPeers::message(QStringLiteral("<%1@cliente.example>").arg(subject),
                                                     QString::fromUtf8(subject), QStringLiteral("Olá.")),
                                  {QStringLiteral("dated")}),
                     qPrintable(peers.error()));
        EngineSession session;
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(session.waitForSubject(QStringLiteral("Segunda")));
        const QString key = QStringLiteral("password:imap:") + MailPeers::address();
        QCOMPARE(keyringSecret(key), MailPeers::password().toUtf8());
        AppModelType::setInstance(session.model.get());
        Appearance::setSystemDark(false);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto window = openPane(engine);
        QVERIFY(shown(window.get()));
        QTRY_VERIFY(find(window.get(), "removeAccount"));
        press(find(window.get(), "removeAccount"));
        auto* dialog = window->findChild<QObject*>("removalDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(),
                 QStringLiteral("Remover alice@example.org deste computador?"));
        QCOMPARE(find(window.get(), "removalMessage")->property("text").toString(),
                 removalMessage(QStringLiteral("imap"), QString()));
        // "Remover" accepts the dialog (its click is covered over the scripted engine).
        QVERIFY(find(window.get(), "removalConfirm"));
        QMetaObject::invokeMethod(dialog, "accept");
        QVERIFY2(QTest::qWaitFor([&] { return find(window.get(), "chooseAccount") != nullptr; }, 30000),
                 qPrintable(textIn(window.get(), "accountError") + " busy " +
                            QString::number(session.model->accountBusy()) + " accounts " +
                            QString::number(session.model->accountCount())));
        QCOMPARE(session.model->accountCount(), 0);
        QTRY_COMPARE(keyringSecret(key), QByteArray());
        const QJsonArray inbox = peers.mailbox().value(QStringLiteral("INBOX")).toArray();
        QCOMPARE(inbox.size(), 2);
    }

    // A send delay of 30 s, snooze sharing and both sign-in code switches, chosen in the panes,
    // are the engine's after a restart.
    void engineSettingsHoldAfterARestart() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        EngineSession session;
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        AppModelType::setInstance(session.model.get());
        Appearance::setSystemDark(false);
        bool copy = false;
        bool archive = false;
        {
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/"));
            auto window = openView(engine, "MailSettings { anchors.fill: parent }");
            QVERIFY(shown(window.get()));
            auto* mail = qobject_cast<MailSettingsState*>(window->findChild<QObject*>("mailState"));
            QVERIFY(mail);
            auto* delay = find(window.get(), "sendDelay");
            QVERIFY(delay);
            int thirty = -1;
            const QVariantList options = mail->delayOptions();
            for (int i = 0; i < options.size(); ++i)
                if (options[i].toMap().value("seconds").toInt() == 30)
                    thirty = i;
            QVERIFY(thirty >= 0);
            QMetaObject::invokeMethod(delay, "activated", Q_ARG(int, thirty));
            QTRY_COMPARE_WITH_TIMEOUT(mail->sendDelay(), 30, 30000);
            auto* snooze = find(window.get(), "snoozeSync");
            QVERIFY(snooze);
            QVERIFY(!mail->snoozeSync());
            QMetaObject::invokeMethod(snooze, "toggle");
            QMetaObject::invokeMethod(snooze, "toggled");
            QTRY_VERIFY_WITH_TIMEOUT(mail->snoozeSync(), 30000);

            auto notifyWindow = openView(engine, "NotifySettings { anchors.fill: parent }");
            QVERIFY(shown(notifyWindow.get()));
            auto* notify =
                qobject_cast<NotifySettingsState*>(notifyWindow->findChild<QObject*>("notifyState"));
            QVERIFY(notify);
            QTRY_VERIFY_WITH_TIMEOUT(find(notifyWindow.get(), "copyCode"), 30000);
            // Each switch turned from where the engine had it.
            copy = !notify->copyCode();
            archive = !notify->archiveCode();
            for (const char* name : {"copyCode", "archiveCode"}) {
                auto* toggle = find(notifyWindow.get(), name);
                const bool before = toggle->property("checked").toBool();
                QMetaObject::invokeMethod(toggle, "toggle");
                QMetaObject::invokeMethod(toggle, "toggled");
                QTRY_VERIFY_WITH_TIMEOUT(toggle->property("checked").toBool() != before, 30000);
            }
            QTRY_COMPARE(notify->copyCode(), copy);
            QCOMPARE(notify->archiveCode(), archive);
        }

        const QString restarted = restart(session, peers);
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        MailSettingsState mail;
        mail.setModel(session.model.get());
        QTRY_COMPARE_WITH_TIMEOUT(mail.sendDelay(), 30, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(mail.snoozeSync(), 30000);
        NotifySettingsState notify;
        notify.setModel(session.model.get());
        notify.loadSignIn();
        QTRY_VERIFY_WITH_TIMEOUT(notify.hasSignIn(), 30000);
        QCOMPARE(notify.copyCode(), copy);
        QCOMPARE(notify.archiveCode(), archive);
    }

    // The server stops taking the stored password: the watcher's next sign-in is refused, so the
    // banner offers "Entrar de novo", the sidebar row reads it in red and the pane shows the
    // expired-access section; the new password through the pane's sheet brings the account back.
    void repairOfExpiredAccess() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        EngineSession session;
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString id = session.accountId();
        AppModelType::setInstance(session.model.get());
        Appearance::setSystemDark(false);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto window = openStates(engine);
        QQuickWindow* w = window.get();
        QVERIFY(shown(w));
        QTRY_VERIFY_WITH_TIMEOUT(textIn(w, "syncStateText").startsWith("Em tempo real"), 60000);
        QVERIFY(!find(w, "banner"));

        // aiosmtpd takes "s3cret" too, so only the IMAP side changes.
        QVERIFY2(peers.setImapPassword(QStringLiteral("s3cret")), qPrintable(peers.error()));
        QVERIFY2(peers.dropImapSessions(), qPrintable(peers.error()));
        QTRY_VERIFY_WITH_TIMEOUT(find(w, "attentionRow_" + id), 60000);
        QVERIFY(labelsUnder(find(w, "attentionRow_" + id)).contains("Acesso expirado"));
        QCOMPARE(textIn(w, "attentionRepair"), QString("Entrar de novo"));
        QTRY_COMPARE(textIn(w, "accountRowState"), QString("Entrar de novo"));
        QCOMPARE(find(w, "accountRowState")->property("color").value<QColor>(),
                 find(w, "syncStateText")->property("color").value<QColor>()); // the red of the states
        QCOMPARE(textIn(w, "attentionText"),
                 QString("O acesso a esta conta expirou. Entre de novo para voltar a receber mensagens."));
        QCOMPARE(textIn(w, "syncStateText"), QString("Acesso expirado"));
        saveScreen(w, "expired-access");
        // The banner's button asks its host to reconnect.
        press(find(w, "attentionRepair"));
        QCOMPARE(find(w, "banner")->property("reconnected").toString(), id);

        press(find(w, "attentionButton"));
        QTRY_VERIFY(find(w, "passwordField"));
        QCOMPARE(textIn(w, "addressField"), MailPeers::address());
        type(w, find(w, "passwordField"), QStringLiteral("s3cret"));
        click(w, find(w, "connectButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!find(w, "passwordField"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(textIn(w, "syncStateText").startsWith("Em tempo real"), 60000);
        QTRY_VERIFY(!find(w, "banner"));
        QCOMPARE(textIn(w, "accountRowState"), MailPeers::address());
        QCOMPARE(session.model->accountCount(), 1);
        saveScreen(w, "expired-access-repaired");
    }

    // The keyring loses the account's secret: the watcher cannot sign in again and the sync stops.
    // The banner's "Tentar de novo" and the pane's show the keyring's sentence; with the secret
    // back the pane's button brings the account back and the sentence goes.
    void repairOfAStoppedSync() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        EngineSession session;
        const QString failed = session.connect(peers);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString id = session.accountId();
        const QString key = QStringLiteral("password:imap:") + MailPeers::address();
        const QStringList attributes = secretAttributes(key);
        QVERIFY2(attributes.size() >= 2, qPrintable(attributes.join(' ')));
        AppModelType::setInstance(session.model.get());
        Appearance::setSystemDark(false);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto window = openStates(engine);
        QQuickWindow* w = window.get();
        QVERIFY(shown(w));
        QTRY_VERIFY_WITH_TIMEOUT(textIn(w, "syncStateText").startsWith("Em tempo real"), 60000);

        QVERIFY(runSecretTool(QStringList{QStringLiteral("clear")} + attributes));
        QCOMPARE(keyringSecret(key), QByteArray());
        QVERIFY2(peers.dropImapSessions(), qPrintable(peers.error()));
        QTRY_VERIFY_WITH_TIMEOUT(find(w, "attentionRow_" + id), 60000);
        QVERIFY(labelsUnder(find(w, "attentionRow_" + id)).contains("A sincronização parou"));
        QCOMPARE(textIn(w, "attentionRepair"), QString("Tentar de novo"));
        QCOMPARE(textIn(w, "attentionText"), QString("A sincronização desta conta parou."));
        const QString keyring = QStringLiteral(
            "Não foi possível acessar o Chaveiro. Verifique se ele está desbloqueado e tente novamente.");
        press(find(w, "attentionRepair"));
        QTRY_COMPARE_WITH_TIMEOUT(textIn(w, "attentionError"), keyring, 60000);
        saveScreen(w, "stopped-sync-banner");
        QTRY_VERIFY(!session.model->accountBusy());
        press(find(w, "attentionButton"));
        QTRY_COMPARE_WITH_TIMEOUT(textIn(w, "accountError"), keyring, 60000);
        scrollDetailToEnd(w);
        saveScreen(w, "stopped-sync-pane");

        QVERIFY(runSecretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=Corvella")} +
                                  attributes,
                              MailPeers::password().toUtf8()));
        QCOMPARE(keyringSecret(key), MailPeers::password().toUtf8());
        QTRY_VERIFY(!session.model->accountBusy());
        press(find(w, "attentionButton"));
        // The busy row shows at once, for as long as the refresh runs.
        QVERIFY(find(w, "busyRow"));
        QTRY_VERIFY_WITH_TIMEOUT(textIn(w, "syncStateText").startsWith("Em tempo real"), 60000);
        QTRY_VERIFY(!find(w, "accountError"));
        // The account leaves the banner; the banner's own last sentence stays until its next retry.
        QTRY_VERIFY(!find(w, "attentionRow_" + id));
        saveScreen(w, "stopped-sync-repaired");
    }

    // With metrics on, a new connection queues its start and its success with the provider; a
    // rename typed into the pane queues none.
    void metricsCountNewConnectionsOnly() {
        // Nothing listens there: the queue stays as it was recorded.
        qputenv("CORVELLA_METRICS_BASE_URL", "https://127.0.0.1:9/");
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        EngineSession session;
        const QString started = session.start(peers.caFile());
        QVERIFY2(started.isEmpty(), qPrintable(started));
        UsageMetrics& metrics = session.model->metrics();
        QVERIFY(metrics.available());
        metrics.setEnabled(true, false);
        QVERIFY(metrics.enabled());
        QCOMPARE(session.signIn(EngineSession::aliceRequest(peers)), std::optional<QString>());
        const QStringList connected{"connection_started imap", "connection_succeeded imap"};
        QCOMPARE(queuedConnections(metrics), connected);

        AppModelType::setInstance(session.model.get());
        Appearance::setSystemDark(false);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto window = openPane(engine);
        QVERIFY(shown(window.get()));
        QTRY_VERIFY(find(window.get(), "accountName"));
        enterName(window.get(), find(window.get(), "accountName"), QStringLiteral("Trabalho"));
        QTRY_COMPARE_WITH_TIMEOUT(session.model->mailAccount(session.accountId())->name, QString("Trabalho"),
                                  30000);
        QTRY_VERIFY(!session.model->accountBusy());
        QCOMPARE(queuedConnections(metrics), connected);
        metrics.setEnabled(false, false);
        qunsetenv("CORVELLA_METRICS_BASE_URL");
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    AccountsEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccountsEndToEndTest.moc"
