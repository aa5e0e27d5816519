// Organizing mail through the real engine (its test variant) to Dovecot on loopback, the password
// in a private gnome-keyring: a rule made by driving the rule sheet files new mail into its folder
// on the server, and running it over the Inbox moves the older matches there too; a batch archive
// over two accounts undoes as one; a list row dragged with the real pointer lands in its folder.

#include "components/Appearance.h"
#include "model/mail/InboxState.h"
#include "model/mail/MoveTargets.h"
#include "organize/RuleEditing.h"
#include "organize/SelectionPane.h"
#include "shell/ModelTypes.h"
#include "shell/UndoToast.h"
#include "tests/support/EngineSession.h"
#include "tests/support/XTestPointer.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Conversations per account in the batch: two full accounts, as many as a snapshot shows of each.
constexpr int kBatchPerAccount = 100;
// The worker's delay while a batch is archived and taken back: far longer than the batch and its
// undo can take in a debug build on a busy machine, so nothing reaches the server before the undo.
// Nobody waits for it: once undone, the worker holds no action of either account.
constexpr int kUndoRunMoveDelaySeconds = 900;
// How long a whole batch (or its undo) of the 200 may take in a debug build on a busy machine.
constexpr int kBatchTimeoutMs = 100000;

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
    return std::all_of(ids.begin(), ids.end(),
                       [&](const QString& id) { return where.value(id) == QStringList{folder}; });
}

// The first visible item under `root` whose property `name` holds `value` (list delegates are not
// children of the list as objects, so the walk goes through the visual tree).
QQuickItem* itemWith(QQuickItem* root, const char* name, const QString& value) {
    for (QQuickItem* child : root->childItems()) {
        if (child->isVisible() && child->property(name).toString() == value)
            return child;
        if (QQuickItem* found = itemWith(child, name, value))
            return found;
    }
    return nullptr;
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
                // Arrived on their dates: mail from before the rule, which only "apply now" reaches.
                peers.append(QStringLiteral("INBOX"),
                             bill(older.back(), QStringLiteral("Fatura antiga %1").arg(i), old.addDays(-i)),
                             {QStringLiteral("dated")}),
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
        // The watcher reads it (IDLE) and the rule files it.
        QVERIFY(MailPeers::serverShows([&] { return peers.foldersOf(fresh) == QStringList{"Contas"}; }));

        // Run over the inbox: the three older bills go too, and the settings say so.
        RulesSettingsModel settings;
        settings.setAppModel(&model);
        settings.applyNow(saved.id);
        QTRY_COMPARE_WITH_TIMEOUT(settings.result(), QStringLiteral("“Faturas” agiu em 3 conversas."), 30000);
        QVERIFY(MailPeers::serverShows([&] { return allIn(peers, older, QStringLiteral("Contas")); }));
        AppModelType::setInstance(nullptr);
    }

    // Conversations of two accounts, all archived from the selection pane with one undo: taken back
    // within the worker's delay, nothing moves on the server; archived again and left alone, every
    // one reaches Archive.
    void aBatchArchiveUndoesAsOne() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        const QStringList users{MailPeers::user(), QStringLiteral("bruno")};
        const int perUser = kBatchPerAccount;
        for (const auto& user : users) {
            QList<QByteArray> messages;
            for (int i = 1; i <= perUser; ++i)
                messages << MailPeers::message(
                    QStringLiteral("<e2e-lote-%1-%2@cliente.example>").arg(user).arg(i),
                    QStringLiteral("Lote %1 %2").arg(user).arg(i), QStringLiteral("Item %1").arg(i));
            QVERIFY2(peers.appendMany(QStringLiteral("INBOX"), messages, user), qPrintable(peers.error()));
        }
        EngineSession session;
        // A long delay, so the combined undo comes before any move reaches the server.
        const QString failed = session.connect(peers, kUndoRunMoveDelaySeconds, 1);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const auto bruno = session.signIn(
            EngineSession::userRequest(peers, users[1], QStringLiteral("Bruno"), QStringLiteral("mata")));
        QVERIFY2(!bruno, qPrintable(bruno.value_or(QString())));
        AppModel& model = *session.model;
        auto inbox = [&] {
            QStringList out;
            for (const auto& c : model.conversationValues())
                if (!c.folder && !c.hidden && c.subject.startsWith(QLatin1String("Lote ")))
                    out << c.id;
            return out;
        };
        const int count = perUser * int(users.size());
        QVERIFY(QTest::qWaitFor([&] { return int(inbox().size()) == count; }, 30000));
        auto serverCount = [&](const QString& folder) {
            int n = 0;
            for (const auto& user : users)
                n += int(peers.mailbox(user)[folder].toArray().size());
            return n;
        };
        // The actions the engine's worker still holds of both accounts, in any state.
        auto heldActions = [&] {
            int n = 0;
            for (const auto& user : users) {
                auto held = session.call(QStringLiteral("engine_probe_queued_actions"),
                                         {{"accountId", session.accountId(user)}});
                bool ok = false;
                const int of = held && *held ? (**held).toInt(&ok) : 0;
                if (!ok)
                    return -1;
                n += of;
            }
            return n;
        };
        auto movesSent = [&] {
            auto seen = session.call(QStringLiteral("engine_probe_commands"), {{"name", "mail_move"}});
            bool ok = false;
            const int n = seen && *seen ? (**seen).toInt(&ok) : 0;
            return ok ? n : -1;
        };

        // "Arquivar" in the pane over all of them: one "mail_move" each, every reply's own offer
        // shown in turn, then the combined one.
        // The list beside the test, photographed once half the rows have left.
        AppModelType::setInstance(&model);
        Appearance::setSystemDark(false);
        InboxState shown;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("testInbox"), &shown);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Corvella\nWindow { width: 560; height: 760; visible: true\n"
                          "  color: Appearance.background\n"
                          "  ConversationList { anchors.fill: parent; inbox: testInbox } }",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QImage midBatch;

        QSet<QUuid> singleOffers;
        QObject::connect(&model, &AppModel::undoChanged, &model, [&] {
            if (model.undo() && model.undo()->text == QLatin1String("Arquivada."))
                singleOffers.insert(model.undo()->id);
            if (midBatch.isNull() && singleOffers.size() == count / 2)
                midBatch = window->grabWindow();
        });
        const QString combined = QStringLiteral("%1 conversas arquivadas.").arg(count);
        auto archiveAll = [&] {
            InboxState selection;
            selection.selectMany(inbox());
            SelectionPane pane;
            pane.setAppModelObject(&model);
            pane.setInboxObject(&selection);
            QVERIFY(pane.shown());
            const int movesBefore = movesSent();
            const QUuid earlier = model.undo() ? model.undo()->id : QUuid();
            pane.archive();
            QVERIFY(!pane.shown());
            QTRY_VERIFY_WITH_TIMEOUT(model.undo() && model.undo()->id != earlier &&
                                         model.undo()->text == combined,
                                     kBatchTimeoutMs);
            QCOMPARE(movesSent() - movesBefore, count);
        };
        archiveAll();
        QCOMPARE(singleOffers.size(), count);
        QCOMPARE(heldActions(), count); // each move waits in the worker
        QVERIFY(!midBatch.isNull());
        QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
        QVERIFY(midBatch.save(QStringLiteral(CORVELLA_SCREENS "/organize-list-mid-batch.png")));
        QVERIFY(inbox().empty());
        // "Desfazer" on the toast.
        UndoToast toast(model, session.clock);
        QVERIFY(toast.canUndo());
        toast.undo();
        QTRY_COMPARE_WITH_TIMEOUT(int(inbox().size()), count, kBatchTimeoutMs);
        // Every move was taken back while still waiting: the worker holds nothing that could reach
        // the server later, and nothing reached it before.
        QTRY_COMPARE(heldActions(), 0);
        QCOMPARE(serverCount(QStringLiteral("INBOX")), count);
        QCOMPARE(serverCount(QStringLiteral("Archive")), 0);

        // Archived again and left alone: all of them reach Archive.
        auto timed =
            session.call(QStringLiteral("engine_probe_queue_timing"),
                         {{"moveDelaySeconds", 1}, {"starDelaySeconds", 1}, {"wakeMilliseconds", 100}});
        QVERIFY(timed && *timed);
        archiveAll();
        QVERIFY(MailPeers::serverShows([&] { return serverCount(QStringLiteral("Archive")) == count; },
                                       kBatchTimeoutMs));
        QCOMPARE(serverCount(QStringLiteral("INBOX")), 0);
        AppModelType::setInstance(nullptr);
    }

    // A row of the conversation list dragged with the real pointer (XTEST) onto an account's folder
    // row: the row leaves, the move is offered for undo and the message is in that folder on the
    // server. Plain text that carries the same identifiers is refused by the same row.
    void aDraggedRowMovesToItsFolder() {
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(peers.createFolder(QStringLiteral("Projetos")), qPrintable(peers.error()));
        const QString messageId = QStringLiteral("<e2e-arrastada@cliente.example>");
        QVERIFY2(peers.append(QStringLiteral("INBOX"),
                              MailPeers::message(messageId, QStringLiteral("Planta da obra"),
                                                 QStringLiteral("Segue a planta."))),
                 qPrintable(peers.error()));
        EngineSession session;
        const QString failed = session.connect(peers, 1, 1);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        AppModel& model = *session.model;
        const auto conversation = session.waitForSubject(QStringLiteral("Planta da obra"));
        QVERIFY(conversation);
        const QString id = conversation->id;
        // The folder rows come from the account's folder list, which the engine then knows too.
        auto folders = session.call(QStringLiteral("mail_folders"), {{"accountId", session.accountId()}});
        QVERIFY(folders && *folders);
        QString projetos;
        for (const auto& option : QJsonDocument::fromJson(**folders).array())
            if (option.toObject()[QStringLiteral("title")].toString() == QLatin1String("Projetos"))
                projetos = option.toObject()[QStringLiteral("target")].toString();
        QVERIFY2(!projetos.isEmpty(), (**folders).constData());

        AppModelType::setInstance(&model);
        Appearance::setSystemDark(false);
        InboxState inbox;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("testInbox"), &inbox);
        engine.rootContext()->setContextProperty(QStringLiteral("testAccount"), session.accountId());
        engine.rootContext()->setContextProperty(QStringLiteral("projetosTarget"), projetos);
        engine.rootContext()->setContextProperty(QStringLiteral("plainPayload"),
                                                 ConversationDrop::prefix + id);
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Corvella\n"
            "Window { width: 900; height: 620; visible: true; color: Appearance.background\n"
            "  property bool plainStarted: false\n"
            "  property bool plainDragging: plainProxy.Drag.active\n"
            "  Row { anchors.fill: parent\n"
            "    ConversationList { objectName: \"list\"; width: 560; height: parent.height; inbox: "
            "testInbox }\n"
            "    Column { width: 340; spacing: 40; topPadding: 80\n"
            "      Rectangle { objectName: \"projetosRow\"; width: 300; height: 32; radius: 6; color: "
            "\"transparent\"\n"
            "        Label { x: 12; anchors.verticalCenter: parent.verticalCenter; text: \"Projetos\" }\n"
            "        ConversationDrop { objectName: \"projetosDrop\"; anchors.fill: parent; target.inbox: "
            "testInbox\n"

            "          target.account: testAccount; target.folderTarget: projetosTarget; target.folderTitle: "
            "\"Projetos\" } }\n"
            "      Rectangle { objectName: \"plainSource\"; width: 300; height: 32; color: \"#eeeeee\"\n"
            "        Label { x: 12; anchors.verticalCenter: parent.verticalCenter; text: plainPayload }\n"
            "        MouseArea { id: plainMouse; anchors.fill: parent; drag.target: plainProxy }\n"
            "        Item { id: plainProxy; Drag.active: plainMouse.drag.active; Drag.dragType: "
            "Drag.Automatic\n"
            "          Drag.supportedActions: Qt.MoveAction; Drag.mimeData: ({ \"text/plain\": plainPayload "
            "})\n"
            "          Drag.onDragStarted: plainStarted = true } } } } }",
            QUrl());
        std::unique_ptr<QObject> root(component.create());
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* drop = qobject_cast<QQuickItem*>(find(window, "projetosDrop"));
        auto* list = find(window, "list");
        QVERIFY(drop && list);
        // The gesture's thread reads these; the main thread sets them as the drag goes (a platform
        // drag's nested loop still runs timers).
        std::atomic<bool> targeted = false;
        std::atomic<bool> plainStarted = false;
        bool everTargeted = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (drop->property("targeted").toBool()) {
                everTargeted = true;
                targeted = true;
            }
            plainStarted = window->property("plainStarted").toBool();
        });
        poll.start();
        auto rowOf = [&]() -> QQuickItem* {
            return itemWith(window->contentItem(), "conversationId", id);
        };
        // The list's own row of the conversation (a delegate that leaves is kept for reuse, out of sight).
        auto rowIndex = [&] {
            int index = -1;
            QMetaObject::invokeMethod(list->property("rows").value<QObject*>(), "indexOf",
                                      Q_RETURN_ARG(int, index), Q_ARG(QString, id));
            return index;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(), 20000);
        auto centre = [](QQuickItem* item) {
            return item->mapToGlobal(item->boundingRect().center()).toPoint();
        };

        // Plain text with the prefix: the folder row never takes it, nothing moves.
        {
            PointerDrag gesture(centre(qobject_cast<QQuickItem*>(find(window, "plainSource"))), centre(drop),
                                &plainStarted);
            QVERIFY(QTest::qWaitFor([&] { return gesture.finished(); }, 30000));
            QVERIFY2(gesture.reached(), "no XTEST on the display");
        }
        QVERIFY(window->property("plainStarted").toBool());
        QTRY_VERIFY(!window->property("plainDragging").toBool());
        QVERIFY(!everTargeted);
        QVERIFY(rowIndex() >= 0);
        QVERIFY(!model.undo() || model.undo()->text != QLatin1String("Movida para Projetos."));

        // The list's own row: it leaves, the move is offered and reaches the server.
        {
            PointerDrag gesture(centre(rowOf()), centre(drop), &targeted);
            QVERIFY(QTest::qWaitFor([&] { return gesture.finished(); }, 30000));
        }
        QVERIFY(everTargeted);
        QTRY_COMPARE_WITH_TIMEOUT(rowIndex(), -1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(model.undo() && model.undo()->text == QLatin1String("Movida para Projetos."),
                                 10000);
        QVERIFY(
            MailPeers::serverShows([&] { return peers.foldersOf(messageId) == QStringList{"Projetos"}; }));
        AppModelType::setInstance(nullptr);
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    OrganizeEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OrganizeEndToEndTest.moc"
