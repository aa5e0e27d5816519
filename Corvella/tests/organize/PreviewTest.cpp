// Previewing an attachment: one fetch at a time, the file shown, the engine's failures as notices,
// and the fetch marker always cleared; also taking a folder suggestion.

#include "model/FolderSuggestions.h"
#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;

class PreviewTest : public QObject {
    Q_OBJECT

    static const ConversationMessage& firstMessage(AppModel& model) {
        return model.conversationValues().front().messages.front();
    }
    static MailAttachment attachment() {
        MailAttachment a;
        a.section = "2";
        a.name = "planilha.xlsx";
        return a;
    }

private slots:
    void init() { scripted::reset(); }

    void twoQuickPressesSendOneCommand() {
        Harness h;
        startWith(h, twoConversations());
        scripted::script("gmail_attachment", scripted::held(scripted::answer("\"/tmp/planilha.xlsx\"")));
        QSignalSpy marker(h.model.get(), &AppModel::pendingFileChanged);
        const ConversationMessage m = firstMessage(*h.model);
        Done first, second;
        h.model->previewAttachment(attachment(), m, first.callback());
        h.model->previewAttachment(attachment(), m, second.callback());
        QVERIFY(second.called); // dropped, not queued
        QCOMPARE(h.model->pendingFile(), std::optional<QString>(m.id + ":2"));
        QTRY_COMPARE(scripted::heldCount("gmail_attachment"), 1);
        QVERIFY(scripted::release("gmail_attachment"));
        QTRY_VERIFY(first.called);
        QCOMPARE(callsOf("gmail_attachment").size(), size_t(1));
        const QJsonObject sent = lastArgs("gmail_attachment");
        QCOMPARE(sent.value("action").toString(), QStringLiteral("preview"));
        QCOMPARE(sent.value("section").toString(), QStringLiteral("2"));
        QCOMPARE(sent.value("messageId").toString(), m.id);
        QCOMPARE(h.model->quickLook(), std::optional<QString>("/tmp/planilha.xlsx"));
        QVERIFY(!h.model->pendingFile());
        QCOMPARE(marker.count(), 2);
    }

    void failuresBecomeNotices_data() {
        QTest::addColumn<QString>("code"); // "" a reply that is not a text
        QTest::addColumn<QString>("notice");
        const QString generic = "Não foi possível baixar o arquivo. Verifique a internet e tente de novo.";
        QTest::newRow("too large") << "attachment_too_large"
                                   << "O arquivo passa de 50 MB. Baixe-o pelo site ou app do seu e-mail.";
        QTest::newRow("unknown code") << "something_new" << generic;
        QTest::newRow("not a path") << "" << generic;
    }
    void failuresBecomeNotices() {
        QFETCH(QString, code);
        QFETCH(QString, notice);
        Harness h;
        startWith(h, twoConversations());
        if (code.isEmpty())
            scripted::script("gmail_attachment", scripted::answer("{\"path\":1}"));
        else
            scripted::script("gmail_attachment", scripted::commandFailure(code.toStdString()));
        Done done;
        h.model->previewAttachment(attachment(), firstMessage(*h.model), done.callback());
        QTRY_VERIFY(done.called);
        QVERIFY(h.model->notice());
        QCOMPARE(h.model->notice()->text, notice);
        QVERIFY(h.model->notice()->isError);
        QVERIFY(!h.model->quickLook());
        QVERIFY(!h.model->pendingFile());
    }

    // Which folder a conversation is offered: the hint of its newest incoming message only, and only
    // while it is in the inbox.
    void folderSuggestions_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("offered"); // the hinted message's id, or "" for none
        QTest::newRow("newest incoming hinted") << "hinted"
                                                << "in2";
        QTest::newRow("own newest after a hinted one") << "ownAfterHint"
                                                       << "in2";
        QTest::newRow("an older hint only") << "olderHint"
                                            << "";
        QTest::newRow("in a folder listing") << "folder"
                                             << "";
        QTest::newRow("snoozed") << "snoozed"
                                 << "";
        QTest::newRow("archived") << "archived"
                                  << "";
    }
    void folderSuggestions() {
        QFETCH(QString, shape);
        QFETCH(QString, offered);
        const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
        auto message = [&](const QString& id, bool own, bool hinted) {
            ConversationMessage m;
            m.id = id;
            m.accountId = "acc1";
            m.authorSelf = own;
            m.date = now.addSecs(-3600);
            if (hinted)
                m.aiFolder = FolderHint{"folder:Projetos", "Projetos"};
            return m;
        };
        Conversation c;
        c.id = "acc1:t1";
        c.accountId = "acc1";
        c.threadId = "t1";
        c.messages = {message("in1", false, true), message("in2", false, shape != "olderHint")};
        if (shape == "ownAfterHint")
            c.messages.push_back(message("own3", true, false));
        if (shape == "folder")
            c.folder = ConversationFolder::custom("acc1", "folder:Clientes", "Clientes");
        if (shape == "snoozed")
            c.snoozedUntil = now.addDays(1);
        if (shape == "archived")
            c.hidden = ConversationHidden::archive;
        const auto suggestion = folderSuggestion(c, now);
        QCOMPARE(suggestion ? suggestion->messageId : QString(), offered);
        if (suggestion)
            QCOMPARE(suggestion->hint, (FolderHint{"folder:Projetos", "Projetos"}));
    }

    // "Agora não" while the engine fails: no notice, and the suggestion stays.
    void aFailedDismissalKeepsTheSuggestion() {
        Harness h;
        auto m = message("m1", "t1");
        m["aiFolder"] = {{"target", "folder:Projetos"}, {"title", "Projetos"}};
        startWith(h, snapshotJson({account("acc1")}, {m}));
        QCOMPARE(h.model->folderSuggestions().size(), size_t(1));
        scripted::script("mail_ai_folder_dismiss", scripted::commandFailure("storage_failed"));
        Done done;
        h.model->dismissFolderSuggestion(h.model->conversationValues().front(), done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(callsOf("mail_ai_folder_dismiss").size(), size_t(1));
        QCOMPARE(lastArgs("mail_ai_folder_dismiss").value("messageId").toString(), QStringLiteral("m1"));
        QVERIFY(!h.model->notice());
        QCOMPARE(h.model->folderSuggestions().size(), size_t(1));
    }

    // "Mover" on a suggestion: dismissed first, then moved to the hint's folder, also when the
    // dismissal fails.
    void acceptingASuggestionMovesEvenWhenTheDismissalFails() {
        Harness h;
        auto m = message("m1", "t1");
        m["aiFolder"] = {{"target", "folder:Projetos"}, {"title", "Projetos"}};
        const auto snapshot = snapshotJson({account("acc1")}, {m});
        startWith(h, snapshot);
        scripted::script("mail_ai_folder_dismiss", scripted::commandFailure("storage_failed"));
        scripted::script("mail_move",
                         scripted::answer(Json{{"action", "a1"}, {"snapshot", snapshot}}.dump()));
        Done done;
        h.model->acceptFolderSuggestion(h.model->conversationValues().front(), done.callback());
        QTRY_VERIFY(done.called);
        const auto commands = scripted::commands();
        const auto dismiss = std::find(commands.begin(), commands.end(), "mail_ai_folder_dismiss");
        const auto move = std::find(commands.begin(), commands.end(), "mail_move");
        QVERIFY(dismiss != commands.end() && move != commands.end() && dismiss < move);
        QCOMPARE(lastArgs("mail_move").value("target").toString(), QStringLiteral("folder:Projetos"));
        QVERIFY(!h.model->notice()); // the failed dismissal shows nothing
    }
};

int runPreviewTests(int argc, char** argv) {
    PreviewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PreviewTest.moc"
