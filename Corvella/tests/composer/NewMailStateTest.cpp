// The new-mail pane's state on a started application model with the scripted engine: each way a
// pane starts, the message files' download, the send and the clean-up.

#include "composer/NewMailState.h"

#include "model/ComposeSeeds.h"
#include "model/SendTexts.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QSignalSpy>

using namespace corvella;
using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;
namespace scripted = corvella::scripted;

namespace {

std::vector<Json> argumentsOf(const std::string& command) {
    std::vector<Json> out;
    for (const auto& call : scripted::calls())
        if (call.command == command)
            out.push_back(Json::parse(call.args));
    return out;
}

int count(const std::string& command) {
    return int(argumentsOf(command).size());
}

const char* twoFilesOneSkipped =
    R"({"attachments":[{"id":"s1","name":"a.pdf","mime":"application/pdf","size":10},
                       {"id":"s2","name":"b.pdf","mime":"application/pdf","size":20}],"skipped":["c.exe"]})";
const char* twoFiles =
    R"({"attachments":[{"id":"s1","name":"a.pdf","mime":"application/pdf","size":10},
                       {"id":"s2","name":"b.pdf","mime":"application/pdf","size":20}],"skipped":[]})";

} // namespace

class NewMailStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h_;

    void startModel(std::vector<Json> accounts = {account("acc1"), account("acc2")}) {
        h_ = std::make_unique<Harness>();
        scripted::reset();
        if (accounts.size() > 1) {
            accounts[1]["name"] = "Casa";
            accounts[1]["address"] = "eu@casa.example";
        }
        h_->scriptStart(snapshotJson(accounts, {message("m1", "t1")}));
        scripted::always("mail_attachment_unstage", scripted::answer("null"));
        scripted::always("mail_remote_drafts", scripted::answer(R"({"drafts":[]})"));
        h_->startAndWait();
    }

    std::unique_ptr<NewMailState> pane(ComposeSeed seed, bool started = true) {
        auto state = std::make_unique<NewMailState>(*h_->model, std::move(seed));
        if (started) {
            bool done = false;
            state->start([&] { done = true; });
            [&] {
                QTRY_VERIFY(done);
            }();
        }
        return state;
    }

    ComposeSeed seedFor(std::optional<QString> account) {
        ComposeSeed s;
        s.accountId = std::move(account);
        return s;
    }

private slots:
    void initTestCase() {
        qputenv("LANG", "pt_BR.UTF-8");
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    void cleanup() { h_.reset(); }

    void theSendingAccount() {
        startModel();
        QCOMPARE(pane(seedFor("acc2"))->from(), QString("acc2"));
        QCOMPARE(pane(seedFor("nobody"))->from(), QString("acc1"));
        QCOMPARE(pane(seedFor(std::nullopt))->from(), QString("acc1"));
        auto fresh = pane(seedFor("acc1"));
        QCOMPARE(fresh->title(), QString("Nova conversa"));
        QVERIFY(!fresh->hasContent());
        QVERIFY(fresh->closeEnabled());
        QCOMPARE(fresh->sendLabel(), QString("Enviar via Trabalho"));
        QCOMPARE(fresh->footerText(), QString("Sai por eu@exemplo.com.br"));
        startModel({});
        auto none = pane(seedFor("acc1"));
        QCOMPARE(none->from(), QString());
        none->setTo({"a@x"});
        none->setBody("oi");
        QVERIFY(!none->canSend());
        QCOMPARE(none->sendLabel(), QString("Enviar"));
    }

    void aTakenBackSendComesBackWhole() {
        startModel();
        ComposeSeed empty = seedFor("acc2");
        empty.returned = true;
        auto nothing = pane(empty);
        QCOMPARE(nothing->from(), QString("acc2"));
        QVERIFY(nothing->body().isEmpty());

        h_->model->offerSendUndo("op-2", std::nullopt);
        scripted::script("gmail_send_undo",
                         scripted::answer(R"({"accountId":"acc1","threadId":"new:op-2","mode":"reply",
            "to":["bia@cliente.com"],"cc":[],"bcc":["c@x"],"subject":"Olá","body":"Oi!\n\n-- \nAna",
            "attachments":[{"id":"s9","name":"a.pdf","mime":"application/pdf","size":5}],
            "from":"financeiro@exemplo.com.br"})"));
        h_->model->undo()->run();
        QTRY_VERIFY(h_->model->composeRequest());
        auto state = std::make_unique<NewMailState>(*h_->model, *h_->model->composeRequest());
        QSignalSpy focus(state.get(), &NewMailState::focusBodyRequested);
        bool done = false;
        state->start([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(state->from(), QString("acc1"));
        QCOMPARE(state->fromAlias(), std::optional<QString>("financeiro@exemplo.com.br"));
        QCOMPARE(state->to(), QStringList{"bia@cliente.com"});
        QVERIFY(state->showCopies());
        QVERIFY(!state->withSignature());
        QCOMPARE(state->attachments().ids(), std::vector<QString>{"s9"});
        QCOMPARE(focus.count(), 1);
        // The body goes out as it came back; only the user's own choice of account forgets the alias.
        QCOMPARE(state->request("op").body, QString("Oi!\n\n-- \nAna"));
        QCOMPARE(state->request("op").from, std::optional<QString>("financeiro@exemplo.com.br"));
        state->setFrom("acc2");
        QCOMPARE(state->fromAlias(), std::nullopt);
        QVERIFY(!h_->model->takeReturnedMail(h_->model->composeRequest()->id));
    }

    void aPreparedMail() {
        startModel();
        scripted::script("mail_prepared_open", scripted::answer("null"));
        ComposeSeed gone = seedFor("acc2");
        gone.preparedId = "p0";
        auto missing = pane(gone);
        QCOMPARE(missing->errorText(), QString("Este e-mail preparado não está mais disponível."));
        QCOMPARE(missing->title(), QString("Revisar e enviar"));
        QCOMPARE(missing->from(), QString("acc2"));
        QVERIFY(missing->to().isEmpty() && missing->body().isEmpty());

        for (const bool withCc : {true, false}) {
            Json mail = {{"id", "p1"},
                         {"accountId", "acc1"},
                         {"to", {"dir@x"}},
                         {"cc", Json::array()},
                         {"subject", "Relatório"},
                         {"body", "Segue."},
                         {"attachments",
                          {{{"id", "s1"}, {"name", "r.pdf"}, {"mime", "application/pdf"}, {"size", 9}}}}};
            if (withCc)
                mail["cc"] = {"caio@x"};
            scripted::script("mail_prepared_open", scripted::answer(mail.dump()));
            ComposeSeed seed;
            seed.preparedId = "p1";
            auto prepared = pane(seed);
            QCOMPARE(argumentsOf("mail_prepared_open").back(), (Json{{"id", "p1"}}));
            QCOMPARE(prepared->showCopies(), withCc);
            QCOMPARE(prepared->attachments().ids(), std::vector<QString>{"s1"});
            QVERIFY(!prepared->hasContent()); // a prepared mail never asks before closing
            QVERIFY(!prepared->offersDrafts());
            QCOMPARE(prepared->request("op").preparedId, std::optional<QString>("p1"));
        }
    }

    void forwards() {
        startModel();
        Conversation c;
        c.accountId = "acc1";
        c.subject = "Contrato";
        ConversationMessage m;
        m.id = "m1";
        m.authorName = "Ana";
        m.authorAddress = "ana@x";
        m.date = QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);
        c.messages = {m};

        h_->model->forward(c);
        auto plain = pane(*h_->model->composeRequest());
        QCOMPARE(plain->subject(), QString("Fwd: Contrato"));
        QVERIFY(plain->forwarded()->startsWith("---------- Mensagem encaminhada ----------"));
        QCOMPARE(count("mail_forward_files"), 0); // no files, no download
        QVERIFY(!h_->model->takeForward(h_->model->composeRequest()->id));

        m.attachments = {MailAttachment{"2", "a.pdf", "application/pdf", 10, false, true}};
        c.messages = {m};
        scripted::script(
            "mail_forward_files",
            scripted::held(scripted::answer(
                R"({"attachments":[{"id":"s1","name":"a.pdf","mime":"application/pdf","size":10}],
                "skipped":["b.exe","c.mov","d.bat"]})")));
        h_->model->forward(c);
        auto partial = pane(*h_->model->composeRequest(), false);
        bool done = false;
        partial->start([&] { done = true; });
        QTRY_VERIFY(partial->loadingForward());
        QVERIFY(!partial->closeEnabled());
        partial->setTo({"b@x"});
        QVERIFY(!partial->canSend());
        QTRY_COMPARE(count("mail_forward_files"), 1); // recorded on the engine's own thread
        QCOMPARE(argumentsOf("mail_forward_files").back(),
                 (Json{{"accountId", "acc1"}, {"messageId", "m1"}}));
        QVERIFY(scripted::release("mail_forward_files"));
        QTRY_VERIFY(done);
        QCOMPARE(partial->attachments().ids(), std::vector<QString>{"s1"});
        QCOMPARE(partial->errorText(),
                 QString("Ficaram de fora (grandes demais ou tipo bloqueado): b.exe, c.mov e d.bat."));
        QVERIFY(partial->canSend()); // the quote alone is enough, and a partial forward still goes
        QTRY_VERIFY(!partial->signatureText().isEmpty());
        QCOMPARE(partial->request("op").body, "\n\n-- \nAbraço\n\n" + *partial->forwarded());
    }

    void messageFilesAreAllOrNothing() {
        startModel();
        ComposeSeed seed = seedFor("acc1");
        seed.attachmentSource = AttachmentMailSeed{"acc1", "m1", {"2", "3", "4"}};
        scripted::script("mail_forward_files", scripted::answer(twoFilesOneSkipped));
        auto state = pane(seed);
        QCOMPARE(argumentsOf("mail_forward_files").front(),
                 (Json{{"accountId", "acc1"}, {"messageId", "m1"}, {"sections", {"2", "3", "4"}}}));
        QTRY_COMPARE(count("mail_attachment_unstage"), 2);
        QCOMPARE(argumentsOf("mail_attachment_unstage")[0], (Json{{"id", "s1"}}));
        QVERIFY(state->attachments().files().empty());
        QCOMPARE(
            state->sourceAttachmentErrorText(),
            QString(
                "Não foi possível incluir os anexos selecionados. Tipo ou tamanho não permitido: c.exe."));
        state->setTo({"b@x"});
        state->setBody("oi");
        QVERIFY(!state->canSend());

        scripted::script("mail_forward_files", scripted::answer(twoFiles));
        bool done = false;
        state->onMessageFilesDone = [&] {
            done = true;
        };
        state->retryMessageAttachments();
        QTRY_VERIFY(done);
        QCOMPARE(state->attachments().ids(), (std::vector<QString>{"s1", "s2"}));
        QVERIFY(state->sourceAttachmentError() == std::nullopt);
        QVERIFY(state->canSend());

        scripted::script("mail_forward_files", scripted::commandFailure("not_found"));
        auto failed = pane(seed);
        QCOMPARE(failed->sourceAttachmentErrorText(),
                 QString("Não foi possível preparar os anexos selecionados. Tente novamente ou escolha "
                         "continuar sem eles."));
        failed->continueWithoutAttachments();
        QVERIFY(!failed->sourceAttachmentError());
    }

    void closingDuringADownloadTakesTheFilesBack() {
        startModel();
        ComposeSeed seed = seedFor("acc1");
        seed.attachmentSource = AttachmentMailSeed{"acc1", "m1", {"2", "3"}};
        scripted::script("mail_forward_files", scripted::held(scripted::answer(twoFiles)));
        auto state = pane(seed, false);
        state->start(nullptr);
        QTRY_COMPARE(scripted::heldCount("mail_forward_files"), 1);
        state->cleanUp();
        state.reset(); // the pane is gone before the engine answers
        QVERIFY(scripted::release("mail_forward_files"));
        QTRY_COMPARE(count("mail_attachment_unstage"), 2);
    }

    void sending() {
        startModel();
        auto state = pane(seedFor("acc1"));
        state->setTo({"\"Ana Lima\" <a@x>"});
        state->setCc({"c@x"});
        state->setSubject("  Assunto \n");
        state->setBody("Olá");
        QCOMPARE(state->firstAddressee(), std::optional<QString>("Ana Lima"));
        QVERIFY(state->canSend());
        QTRY_VERIFY(!state->signatureText().isEmpty()); // the signatures load after the start
        const NewMailRequest r = state->request("op-1");
        QCOMPARE(r.accountId, QString("acc1"));
        QCOMPARE(r.subject, QString("Assunto \n"));
        QCOMPARE(r.body, QString("Olá\n\n-- \nAbraço"));
        QCOMPARE(r.to, std::vector<QString>{"\"Ana Lima\" <a@x>"});
        QVERIFY(!r.preparedId && !r.sendAt && !r.from);
        state->setWithSignature(false);
        QCOMPARE(state->request("x").body, QString("Olá"));

        // A refusal keeps everything and says why; a change of recipients clears it.
        scripted::script("gmail_send_new", scripted::commandFailure("invalid_recipient"));
        state->send();
        QVERIFY(state->sending());
        QVERIFY(!state->canSend());
        QTRY_VERIFY(!state->sending());
        QCOMPARE(state->errorText(), sendErrorMessage("invalid_recipient"));
        QCOMPARE(state->body(), QString("Olá"));
        state->setCc({});
        QVERIFY(!state->error());

        scripted::script("gmail_send_new", scripted::answer(R"("t-new")"));
        QSignalSpy closed(state.get(), &NewMailState::closed);
        state->send();
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(state->sent());
        QVERIFY(!state->sending());
        QCOMPARE(h_->model->openRequestValue().toString(), QString("acc1:t-new"));
        const Json sent = argumentsOf("gmail_send_new").back()["request"];
        QCOMPARE(sent["subject"], Json("Assunto \n"));
        QVERIFY(!state->hasContent());
        state->cleanUp();
        QCOMPARE(count("mail_attachment_unstage"), 0);
    }

    void aSentPreparedMailReloadsTheTasksBeforeClosing() {
        startModel();
        scripted::script("mail_prepared_open",
                         scripted::answer(R"({"id":"p1","accountId":"acc1","to":["a@x"],"cc":[],"subject":"S",
                             "body":"B","attachments":[]})"));
        ComposeSeed seed;
        seed.preparedId = "p1";
        auto state = pane(seed);
        scripted::script("gmail_send_new", scripted::answer(R"("t9")"));
        scripted::script("task_list", scripted::held(scripted::answer("[]")));
        QSignalSpy closed(state.get(), &NewMailState::closed);
        const int before = count("task_list");
        state->send();
        QTRY_COMPARE(count("task_list"), before + 1);
        QCOMPARE(closed.count(), 0); // waits for the task list
        QVERIFY(scripted::release("task_list"));
        QTRY_COMPARE(closed.count(), 1);
    }

    void closing() {
        startModel();
        auto fresh = pane(seedFor("acc1"));
        QSignalSpy closed(fresh.get(), &NewMailState::closed);
        fresh->requestClose();
        QCOMPARE(closed.count(), 1);

        auto filled = pane(seedFor("acc1"));
        filled->attachments().setFiles({StagedFile{"s1", "a", "b", 1}, StagedFile{"s2", "a", "b", 1}});
        QSignalSpy asked(filled.get(), &NewMailState::closed);
        filled->requestClose();
        QVERIFY(filled->confirmClose());
        QCOMPARE(asked.count(), 0);
        filled->discard();
        QCOMPARE(asked.count(), 1);
        QTRY_COMPARE(count("mail_attachment_unstage"), 2);
    }

    void editingHelpers() {
        startModel();
        auto state = pane(seedFor("acc1"));
        state->insertTemplate("Obrigado!");
        QCOMPARE(state->body(), QString("Obrigado!"));
        state->insertTemplate("Abraço");
        QCOMPARE(state->body(), QString("Obrigado!\n\nAbraço"));
        state->startRewrite();
        QVERIFY(state->rewriting());
        state->finishRewrite(std::unexpected(QString("falhou")));
        QCOMPARE(state->body(), QString("Obrigado!\n\nAbraço"));
        QCOMPARE(state->rewriteError(), QString("falhou"));
        state->startRewrite();
        state->finishRewrite(QString("Novo"));
        QCOMPARE(state->body(), QString("Novo"));
        state->undoRewrite();
        QCOMPARE(state->body(), QString("Obrigado!\n\nAbraço"));
        state->startRewrite();
        state->finishRewrite(QString("Novo"));
        state->keepRewrite();
        QVERIFY(!state->rewriteSuggested());
        QCOMPARE(state->body(), QString("Novo"));

        RemoteDraft draft{"acc2", "d1", "t", false, "Rascunho", {"a@x"}, {"c@x"}, "corpo", "2026-01-01"};
        state->adoptRemoteDraft(draft);
        QCOMPARE(state->from(), QString("acc2"));
        QVERIFY(state->showCopies());
        QCOMPARE(state->body(), QString("corpo"));
        QVERIFY(h_->model->usedDrafts().contains(draft.id()));
    }
};

QTEST_MAIN(NewMailStateTest)
#include "NewMailStateTest.moc"
