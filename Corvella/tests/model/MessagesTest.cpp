// Opening a conversation, the rich view, and the one-at-a-time file operations.

#include "model/text/SendTexts.h"
#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;

// These tests drive the model through a Harness whose engine is replaced by scripted answers, and
// then check both the commands that went out and the state the model shows. A test scripts its
// answers first, calls the model, and waits with the QTRY macros, because answers arrive through
// the event loop. The scripted answers and the record of calls are shared by the whole program, so
// init() resets them before each test function and each data row. A Harness has no engine until
// startWith() is called, and two tests use that gap on purpose.
class MessagesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { scripted::reset(); }

    // A server draft taken over is removed by the draft the caller names, even when the caller
    // names it by its place in the model's own list, which the removal rearranges.
    void aServerDraftNamedFromTheListIsTheOneRemoved() {
        Harness h;
        startWith(h, twoConversations());
        const char* drafts = R"({"drafts":[
            {"accountId":"acc1","messageId":"d1","threadId":"t1","reply":false,"subject":"","to":["a@b.c"],
             "cc":[],"body":"oi","at":"2025-01-01T00:00:00Z"},
            {"accountId":"acc1","messageId":"d2","threadId":"t2","reply":false,"subject":"","to":["a@b.c"],
             "cc":[],"body":"olá","at":"2025-01-01T00:01:00Z"}],"failed":[]})";
        scripted::always("mail_remote_drafts", scripted::answer(drafts));
        scripted::always("mail_remote_draft_remove", scripted::answer("null"));
        h.clock.advance(121); // past the wait between two requests for the list
        h.model->refreshRemoteDrafts();
        // The list arrives asynchronously, and the removal below needs it, since front() must have
        // an element.
        QTRY_COMPARE(h.model->remoteDraftCount(), 2);
        Done done;
        h.model->removeRemoteDraft(h.model->remoteDrafts().front(), done.callback());
        QTRY_VERIFY(done.called);
        // d1 stood first when the call was made. Had the name been read after the removal, the
        // front would already have been d2 and the wrong id would have gone out.
        QCOMPARE(lastArgs("mail_remote_draft_remove").value("messageId").toString(), QStringLiteral("d1"));
        QCOMPARE(h.model->remoteDraftCount(), 1);
        QCOMPARE(h.model->remoteDrafts().front().messageId, QStringLiteral("d2"));
    }

    void openingAConversationClearsItsSnoozeAndMarksItRead() {
        Harness h;
        Conversation woken;
        woken.accountId = "acc1";
        woken.threadId = "t1";
        woken.unread = 1;
        woken.wokeAt = QDateTime(QDate(2025, 3, 5), QTime(11, 0), Qt::UTC);
        // Before the engine exists: nothing can be sent.
        h.model->conversationOpened(woken);
        // Absence can't be awaited, so the event loop gets a moment in which a wrongly sent
        // command would show up.
        QTest::qWait(20);
        QVERIFY(scripted::calls().empty());
        startWith(h, twoConversations());
        // Starting the engine makes calls of its own. Resetting here lets the counts below start
        // from zero, but it also means that the answers must be scripted after this line.
        scripted::reset();
        scripted::always("mail_snooze", scripted::answer(twoConversations().dump()));
        scripted::always("mail_mark_read", scripted::answer("null"));
        scripted::always("gmail_status", scripted::answer(twoConversations().dump()));
        h.model->conversationOpened(woken);
        QTRY_COMPARE(callsOf("mail_mark_read").size(), size_t(1));
        QTRY_COMPARE(callsOf("mail_snooze").size(), size_t(1));
        QCOMPARE(lastArgs("mail_mark_read"), (QJsonObject{{"accountId", "acc1"}, {"threadId", "t1"}}));
        QVERIFY(lastArgs("mail_snooze")["until"].isNull());
        QTRY_COMPARE(callsOf("gmail_status").size(), size_t(1));
        // Read and awake: nothing.
        Conversation read = woken;
        read.unread = 0;
        read.wokeAt.reset();
        h.model->conversationOpened(read);
        // The same short wait as before: the count must still be 1, from the first opening, after
        // a second mark-read has had time to appear.
        QTest::qWait(20);
        QCOMPARE(callsOf("mail_mark_read").size(), size_t(1));
    }

    void theRichViewIsAbsentWithoutAnEngineOrAnAnswer() {
        Harness h;
        bool called = false;
        // The flag turns true only if the callback runs with an empty value. It is checked on the
        // next line without waiting, so without an engine the callback has to run before
        // mailRich() returns.
        h.model->mailRich("acc1", "m1", [&](std::optional<MailRich> rich) { called = !rich; });
        QVERIFY(called);
        startWith(h, twoConversations());
        // The two answers are used in order: the first request gets null, the second the HTML.
        scripted::script("gmail_mail_rich", scripted::answer("null"));
        scripted::script("gmail_mail_rich",
                         scripted::answer(R"({"html":"<p>x</p>","trackers":[],"cleanedLinks":2})"));
        // The outer optional tells whether the callback ran, the inner one what it was given. An
        // empty answer is thus distinct from no answer yet.
        std::optional<std::optional<MailRich>> first, second;
        h.model->mailRich("acc1", "m1", [&](std::optional<MailRich> r) { first = r; });
        QTRY_VERIFY(first);
        QVERIFY(!*first);
        h.model->mailRich("acc1", "m1", [&](std::optional<MailRich> r) { second = r; });
        QTRY_VERIFY(second);
        QCOMPARE((*second)->cleanedLinks, 2);
    }

    // The expected text is built from the name in the reply. The attachment in the test is given
    // just a section, so "planilha (1).xlsx" can't come from anywhere else.
    void fileOperationsRunOneAtATimeAndSayWhatHappened_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("reply"); // "error:<code>", "other", or a JSON answer
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isError");
        QTest::newRow("saved under the name used") << true << R"("planilha (1).xlsx")"
                                                   << "planilha (1).xlsx foi salvo em Downloads." << false;
        QTest::newRow("opened") << false << R"("planilha.xlsx")"
                                << "planilha.xlsx foi aberto." << false;
        QTest::newRow("blocked")
            << false << "error:attachment_blocked"
            << "Por segurança, arquivos que executam programas não são abertos pelo Corvella. "
               "Use “Salvar em Downloads”."
            << true;
        QTest::newRow("not a command error")
            << true << "other"
            << "Não foi possível baixar o arquivo. Verifique a internet e tente de novo." << true;
        // Valid JSON of the wrong type: an object where a file name is expected must end in the
        // same notice as a failed download, not in a notice with an empty name.
        QTest::newRow("not a text")
            << true << "{}"
            << "Não foi possível baixar o arquivo. Verifique a internet e tente de novo." << true;
    }
    void fileOperationsRunOneAtATimeAndSayWhatHappened() {
        QFETCH(bool, save);
        QFETCH(QString, reply);
        QFETCH(QString, text);
        QFETCH(bool, isError);
        Harness h;
        startWith(h, twoConversations());
        const Conversation c = *conversationById(*h.model, "acc1:t1");
        const ConversationMessage message = c.messages.back();
        MailAttachment attachment;
        attachment.section = "2";
        // The prefix is cut off by mid(6), so "error:attachment_blocked" fails with the code
        // attachment_blocked. The answers are held back so that the operation stays pending while
        // the checks below run.
        if (reply.startsWith("error:"))
            scripted::script("gmail_attachment",
                             scripted::held(scripted::commandFailure(reply.mid(6).toStdString())));
        else if (reply == "other")
            scripted::script("gmail_attachment", scripted::held(scripted::failure(1)));
        else
            scripted::script("gmail_attachment", scripted::held(scripted::answer(reply.toStdString())));
        h.model->setNotice(Notice{"antiga", false});
        Done first, second;
        h.model->openAttachment(attachment, message, save, first.callback());
        // The key is the message id and the section, "m1" and "2", and it is set before the engine
        // has answered.
        QCOMPARE(h.model->pendingFile(), std::optional<QString>("m1:2"));
        QVERIFY(!h.model->notice()); // an older notice goes at once
        // This second operation comes while the first is pending. Its callback still runs, and at
        // once, so a caller waiting for it is not left hanging.
        h.model->saveOriginal(message, second.callback());
        QVERIFY(second.called); // dropped
        QTRY_COMPARE(scripted::heldCount("gmail_attachment"), 1);
        // Checked after the attachment request has arrived, so a queued second request would have
        // had its chance to go out.
        QVERIFY(callsOf("gmail_original").empty());
        QCOMPARE(lastArgs("gmail_attachment"), (QJsonObject{{"accountId", "acc1"},
                                                            {"messageId", "m1"},
                                                            {"section", "2"},
                                                            {"action", save ? "save" : "open"}}));
        QVERIFY(scripted::release("gmail_attachment"));
        QTRY_VERIFY(first.called);
        QCOMPARE(h.model->notice(), (std::optional<Notice>{Notice{text, isError}}));
        // Clearing the pending key is what lets the next operation through, after a failure as
        // well as after a success.
        QVERIFY(!h.model->pendingFile());
        // Now the original can be saved.
        scripted::script("gmail_original", scripted::answer(R"("m1.eml")"));
        Done third;
        h.model->saveOriginal(message, third.callback());
        // The original has no section, so the word "original" takes its place in the key.
        QCOMPARE(h.model->pendingFile(), std::optional<QString>("m1:original"));
        QTRY_VERIFY(third.called);
        QCOMPARE(h.model->notice()->text, QString("m1.eml foi salvo em Downloads."));
    }

    void trustingASenderRefreshesWhateverTheAnswer() {
        Harness h;
        startWith(h, twoConversations());
        scripted::reset();
        scripted::script("gmail_trust_sender", scripted::commandFailure("storage_failed"));
        scripted::always("gmail_status", scripted::answer(twoConversations().dump()));
        Done done;
        // The client is dereferenced here, so the engine must have been started first.
        h.model->trustSender(*h.model->client(), "acc1", "cliente.com", done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(lastArgs("gmail_trust_sender"),
                 (QJsonObject{{"accountId", "acc1"}, {"domain", "cliente.com"}}));
        // The refresh is the point: the command failed with storage_failed, and the status is
        // still requested once, while no notice is shown.
        QTRY_COMPARE(callsOf("gmail_status").size(), size_t(1));
        QVERIFY(!h.model->notice());
    }
};

// Returns the result of QTest::qExec, which is 0 when no test failed, so that a caller can combine
// it with other results.
int runMessageTests(int argc, char** argv) {
    MessagesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MessagesTest.moc"
