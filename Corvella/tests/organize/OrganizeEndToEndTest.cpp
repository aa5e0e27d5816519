// Organizing mail through the real engine (its test variant) to Dovecot on loopback, the password
// in a private gnome-keyring: a rule made by driving the rule sheet files new mail into its folder
// on the server, and running it over the Inbox moves the older matches there too.

#include "components/Appearance.h"
#include "organize/RuleEditing.h"
#include "shell/ModelTypes.h"
#include "tests/support/EngineSession.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QMap>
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

// Whether every one of `ids` is in `folder` and nowhere else, read in one look at the server.
bool allIn(MailPeers& peers, const QStringList& ids, const QString& folder) {
    const QJsonObject box = peers.mailbox();
    QMap<QString, QStringList> where;
    for (auto f = box.begin(); f != box.end(); ++f)
        for (const auto& message : f.value().toArray())
            where[message.toObject()[QStringLiteral("messageId")].toString()].append(f.key());
    return std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return where.value(id) == QStringList{folder}; });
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
            QVERIFY2(
                peers.append(QStringLiteral("INBOX"),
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
                          "  RuleSheet { objectName: \"sheet\"; Component.onCompleted: { "
                          "editor.startFrom({}); open() } } }",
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
        QVERIFY2(peers.append(QStringLiteral("INBOX"), bill(fresh, QStringLiteral("Fatura nova"),
                                                            QDateTime::currentDateTimeUtc().addSecs(60))),
                 qPrintable(peers.error()));
        // A refresh reads it at once, whether or not the watcher has seen it yet.
        auto refreshed = session.call(QStringLiteral("gmail_refresh"), {{"accountId", session.accountId()}});
        QVERIFY(refreshed && *refreshed);
        QVERIFY(MailPeers::serverShows([&] { return peers.foldersOf(fresh) == QStringList{"Contas"}; }));

        // Run over the inbox: the three older bills go too, and the settings say so.
        RulesSettingsModel settings;
        settings.setAppModel(&model);
        settings.applyNow(saved.id);
        QTRY_COMPARE_WITH_TIMEOUT(settings.result(), QStringLiteral("“Faturas” agiu em 3 conversas."), 30000);
        QVERIFY(MailPeers::serverShows([&] { return allIn(peers, older, QStringLiteral("Contas")); }));
        AppModelType::setInstance(nullptr);
    }

    // A batch archive with its one undo: taken back within the worker's delay nothing moves on the
    // server; left alone, every conversation reaches Archive.
    void aBatchArchiveUndoesAsOne() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        const int count = 20;
        QStringList ids;
        for (int i = 1; i <= count; ++i) {
            ids << QStringLiteral("<e2e-lote-%1@cliente.example>").arg(i);
            QVERIFY2(peers.append(QStringLiteral("INBOX"),
                                  MailPeers::message(ids.back(), QStringLiteral("Lote %1").arg(i),
                                                     QStringLiteral("Item %1").arg(i))),
                     qPrintable(peers.error()));
        }
        EngineSession session;
        // A long delay, so the combined undo comes before any move reaches the server.
        const QString failed = session.connect(peers, 20, 1);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        AppModel& model = *session.model;
        auto inbox = [&] {
            std::vector<Conversation> out;
            for (const auto& c : model.conversationValues())
                if (!c.folder && !c.hidden && c.subject.startsWith(QLatin1String("Lote ")))
                    out.push_back(c);
            return out;
        };
        QVERIFY(QTest::qWaitFor([&] { return int(inbox().size()) == count; }, 30000));

        bool done = false;
        model.moveConversations(inbox(), {MoveTarget::Kind::archive, {}, {}}, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(model.undo());
        QCOMPARE(model.undo()->text, QStringLiteral("%1 conversas arquivadas.").arg(count));
        QVERIFY(inbox().empty());
        model.undo()->run();
        QTRY_COMPARE_WITH_TIMEOUT(int(inbox().size()), count, 30000);
        QTest::qWait(22000); // past the worker's delay
        QVERIFY(allIn(peers, ids, QStringLiteral("INBOX")));

        // Archived again and left alone: all of them reach Archive.
        auto timed =
            session.call(QStringLiteral("engine_probe_queue_timing"),
                         {{"moveDelaySeconds", 1}, {"starDelaySeconds", 1}, {"wakeMilliseconds", 100}});
        QVERIFY(timed && *timed);
        done = false;
        model.moveConversations(inbox(), {MoveTarget::Kind::archive, {}, {}}, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(MailPeers::serverShows([&] { return allIn(peers, ids, QStringLiteral("Archive")); }, 60000));
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    OrganizeEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OrganizeEndToEndTest.moc"
