// Organizing mail through the real engine (its test variant) to Dovecot on loopback, the password
// in a private gnome-keyring: a rule made by driving the rule sheet files new mail into its folder
// on the server, and running it over the Inbox moves the older matches there too.

#include "components/Appearance.h"
#include "organize/RuleEditing.h"
#include "shell/ModelTypes.h"
#include "tests/support/EngineSession.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// A bill from contas@ to alice, dated as given.
QByteArray bill(const QString& messageId, const QString& subject, const QDateTime& date) {
    const QString text = QStringLiteral("From: Contas <contas@luz.example>\r\n"
                                        "To: %1\r\n"
                                        "Subject: %2\r\n"
                                        "Message-ID: %3\r\n"
                                        "Date: %4\r\n"
                                        "MIME-Version: 1.0\r\n"
                                        "Content-Type: text/plain; charset=utf-8\r\n"
                                        "\r\n"
                                        "Sua conta chegou.\r\n")
                             .arg(MailPeers::address(), subject, messageId,
                                  QLocale::c().toString(date.toUTC(), "ddd, dd MMM yyyy hh:mm:ss +0000"));
    return text.toUtf8();
}

QObject* find(QObject* root, const char* name) {
    if (root->objectName() == QLatin1String(name))
        return root;
    return root->findChild<QObject*>(QString::fromLatin1(name));
}

} // namespace

class OrganizeEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void aRuleFilesMailIntoItsFolder() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(peers.createFolder(QStringLiteral("Contas")), qPrintable(peers.error()));
        const QDateTime old(QDate(2025, 3, 5), QTime(9, 0), Qt::UTC);
        QStringList older;
        for (int i = 1; i <= 3; ++i) {
            older << QStringLiteral("<e2e-fatura-antiga-%1@luz.example>").arg(i);
            QVERIFY2(peers.append(QStringLiteral("INBOX"),
                                  bill(older.back(), QStringLiteral("Fatura antiga %1").arg(i), old.addDays(-i))),
                     qPrintable(peers.error()));
        }
        EngineSession session;
        const QString failed = session.connect(peers, 1, 1);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        AppModel& model = *session.model;
        for (int i = 1; i <= 3; ++i)
            QVERIFY(session.waitForSubject(QStringLiteral("Fatura antiga %1").arg(i)));

        // The rule, made by driving the sheet.
        AppModelType::setInstance(&model);
        Appearance::setSystemDark(false);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Corvella\nWindow { width: 560; height: 760; visible: true\n"
                          "  RuleSheet { objectName: \"sheet\"; Component.onCompleted: { editor.startFrom({}); open() } } }",
                          QUrl());
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto* sheet = find(window.get(), "sheet");
        QVERIFY(sheet);
        auto* editor = qvariant_cast<RuleEditor*>(sheet->property("editor"));
        QVERIFY(editor);
        QTRY_VERIFY(sheet->property("opened").toBool());
        editor->setName(QStringLiteral("Faturas"));
        editor->setFromContains(QStringLiteral("contas@"));
        editor->setAction(QStringLiteral("folder"));
        editor->setAccountId(session.accountId());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto& f : editor->folders())
                    if (f.toMap().value("name") == QLatin1String("Contas"))
                        return true;
                return false;
            }(),
            20000);
        for (const auto& f : editor->folders())
            if (f.toMap().value("name") == QLatin1String("Contas"))
                editor->setTarget(f.toMap().value("value").toString());
        QVERIFY(!editor->target().isEmpty());
        QObject* save = sheet->findChild<QObject*>(QStringLiteral("ruleSave"));
        QVERIFY(save && save->property("enabled").toBool());
        QMetaObject::invokeMethod(save, "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), 20000);
        QCOMPARE(model.rules().size(), size_t(1));
        const MailRule saved = model.rules().front();
        QCOMPARE(saved.target, QStringLiteral("Contas"));

        // A match that arrives after the rule goes to "Contas" on the server, not the inbox.
        const QString fresh = QStringLiteral("<e2e-fatura-nova@luz.example>");
        QVERIFY2(peers.append(QStringLiteral("INBOX"),
                              bill(fresh, QStringLiteral("Fatura nova"), QDateTime::currentDateTimeUtc().addSecs(60))),
                 qPrintable(peers.error()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                session.call(QStringLiteral("gmail_refresh"), {{"accountId", session.accountId()}});
                return QTest::qWaitFor([&] { return peers.foldersOf(fresh) == QStringList{"Contas"}; }, 3000);
            },
            60000));

        // Run over the inbox: the three older bills go too, and the settings say so.
        RulesSettingsModel settings;
        settings.setAppModel(&model);
        settings.applyNow(saved.id);
        QTRY_COMPARE_WITH_TIMEOUT(settings.result(), QStringLiteral("“Faturas” agiu em 3 conversas."), 30000);
        for (const auto& id : older)
            QVERIFY(QTest::qWaitFor([&] { return peers.foldersOf(id) == QStringList{"Contas"}; }, 30000));
        AppModelType::setInstance(nullptr);
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    OrganizeEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OrganizeEndToEndTest.moc"
