// Sending, taking sends back, resolving uncertain sends, and the engine's two settings.

#include "model/text/SendTexts.h"
#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Leaves remindAt and from unset, which lets the tests check that unset options are left out of
// the request. The operation id op-1 is what the undo offer is later matched against.
ReplyRequest reply(std::optional<QString> sendAt = std::nullopt) {
    ReplyRequest r;
    r.operationId = "op-1";
    r.accountId = "acc1";
    r.threadId = "t1";
    r.replyToMessageId = "m1";
    r.to = {"ana@cliente.com"};
    r.subject = "Re: Orçamento";
    r.body = "Segue.";
    r.sendAt = std::move(sendAt);
    return r;
}

// Uses op-2, the id that also appears in the thread id of returnedNew. No preparedId is set, so
// none may be sent.
NewMailRequest newMail() {
    NewMailRequest r;
    r.operationId = "op-2";
    r.accountId = "acc1";
    r.to = {"bia@cliente.com"};
    r.subject = "Olá";
    r.body = "Oi!";
    return r;
}

// A new mail has no real thread yet, so its thread id is "new:" plus the operation id. The mode
// still reads reply, although a compose window is expected to open.
const char* returnedNew =
    R"({"accountId":"acc1","threadId":"new:op-2","mode":"reply","to":["bia@cliente.com"],
  "cc":[],"bcc":[],"subject":"Olá","body":"Oi!","attachments":[],"from":null})";
// Belongs to the existing thread t1 and carries one file. The from key is absent here and null in
// the other reply; both must decode.
const char* returnedReply = R"({"accountId":"acc1","threadId":"t1","mode":"replyAll","to":["a@b.c"],"cc":[],
  "bcc":[],"subject":"Re: Orçamento","body":"Segue.","attachments":[{"id":"stg-1","name":"a.pdf",
  "mime":"application/pdf","size":10}]})";

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row.
class SendTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row too, so the rows do not share scripted answers or calls.
    void init() { scripted::reset(); }

    void theUndoOfferFollowsTheDelayAndTheSendTime_data() {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("sendAt"); // "" none
        QTest::addColumn<QString>("text");   // "" no toast
        QTest::addColumn<int>("seconds");
        // With no delay there is no time in which to take the send back, so no offer appears.
        QTest::newRow("delay 0") << 0 << ""
                                 << "" << 0;
        QTest::newRow("delay 30") << 30 << ""
                                  << "Enviando…" << 30;
        // A valid send time wins over the delay of 30: the toast names the time and stays 7
        // seconds. 11:00 UTC reads as 08:00, so the expected text depends on a local zone three
        // hours behind UTC and on a current day of 5 March 2025.
        QTest::newRow("tomorrow") << 30 << "2025-03-06T11:00:00Z"
                                  << "Agendado para amanhã, 08:00." << 7;
        // A send time that cannot be parsed falls back to the plain offer with the delay of 5, but
        // the text still goes to the engine as given.
        QTest::newRow("bad sendAt") << 5 << "amanhã cedo"
                                    << "Enviando…" << 5;
    }
    void theUndoOfferFollowsTheDelayAndTheSendTime() {
        QFETCH(int, delay);
        QFETCH(QString, sendAt);
        QFETCH(QString, text);
        QFETCH(int, seconds);
        Harness h;
        startWith(h, twoConversations());
        // The engine echoes the delay, because the model takes over the value answered and not the
        // one asked for.
        scripted::script("mail_set_send_delay", scripted::answer(std::to_string(delay)));
        Done set;
        h.model->setSendDelay(delay, set.callback());
        QTRY_VERIFY(set.called);
        QCOMPARE(h.model->sendDelay(), delay);
        scripted::script("gmail_send", scripted::answer("null"));
        bool ok = false;
        Done sent;
        // The empty string of the table becomes nullopt here; passed on as it is, it would count
        // as a send time. The lambda sets the flag by hand because it also has to keep the
        // outcome.
        h.model->send(
            reply(sendAt.isEmpty() ? std::nullopt : std::optional<QString>(sendAt)),
            [&](std::expected<void, OperationFailure> r) { ok = r.has_value(), sent.called = true; });
        QTRY_VERIFY(sent.called);
        QVERIFY(ok);
        const auto request = lastArgs("gmail_send")["request"].toObject();
        QCOMPARE(request["operationId"].toString(), QString("op-1"));
        QCOMPARE(request.contains("sendAt"), !sendAt.isEmpty());
        QVERIFY(!request.contains("remindAt"));
        QVERIFY(!request.contains("from"));
        // Seven keys are the ones reply() always sets, and four more go out although it leaves
        // them alone: 11, or 12 with sendAt. The count also catches an unset option sent as null.
        QCOMPARE(request.size(), sendAt.isEmpty() ? 11 : 12);
        QTRY_VERIFY(!callsOf("gmail_status").empty()); // the refresh
        // Ends the row here, since the checks below dereference an offer that does not exist with
        // delay 0.
        if (text.isEmpty()) {
            QVERIFY(!h.model->undo());
            return;
        }
        QVERIFY(h.model->undo());
        QCOMPARE(h.model->undo()->text, text);
        QCOMPARE(h.model->undo()->seconds, seconds);
        QCOMPARE(h.model->undo()->sendId, std::optional<QString>("op-1"));
    }

    void aFailedSendHandsTheCallerItsErrorAndOffersNothing() {
        Harness h;
        startWith(h, twoConversations());
        scripted::script("gmail_send", scripted::commandFailure("invalid_recipient"));
        std::optional<QString> code;
        Done sent;
        // The code is stored only on failure, so a send that wrongly succeeds shows up as an empty
        // optional in the comparison below.
        h.model->send(reply(), [&](std::expected<void, OperationFailure> r) {
            if (!r)
                code = r.error().commandCode();
            sent.called = true;
        });
        QTRY_VERIFY(sent.called);
        QCOMPARE(code, std::optional<QString>("invalid_recipient"));
        QCOMPARE(sendErrorMessage(*code), QString("Confira os endereços: um deles não é um e-mail válido."));
        QVERIFY(!h.model->undo());
        // A failed send has asked for no refresh by the time its callback runs, unlike a
        // successful one.
        QVERIFY(callsOf("gmail_status").empty());
        // A new mail: an answer that is not a text fails too; the key comes from a good one.
        scripted::script("gmail_send_new", scripted::answer("42"));
        // The inner quotes make this a JSON text, while the 42 before it is valid JSON of the
        // wrong type and gives a decode error.
        scripted::script("gmail_send_new", scripted::answer(R"("t77")"));
        std::optional<std::expected<QString, OperationFailure>> result;
        h.model->sendNew(newMail(), [&](std::expected<QString, OperationFailure> r) { result = r; });
        QTRY_VERIFY(result);
        QVERIFY(!*result);
        QVERIFY(result->error().decode);
        QVERIFY(!h.model->undo());
        result.reset();
        h.model->sendNew(newMail(), [&](std::expected<QString, OperationFailure> r) { result = r; });
        QTRY_VERIFY(result);
        // The key joins the account of the request with the thread id answered: acc1 and t77. The
        // first star opens the optional, the second the expected.
        QCOMPARE(**result, QString("acc1:t77"));
        QVERIFY(!lastArgs("gmail_send_new")["request"].toObject().contains("preparedId"));
    }

    // The two calls differ without an engine: send reports success, while sendNew has no
    // conversation key to hand back and so must fail. Both callbacks run before the call returns,
    // so nothing is waited for.
    void withoutAnEngineASendDoesNothingAndANewMailIsNotConnected() {
        Harness h;
        bool ok = false;
        h.model->send(reply(), [&](std::expected<void, OperationFailure> r) { ok = r.has_value(); });
        QVERIFY(ok);
        std::optional<std::expected<QString, OperationFailure>> result;
        h.model->sendNew(newMail(), [&](std::expected<QString, OperationFailure> r) { result = r; });
        QVERIFY(result && !*result);
        QCOMPARE(result->error().commandCode(), std::optional<QString>("not_connected"));
        QVERIFY(scripted::calls().empty());
    }

    void aNewMailTakenBackOpensAWindowAndIsTakenOnce() {
        Harness h;
        startWith(h, twoConversations());
        // Puts up the offer directly, without a send before it. The delay is still the initial 10,
        // so the offer is not suppressed.
        h.model->offerSendUndo("op-2", std::nullopt);
        QVERIFY(h.model->undo());
        scripted::script("gmail_send_undo", scripted::answer(returnedNew));
        // Running the toast's action sends its stored operation id, op-2, to the engine.
        h.model->undo()->run();
        QTRY_VERIFY(!h.model->undo()); // cleared before the engine answers
        QTRY_VERIFY(h.model->composeRequest());
        QCOMPARE(lastArgs("gmail_send_undo"), (QJsonObject{{"operationId", "op-2"}}));
        // A copy, because seed.id is needed below as the key to the mail. The seed only announces
        // that something came back; the content is fetched separately.
        const ComposeSeed seed = *h.model->composeRequest();
        QVERIFY(seed.returned);
        QCOMPARE(seed.accountId, std::optional<QString>("acc1"));
        QVERIFY(!seed.preparedId && !seed.forward && !seed.attachmentSource);
        const auto mail = h.model->takeReturnedMail(seed.id);
        QVERIFY(mail);
        QCOMPARE(mail->body, QString("Oi!"));
        QVERIFY(!mail->from);
        // Taking removes the mail, so a second request with the same id gets nothing and the draft
        // cannot fill two windows.
        QVERIFY(!h.model->takeReturnedMail(seed.id));
    }

    void aReplyTakenBackOpensItsConversationWithItsFiles() {
        Harness h;
        startWith(h, twoConversations());
        h.model->offerSendUndo("other", std::nullopt); // another send's toast stays
        scripted::script("gmail_send_undo", scripted::answer(returnedReply));
        QSignalSpy drafts(h.model.get(), &AppModel::draftsReturnedChanged);
        Done done;
        // Called directly and not through the toast, so the operation undone, op-1, differs from
        // the one on offer.
        h.model->undoSend("op-1", done.callback());
        QTRY_VERIFY(done.called);
        // Undoing clears only an offer with the same send id; clearing without that comparison
        // would cost the user the chance to undo the other send.
        QCOMPARE(h.model->undo()->sendId, std::optional<QString>("other"));
        QCOMPARE(h.model->openRequestValue().toString(), QString("acc1:t1"));
        QCOMPARE(drafts.count(), 1);
        // Files of a reply are kept by conversation key, not by seed id, and like a returned mail
        // they can be taken only once.
        const auto files = h.model->takeReturnedFiles("acc1:t1");
        QVERIFY(files);
        QCOMPARE(files->size(), size_t(1));
        QCOMPARE(files->front(), (StagedFile{"stg-1", "a.pdf", "application/pdf", 10}));
        QVERIFY(!h.model->takeReturnedFiles("acc1:t1"));
    }

    // Only too_late has a text of its own here. Other codes, and an answer that cannot be decoded
    // because its mode is missing, share the general one.
    void aFailedUndoSaysWhy_data() {
        QTest::addColumn<QString>("reply"); // "error:<code>" or a JSON answer
        QTest::addColumn<QString>("text");
        QTest::newRow("too late") << "error:too_late"
                                  << "A mensagem já saiu. Não dá mais para desfazer o envio.";
        QTest::newRow("another code") << "error:storage_failed"
                                      << "Não foi possível desfazer o envio. Tente de novo.";
        QTest::newRow("no mode") << R"({"accountId":"a","threadId":"t","to":[],"cc":[],"bcc":[],"subject":"",
            "body":"","attachments":[]})"
                                 << "Não foi possível desfazer o envio. Tente de novo.";
    }
    void aFailedUndoSaysWhy() {
        QFETCH(QString, reply);
        QFETCH(QString, text);
        Harness h;
        startWith(h, twoConversations());
        // The prefix has six characters, so mid(6) turns "error:too_late" into "too_late". Rows
        // without it are used as the JSON answer.
        if (reply.startsWith("error:"))
            scripted::script("gmail_send_undo", scripted::commandFailure(reply.mid(6).toStdString()));
        else
            scripted::script("gmail_send_undo", scripted::answer(reply.toStdString()));
        Done done;
        h.model->undoSend("op-1", done.callback());
        QTRY_VERIFY(done.called);
        // The second member marks the notice as an error, so both text and kind are compared.
        QCOMPARE(h.model->notice(), (std::optional<Notice>{Notice{text, true}}));
        // A failed undo still refreshes, unlike a failed send: after too_late, for example, the
        // message has already gone out.
        QTRY_VERIFY(!callsOf("gmail_status").empty());
        QVERIFY(!h.model->composeRequest());
    }

    void resolutionsRunOneAtATime() {
        Harness h;
        startWith(h, twoConversations());
        // Holding the answer keeps the first resolution in flight; otherwise it could finish
        // before the second one starts, and nothing would be tested.
        scripted::script("gmail_send_verify", scripted::held(scripted::answer(R"("wait")")));
        Done first, second;
        h.model->resolveSend(SendResolution::verify, "op-1", first.callback());
        QCOMPARE(h.model->busySendValue().toString(), QString("op-1"));
        // Another operation id on purpose: one running resolution blocks those of all sends, not
        // just its own. The refused call still runs its callback at once, and no retry reaches the
        // engine.
        h.model->resolveSend(SendResolution::retry, "op-9", second.callback());
        QVERIFY(second.called);
        // The call must have reached the engine before there is anything to release.
        QTRY_COMPARE(scripted::heldCount("gmail_send_verify"), 1);
        QVERIFY(scripted::release("gmail_send_verify"));
        QTRY_VERIFY(first.called);
        QVERIFY(callsOf("gmail_send_retry").empty());
        QVERIFY(h.model->notice());
        // The verdict "wait" is a normal answer, so the notice informs and is not marked as an
        // error.
        QVERIFY(!h.model->notice()->isError);
        QVERIFY(h.model->notice()->text.startsWith("A mensagem ainda não apareceu em Enviados."));
        // An invalid and a null variant both count as no busy send.
        QVERIFY(!h.model->busySendValue().isValid() || h.model->busySendValue().isNull());
        // Discard brings the draft back; a failure without a code reads as the network.
        scripted::script("gmail_send_discard", scripted::answer("null"));
        QSignalSpy drafts(h.model.get(), &AppModel::draftsReturnedChanged);
        Done discard;
        h.model->resolveSend(SendResolution::discard, "op-1", discard.callback());
        QTRY_VERIFY(discard.called);
        QCOMPARE(drafts.count(), 1);
        // The notice left by the verification above must be gone as well, since a successful
        // discard shows none.
        QVERIFY(!h.model->notice());
        scripted::script("gmail_send_retry", scripted::failure(1));
        Done retry;
        h.model->resolveSend(SendResolution::retry, "op-1", retry.callback());
        QTRY_VERIFY(retry.called);
        QCOMPARE(h.model->notice()->text, sendErrorMessage("network_failed"));
        // Here the failure carries a code, so its own text is used and not the network one.
        scripted::script("gmail_send_retry", scripted::commandFailure("verify_before_send"));
        Done coded;
        h.model->resolveSend(SendResolution::retry, "op-1", coded.callback());
        QTRY_VERIFY(coded.called);
        QCOMPARE(h.model->notice()->text, sendErrorMessage("verify_before_send"));
    }

    void sendingIsBlockedForAnAccountToSignInAgain() {
        Harness h;
        auto s = twoConversations();
        s["sync"] = {
            {{"accountId", "acc1"}, {"state", "reconnect"}, {"lastSyncedAt", nullptr}, {"error", nullptr}}};
        startWith(h, s);
        auto account = h.model->snapshotValue()->accounts.front();
        // The account itself claims to be connected, so the block can come only from the reconnect
        // state in the sync list.
        account.connectionState = "connected";
        QCOMPARE(h.model->sendBlockedReason(account),
                 std::optional<QString>("Entre de novo em " + account.name + " para enviar."));
        const Conversation c = *conversationById(*h.model, "acc1:t1");
        // The block concerns sending only; the conversation can still be read.
        QCOMPARE(h.model->messages(c).size(), size_t(1));
    }

    void settingsTakeOnlyWhatTheEngineAnswered() {
        Harness h;
        QCOMPARE(h.model->sendDelay(), 10); // no engine
        QVERIFY(!h.model->snoozeSync());
        startWith(h, twoConversations());
        // The spies start after the engine is connected, so they count only changes made by the
        // calls below.
        QSignalSpy delay(h.model.get(), &AppModel::sendDelayChanged);
        QSignalSpy sync(h.model.get(), &AppModel::snoozeSyncChanged);
        // Four answers for four calls. The first three ask for 15 and get a failure, null and 10,
        // so the delay stays 10 and no signal is sent. The fourth asks for 0 and gets 0, the
        // single change counted.
        scripted::script("mail_set_send_delay", scripted::commandFailure("invalid_pref"));
        scripted::script("mail_set_send_delay", scripted::answer("null"));
        scripted::script("mail_set_send_delay", scripted::answer("10"));
        scripted::script("mail_set_send_delay", scripted::answer("0"));
        for (int i = 0; i < 4; ++i) {
            Done d;
            h.model->setSendDelay(i == 3 ? 0 : 15, d.callback());
            QTRY_VERIFY(d.called);
        }
        QCOMPARE(h.model->sendDelay(), 0);
        QCOMPARE(delay.count(), 1);
        // A setting that fails to save leaves no notice behind.
        QVERIFY(!h.model->notice());
        scripted::script("mail_set_snooze_sync", scripted::commandFailure("storage_failed"));
        scripted::script("mail_snooze_sync", scripted::answer("true"));
        Done s1, s2;
        // The value asked for is not shown in advance: after the failure the setting is still off,
        // and only the later load, answered with true, turns it on and emits the one signal.
        h.model->setSnoozeSync(true, s1.callback());
        QTRY_VERIFY(s1.called);
        QVERIFY(!h.model->snoozeSync());
        h.model->loadSnoozeSync(s2.callback());
        QTRY_VERIFY(s2.called);
        QVERIFY(h.model->snoozeSync());
        QCOMPARE(sync.count(), 1);
        QCOMPARE(lastArgs("mail_set_snooze_sync"), (QJsonObject{{"on", true}}));
    }
};

// Hands the result of qExec to the caller, so a failing test shows as a nonzero value.
int runSendTests(int argc, char** argv) {
    SendTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SendTest.moc"
