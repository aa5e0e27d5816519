// The new-mail pane's state on a started application model with the scripted engine: each way a
// pane starts, the message files' download, the send and the clean-up.

#include "composer/NewMailState.h"

#include "composer/AttachmentMailChoice.h"
#include "composer/RemoteDraftsList.h"
#include "composer/RewriteMenuModel.h"
#include "model/compose/ComposeSeeds.h"
#include "model/text/FileSize.h"
#include "model/text/SendTexts.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/TestClasses.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>

using namespace corvella;
using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;
namespace scripted = corvella::scripted;

namespace new_mail_state {

namespace {

// Picks one command's calls out of the engine's log and parses their arguments, keeping the log's
// order, so back() is the latest call. The result is empty when nothing was recorded; callers that
// take front(), back() or an index first wait for the call or for the pane to finish starting.
std::vector<Json> argumentsOf(const std::string& command) {
    std::vector<Json> out;
    for (const auto& call : scripted::calls())
        if (call.command == command)
            out.push_back(Json::parse(call.args));
    return out;
}

// Counts from the last startModel(), which resets the script. Tests that start the model once per
// loop round depend on that: a second round expects zero unstage calls after the first one made
// two.
int count(const std::string& command) {
    return int(argumentsOf(command).size());
}

// Differs from twoFiles only in the skipped name, so the tests can show that one refused file is
// enough to reject the two that were staged.
const char* twoFilesOneSkipped =
    R"({"attachments":[{"id":"s1","name":"a.pdf","mime":"application/pdf","size":10},
                       {"id":"s2","name":"b.pdf","mime":"application/pdf","size":20}],"skipped":["c.exe"]})";
const char* twoFiles =
    R"({"attachments":[{"id":"s1","name":"a.pdf","mime":"application/pdf","size":10},
                       {"id":"s2","name":"b.pdf","mime":"application/pdf","size":20}],"skipped":[]})";

} // namespace

// Each test starts its own model through startModel(), scripts the engine's answers, then drives a
// pane built on that model. Engine answers arrive through the event loop, so results are awaited
// with the QTRY macros, while effects of a direct call on the pane are checked at once.
class NewMailStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h_;

    // Builds a new harness, clears the script, and only then sets the answers, since a later reset
    // would wipe them. The answers must be in place before startAndWait(), because the model
    // already talks to the engine while starting. The two standing answers cover calls that many
    // tests cause without caring about them.
    void startModel(std::vector<Json> accounts = {account("acc1"), account("acc2")}) {
        h_ = std::make_unique<Harness>();
        scripted::reset();
        // The second account gets its own name and address so that tests can tell the two apart.
        // The size check matters because theSendingAccount() starts the model with no accounts at
        // all.
        if (accounts.size() > 1) {
            accounts[1]["name"] = "Casa";
            accounts[1]["address"] = "eu@casa.example";
        }
        h_->scriptStart(snapshotJson(accounts, {message("m1", "t1")}));
        scripted::always("mail_attachment_unstage", scripted::answer("null"));
        scripted::always("mail_remote_drafts", scripted::answer(R"({"drafts":[]})"));
        h_->startAndWait();
    }

    // Builds a pane and, by default, waits until its start has finished. Pass false when the test
    // must act first: to attach a signal spy, or to hold an engine answer, for which this wait
    // would run into its timeout.
    std::unique_ptr<NewMailState> pane(ComposeSeed seed, bool started = true) {
        auto state = std::make_unique<NewMailState>(*h_->model, std::move(seed));
        if (started) {
            bool done = false;
            state->start([&] { done = true; });
            // On failure QTRY_VERIFY leaves through a plain return, which does not compile in a
            // function that returns a pointer. The lambda returns void, so a timeout is recorded
            // as a failure and the pane is still handed back.
            [&] {
                QTRY_VERIFY(done);
            }();
        }
        return state;
    }

    // std::nullopt leaves the choice of account to the pane, which then takes the first one.
    ComposeSeed seedFor(std::optional<QString> account) {
        ComposeSeed s;
        s.accountId = std::move(account);
        return s;
    }

private slots:
    // The expected texts are Portuguese, and joined lists such as "b.exe, c.mov e d.bat" take
    // their final "e" from the locale, so both are set before any test runs.
    void initTestCase() {
        qputenv("LANG", "pt_BR.UTF-8");
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    // Runs after the test function has returned, so the panes it held as locals are already
    // destroyed when the model goes.
    void cleanup() { h_.reset(); }

    void theSendingAccount() {
        startModel();
        QCOMPARE(pane(seedFor("acc2"))->from(), QString("acc2"));
        // An account id the model doesn't know is treated like no id at all: both fall back to the
        // first account, acc1.
        QCOMPARE(pane(seedFor("nobody"))->from(), QString("acc1"));
        QCOMPARE(pane(seedFor(std::nullopt))->from(), QString("acc1"));
        auto fresh = pane(seedFor("acc1"));
        QCOMPARE(fresh->title(), QString("Nova conversa"));
        QVERIFY(!fresh->hasContent());
        QVERIFY(fresh->closeEnabled());
        QVERIFY(fresh->attachEnabled());
        QVERIFY(!fresh->startsInBody()); // the keys start in "Para"
        QCOMPARE(fresh->sendLabel(), QString("Enviar via Trabalho"));
        QCOMPARE(fresh->footerText(), QString("Sai por eu@exemplo.com.br"));
        // With no accounts there is nothing to fall back to. The sender stays empty, and that
        // alone blocks sending, since a recipient and a body are both filled in below.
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
        // A seed marked as returned while the model holds no returned mail: the pane still starts,
        // keeps the seed's account and stays empty.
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
        // The undo asks the engine for the mail and the model then publishes a compose request, so
        // the request has to be awaited before a pane can be built from it.
        h_->model->undo()->run();
        QTRY_VERIFY(h_->model->composeRequest());
        // Built by hand instead of through pane(), because the focus signal is emitted during the
        // start and the spy must be connected before it.
        auto state = std::make_unique<NewMailState>(*h_->model, *h_->model->composeRequest());
        QSignalSpy focus(state.get(), &NewMailState::focusBodyRequested);
        bool done = false;
        state->start([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(state->from(), QString("acc1"));
        QCOMPARE(state->fromAlias(), std::optional<QString>("financeiro@exemplo.com.br"));
        QCOMPARE(state->to(), QStringList{"bia@cliente.com"});
        // The Cc list is empty here, so the single Bcc address is what opens the copy fields.
        QVERIFY(state->showCopies());
        // The returned body already ends in its signature. With the option left on, request()
        // would append a second one.
        QVERIFY(!state->withSignature());
        QCOMPARE(state->attachments().ids(), std::vector<QString>{"s9"});
        QCOMPARE(focus.count(), 1);
        // The body goes out as it came back; only the user's own choice of account forgets the alias.
        QCOMPARE(state->request("op").body, QString("Oi!\n\n-- \nAna"));
        QCOMPARE(state->request("op").from, std::optional<QString>("financeiro@exemplo.com.br"));
        // Choosing an account drops the alias, which belonged to the account the mail was first
        // sent from.
        state->setFrom("acc2");
        QCOMPARE(state->fromAlias(), std::nullopt);
        // A returned mail can be taken only once, and the pane took it while starting, so asking
        // again with the same id yields nothing.
        QVERIFY(!h_->model->takeReturnedMail(h_->model->composeRequest()->id));
    }

    void aPreparedMail() {
        startModel();
        // A null answer means that the prepared mail no longer exists. The pane still starts, as a
        // review pane with the seed's account, and shows the error over empty fields.
        scripted::script("mail_prepared_open", scripted::answer("null"));
        ComposeSeed gone = seedFor("acc2");
        gone.preparedId = "p0";
        auto missing = pane(gone);
        QCOMPARE(missing->errorText(), QString("Este e-mail preparado não está mais disponível."));
        QCOMPARE(missing->title(), QString("Revisar e enviar"));
        QCOMPARE(missing->from(), QString("acc2"));
        QVERIFY(missing->to().isEmpty() && missing->body().isEmpty());

        // The two rounds differ only in the Cc list, which decides whether the copy fields are
        // open.
        for (const bool withCc : {true, false}) {
            // The braces build JSON by shape: a list of name and value pairs becomes an object,
            // and one more level around it an array. That extra level makes "attachments" an array
            // holding one object.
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
            QVERIFY(prepared->startsInBody()); // its recipients came with it
            QVERIFY(!prepared->hasContent()); // a prepared mail never asks before closing
            QVERIFY(!prepared->offersDrafts());
            // The id has to travel with the send request, since it is what ties the mail going out
            // to the prepared one.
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
        // The message has no attachments, so the start finishes without asking the engine for
        // files.
        auto plain = pane(*h_->model->composeRequest());
        QCOMPARE(plain->subject(), QString("Fwd: Contrato"));
        QVERIFY(plain->forwarded()->startsWith("---------- Mensagem encaminhada ----------"));
        QCOMPARE(count("mail_forward_files"), 0); // no files, no download
        // Like a returned mail, a forward is handed out once; the pane's start has already taken
        // it.
        QVERIFY(!h_->model->takeForward(h_->model->composeRequest()->id));

        m.attachments = {MailAttachment{"2", "a.pdf", "application/pdf", 10, false, true}};
        c.messages = {m};
        // The answer is held so that the pane can be observed while it is downloading. It brings
        // one file and three skipped names.
        scripted::script(
            "mail_forward_files",
            scripted::held(scripted::answer(
                R"({"attachments":[{"id":"s1","name":"a.pdf","mime":"application/pdf","size":10}],
                "skipped":["b.exe","c.mov","d.bat"]})")));
        h_->model->forward(c);
        // Left unstarted, because the start only finishes after the held answer is released
        // further down.
        auto partial = pane(*h_->model->composeRequest(), false);
        bool done = false;
        partial->start([&] { done = true; });
        QTRY_VERIFY(partial->loadingForward());
        // While the files are on their way the pane can be neither closed nor sent, even with a
        // recipient filled in.
        QVERIFY(!partial->closeEnabled());
        partial->setTo({"b@x"});
        QVERIFY(!partial->canSend());
        QTRY_COMPARE(count("mail_forward_files"), 1); // recorded on the engine's own thread
        // A forward names just the message, without "sections". A choice of single files, as in
        // messageFilesAreAllOrNothing(), adds that key.
        QCOMPARE(argumentsOf("mail_forward_files").back(),
                 (Json{{"accountId", "acc1"}, {"messageId", "m1"}}));
        QVERIFY(scripted::release("mail_forward_files"));
        QTRY_VERIFY(done);
        QCOMPARE(partial->attachments().ids(), std::vector<QString>{"s1"});
        QCOMPARE(partial->errorText(),
                 QString("Ficaram de fora (grandes demais ou tipo bloqueado): b.exe, c.mov e d.bat."));
        QVERIFY(partial->canSend()); // the quote alone is enough, and a partial forward still goes
        // Signatures load separately from the start, so the composed body can only be compared
        // once the text is there.
        QTRY_VERIFY(!partial->signatureText().isEmpty());
        // Nothing was typed, so the body part is empty and the text starts with the blank line
        // before the signature, followed by the quoted message.
        QCOMPARE(partial->request("op").body, "\n\n-- \nAbraço\n\n" + *partial->forwarded());
    }

    // Files picked from a message must all arrive or none is kept. Three sections are asked for
    // here, two are staged and "c.exe" is skipped, so the two staged copies are given back and the
    // pane shows the error. A forward, by contrast, keeps what it got.
    void messageFilesAreAllOrNothing() {
        startModel();
        ComposeSeed seed = seedFor("acc1");
        seed.attachmentSource = AttachmentMailSeed{"acc1", "m1", {"2", "3", "4"}};
        scripted::script("mail_forward_files", scripted::answer(twoFilesOneSkipped));
        auto state = pane(seed);
        QCOMPARE(argumentsOf("mail_forward_files").front(),
                 (Json{{"accountId", "acc1"}, {"messageId", "m1"}, {"sections", {"2", "3", "4"}}}));
        // The unstage requests go out on their own and may be recorded after the start has
        // finished, hence the wait.
        QTRY_COMPARE(count("mail_attachment_unstage"), 2);
        QCOMPARE(argumentsOf("mail_attachment_unstage")[0], (Json{{"id", "s1"}}));
        QVERIFY(state->attachments().files().empty());
        QCOMPARE(
            state->sourceAttachmentErrorText(),
            QString(
                "Não foi possível incluir os anexos selecionados. Tipo ou tamanho não permitido: c.exe."));
        state->setTo({"b@x"});
        state->setBody("oi");
        // Recipient and body are both filled in, so the unresolved file error is what blocks the
        // send. It goes away through a successful retry or through continueWithoutAttachments().
        QVERIFY(!state->canSend());

        scripted::script("mail_forward_files", scripted::answer(twoFiles));
        bool done = false;
        // The callback given to start() has already been used up. A retry reports its end through
        // this hook, which must be set before the retry begins.
        state->onMessageFilesDone = [&] {
            done = true;
        };
        state->retryMessageAttachments();
        QTRY_VERIFY(done);
        QCOMPARE(state->attachments().ids(), (std::vector<QString>{"s1", "s2"}));
        QVERIFY(state->sourceAttachmentError() == std::nullopt);
        QVERIFY(state->canSend());

        // A failed command has its own wording: no file names are known, so the text offers a
        // retry or going on without the files.
        scripted::script("mail_forward_files", scripted::commandFailure("not_found"));
        auto failed = pane(seed);
        QCOMPARE(failed->sourceAttachmentErrorText(),
                 QString("Não foi possível preparar os anexos selecionados. Tente novamente ou escolha "
                         "continuar sem eles."));
        failed->continueWithoutAttachments();
        QVERIFY(!failed->sourceAttachmentError());
    }

    // The pane is cleaned up and destroyed while the engine still works on its files. The answer
    // then names two staged files with no pane to hold them, so the code handling the answer must
    // not depend on the pane and has to unstage both.
    void closingDuringADownloadTakesTheFilesBack() {
        startModel();
        ComposeSeed seed = seedFor("acc1");
        seed.attachmentSource = AttachmentMailSeed{"acc1", "m1", {"2", "3"}};
        scripted::script("mail_forward_files", scripted::held(scripted::answer(twoFiles)));
        auto state = pane(seed, false);
        state->start(nullptr);
        // Waits until the request has reached the engine and is being held. Only then does closing
        // really fall in the middle of the download.
        QTRY_COMPARE(scripted::heldCount("mail_forward_files"), 1);
        state->cleanUp();
        state.reset(); // the pane is gone before the engine answers
        QVERIFY(scripted::release("mail_forward_files"));
        QTRY_COMPARE(count("mail_attachment_unstage"), 2);
    }

    // Files the engine stages for the pane (a prepared mail's, a forward's) arrive while the user is
    // adding a file of their own: both stay listed, in the one list the view holds from the start,
    // and throwing the pane away unstages them all.
    void stagedFilesJoinAFileTheUserIsAdding() {
        QTemporaryDir dir;
        // A real file on disk, since it is added by its local path. Its 17 bytes match the size in
        // the scripted staging answer.
        QFile own(dir.filePath("minha-proposta.pdf"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("%PDF-1.4 proposta");
        own.close();
        const char* preparedMail = R"({"id":"p1","accountId":"acc1","to":["dir@x"],"cc":[],"subject":"S",
            "body":"B","attachments":[{"id":"s1","name":"r.pdf","mime":"application/pdf","size":9}]})";
        const char* forwardFiles =
            R"({"attachments":[{"id":"s1","name":"a.pdf","mime":"application/pdf","size":10}],"skipped":[]})";
        // One round for a prepared mail, one for a forward. The command to hold is the only thing
        // the shared part below needs to know about the difference.
        for (const bool prepared : {true, false}) {
            startModel();
            ComposeSeed seed = seedFor("acc1");
            std::string command = "mail_prepared_open";
            if (prepared) {
                seed.preparedId = "p1";
                scripted::script(command, scripted::held(scripted::answer(preparedMail)));
            } else {
                Conversation c;
                c.accountId = "acc1";
                c.subject = "Contrato";
                ConversationMessage m;
                m.id = "m1";
                m.authorAddress = "ana@x";
                m.date = QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);
                m.attachments = {MailAttachment{"2", "a.pdf", "application/pdf", 10, false, true}};
                c.messages = {m};
                h_->model->forward(c);
                // The forward's own compose request replaces the seed made above.
                seed = *h_->model->composeRequest();
                command = "mail_forward_files";
                scripted::script(command, scripted::held(scripted::answer(forwardFiles)));
            }
            scripted::script(
                "mail_attachment_stage",
                scripted::held(scripted::answer(
                    R"({"id":"u1","name":"minha-proposta.pdf","mime":"application/pdf","size":17})")));
            auto state = pane(seed, false);
            // Remembered before the start, to prove at the end that the list object was filled in
            // place. A view bound to it would miss the files if the pane swapped in another list.
            QObject* const list = state->attachmentsObject();
            bool done = false;
            state->start([&] { done = true; });
            QTRY_COMPARE(scripted::heldCount(command), 1);
            // The user's file is added only after the engine's request is under way, so two
            // operations are open on one list.
            state->attachments().add({QUrl::fromLocalFile(own.fileName())});
            QTRY_COMPARE(scripted::heldCount("mail_attachment_stage"), 1);
            QVERIFY(scripted::release(command));
            QTRY_VERIFY(done);
            // The engine's file is in the list while the user's is still only counted by adding().
            // Replacing the list's state at this point would lose that count and the file behind
            // it.
            QCOMPARE(state->attachments().ids(), std::vector<QString>{"s1"});
            QCOMPARE(state->attachments().adding(), 1);
            QVERIFY(!state->attachEnabled()); // the paperclip waits for the file being staged
            QVERIFY(scripted::release("mail_attachment_stage"));
            QTRY_COMPARE(state->attachments().adding(), 0);
            QVERIFY(state->attachEnabled());
            QCOMPARE(state->attachments().ids(), (std::vector<QString>{"s1", "u1"}));
            QCOMPARE(state->attachmentsObject(), list);
            QVERIFY(!state->attachments().error());
            // Joining the two sources must not give any file back; that is left to cleanUp().
            QCOMPARE(count("mail_attachment_unstage"), 0);
            state->cleanUp();
            QTRY_COMPARE(count("mail_attachment_unstage"), 2);
            // Both files go, each once; the two requests travel side by side, in either order.
            std::vector<std::string> unstaged;
            for (const Json& arguments : argumentsOf("mail_attachment_unstage"))
                unstaged.push_back(arguments.value("id", ""));
            std::ranges::sort(unstaged);
            QCOMPARE(unstaged, (std::vector<std::string>{"s1", "u1"}));
        }
    }

    // A taken-over server draft is removed before the pane empties, opens the new conversation and
    // closes; a pane that goes while that removal is awaited leaves the send its files.
    void aSendAwaitsTheServerDraftsRemoval() {
        // Both rounds run the same send up to the held removal. After that the pane either lives
        // on to finish, or is destroyed while the removal is still open.
        for (const bool paneStays : {true, false}) {
            startModel();
            auto state = pane(seedFor("acc1"));
            state->adoptRemoteDraft(
                RemoteDraft{"acc1", "r1", "n1", false, "Plano", {"a@x"}, {}, "corpo", "2026-01-01"});
            // Appended as already staged, so no staging call is involved and any unstage call in
            // the log would come from the pane's clean-up.
            state->attachments().append({{"s1", "a.pdf", "application/pdf", 3}});
            scripted::script("gmail_send_new", scripted::answer(R"("t-new")"));
            scripted::script("mail_remote_draft_remove", scripted::held(scripted::answer("null")));
            QSignalSpy closed(state.get(), &NewMailState::closed);
            state->send();
            QTRY_COMPARE(scripted::heldCount("mail_remote_draft_remove"), 1);
            QCOMPARE(argumentsOf("mail_remote_draft_remove").back(),
                     (Json{{"accountId", "acc1"}, {"messageId", "r1"}}));
            // The checks that follow expect nothing to have happened yet. Without time for the
            // event loop to run, they would pass even if the pane finished too early.
            QTest::qWait(50);
            QVERIFY(state->sending());
            QVERIFY(!state->sent());
            QCOMPARE(state->attachments().ids(), std::vector<QString>{"s1"});
            QVERIFY(h_->model->openRequestValue().toString() != QString("acc1:t-new"));
            QCOMPARE(closed.count(), 0);
            // Destroying an unsent pane would normally be a reason to give its files back, but
            // this send already relies on them.
            if (!paneStays)
                state.reset();
            QVERIFY(scripted::release("mail_remote_draft_remove"));
            if (paneStays) {
                QTRY_COMPARE(closed.count(), 1);
                QVERIFY(state->sent());
                QVERIFY(!state->sending());
                QVERIFY(state->attachments().files().empty());
                QCOMPARE(h_->model->openRequestValue().toString(), QString("acc1:t-new"));
                // After a finished send the list is empty, so the clean-up has nothing to unstage.
                state->cleanUp();
            }
            // Gives a mistaken unstage call time to reach the log before the count is checked.
            QTest::qWait(100);
            QCOMPARE(count("mail_attachment_unstage"), 0); // the copies belong to the queued send
        }
    }

    // "compose.visual" switches an open pane's editor at once; other keys change nothing.
    void theEditorFollowsTheSetting() {
        startModel();
        // Set before the pane exists, to show that the first value is read from the settings and
        // not just followed later.
        h_->defaults->setValue("compose.visual", false);
        auto state = pane(seedFor("acc1"));
        QVERIFY(!state->visualEditor());
        QSignalSpy switched(state.get(), &NewMailState::visualEditorChanged);
        h_->defaults->setValue("compose.visual", true);
        QVERIFY(state->visualEditor());
        h_->defaults->setValue("appearance", "dark");
        // Writing the value it already has, like writing another key, must not emit the signal
        // again.
        h_->defaults->setValue("compose.visual", true);
        QCOMPARE(switched.count(), 1);
        // A missing key counts as true, so removing it while it is true changes nothing. Only the
        // following switch to false adds the second signal.
        h_->defaults->remove("compose.visual"); // absent: the rich editor
        QVERIFY(state->visualEditor());
        h_->defaults->setValue("compose.visual", false);
        QVERIFY(!state->visualEditor());
        QCOMPARE(switched.count(), 2);
    }

    // The recipient fields complete from the model's contacts, asked for when the pane starts.
    void theContactsComeWithTheStart() {
        startModel();
        scripted::script("mail_contacts", scripted::answer(
                                              R"([{"name":"Ana Lima","address":"ana@cliente.example"},
                                                  {"name":"","address":"bia@x"}])"));
        // Left unstarted so that the spy is connected before the contacts arrive.
        auto state = pane(seedFor("acc1"), false);
        QSignalSpy contacts(state.get(), &NewMailState::contactsChanged);
        state->start(nullptr);
        QTRY_COMPARE(state->contacts().size(), 2);
        QCOMPARE(contacts.count(), 1);
        QCOMPARE(state->contacts().at(0).toMap().value("address").toString(), QString("ana@cliente.example"));
        // The log also covers the model's own start, so a count of one shows that the contacts
        // were requested once in all, by the pane.
        QCOMPARE(count("mail_contacts"), 1);
    }

    void sending() {
        startModel();
        auto state = pane(seedFor("acc1"));
        state->setTo({"\"Ana Lima\" <a@x>"});
        state->setCc({"c@x"});
        // request() drops the leading spaces, but the trailing space stays because a line break
        // follows it; the engine receives the same text further down.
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
        // An ordinary mail sent now from the account's own address leaves all three optional
        // fields unset.
        QVERIFY(!r.preparedId && !r.sendAt && !r.from);
        // Turning the signature off changes the composed request only; the typed body never
        // contained it.
        state->setWithSignature(false);
        QCOMPARE(state->request("x").body, QString("Olá"));

        // A refusal keeps everything and says why; a change of recipients clears it.
        scripted::script("gmail_send_new", scripted::commandFailure("invalid_recipient"));
        state->send();
        QVERIFY(state->sending());
        // A send in progress closes the gate, so a second click cannot send the mail twice.
        QVERIFY(!state->canSend());
        QTRY_VERIFY(!state->sending());
        QCOMPARE(state->errorText(), sendErrorMessage("invalid_recipient"));
        QCOMPARE(state->body(), QString("Olá"));
        // Even emptying the Cc list counts as a change of recipients and clears the refusal.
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
        // The recipients and text no longer count once the mail is sent, so closing the pane does
        // not ask for confirmation.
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
        // Held so that the moment between the finished send and the closing can be observed.
        scripted::script("task_list", scripted::held(scripted::answer("[]")));
        QSignalSpy closed(state.get(), &NewMailState::closed);
        // Other parts of the model may have loaded the tasks already, so the test counts from here
        // instead of expecting a fixed total.
        const int before = count("task_list");
        state->send();
        QTRY_COMPARE(count("task_list"), before + 1);
        QCOMPARE(closed.count(), 0); // waits for the task list
        QVERIFY(scripted::release("task_list"));
        QTRY_COMPARE(closed.count(), 1);
    }

    // An empty pane closes on request. One with content raises the confirmation first and closes
    // only when the user discards it, which also gives back its staged files.
    void closing() {
        startModel();
        auto fresh = pane(seedFor("acc1"));
        QSignalSpy closed(fresh.get(), &NewMailState::closed);
        fresh->requestClose();
        QCOMPARE(closed.count(), 1);

        auto filled = pane(seedFor("acc1"));
        // The files alone count as content, with no recipient, subject or body. They are set
        // directly as staged, without going through the engine.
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
        // In an empty body the template stands alone; otherwise it is added after a blank line.
        state->insertTemplate("Obrigado!");
        QCOMPARE(state->body(), QString("Obrigado!"));
        state->insertTemplate("Abraço");
        QCOMPARE(state->body(), QString("Obrigado!\n\nAbraço"));
        state->startRewrite();
        QVERIFY(state->rewriting());
        // A failed rewrite leaves the text alone and keeps the message for display.
        state->finishRewrite(std::unexpected(QString("falhou")));
        QCOMPARE(state->body(), QString("Obrigado!\n\nAbraço"));
        QCOMPARE(state->rewriteError(), QString("falhou"));
        state->startRewrite();
        // A successful rewrite replaces the body at once but remembers the old text. undoRewrite()
        // puts that text back, while keepRewrite() accepts the new one and ends the suggestion.
        state->finishRewrite(QString("Novo"));
        QCOMPARE(state->body(), QString("Novo"));
        state->undoRewrite();
        QCOMPARE(state->body(), QString("Obrigado!\n\nAbraço"));
        state->startRewrite();
        state->finishRewrite(QString("Novo"));
        state->keepRewrite();
        QVERIFY(!state->rewriteSuggested());
        QCOMPARE(state->body(), QString("Novo"));

        // Adopting a draft overwrites the pane: its account replaces acc1, its text replaces the
        // rewritten body, and its Cc address opens the copy fields. The draft's id is then marked
        // as used in the model, which takes it out of the drafts menu.
        RemoteDraft draft{"acc2", "d1", "t", false, "Rascunho", {"a@x"}, {"c@x"}, "corpo", "2026-01-01"};
        state->adoptRemoteDraft(draft);
        QCOMPARE(state->from(), QString("acc2"));
        QVERIFY(state->showCopies());
        QCOMPARE(state->body(), QString("corpo"));
        QVERIFY(h_->model->usedDrafts().contains(draft.id()));
    }

    // The menu offers the drafts no held conversation shows, by subject (or "(sem assunto)") with
    // the account's name and date; taking one over fills the pane and leaves the menu.
    void theDraftsMenu() {
        startModel();
        // Replaces the empty standing answer set by startModel(). The first draft belongs to
        // thread t1, which the fixture's conversation already shows, so two of the three remain
        // for the menu.
        scripted::always("mail_remote_drafts", scripted::answer(R"({"drafts":[
            {"accountId":"acc1","messageId":"r1","threadId":"t1","reply":true,"subject":"Re: x","to":[],"cc":[],
             "body":"no banner","at":"2026-01-05T10:00:00Z"},
            {"accountId":"acc2","messageId":"r2","threadId":"n2","reply":false,"subject":"","to":["a@x"],"cc":[],
             "body":"do celular","at":"2026-01-05T10:00:00Z"},
            {"accountId":"gone","messageId":"r3","threadId":"n3","reply":false,"subject":"Plano","to":[],"cc":[],
             "body":"b","at":"2026-01-05T10:00:00Z"}]})"));
        auto state = pane(seedFor("acc1"));
        RemoteDraftsList menu;
        menu.setAppModelObject(h_->model.get());
        QSignalSpy drafts(&menu, &RemoteDraftsList::changed);
        QTRY_COMPARE(menu.rows().size(), 2);
        // How often the list refreshes while loading is not part of the rule, so any number of
        // signals from one up will do.
        QVERIFY(drafts.count() >= 1);
        const QVariantMap first = menu.rows()[0].toMap();
        QCOMPARE(first["id"].toString(), QString("acc2|r2"));
        QCOMPARE(first["subject"].toString(), QString("(sem assunto)"));
        QVERIFY2(first["detail"].toString().startsWith("Casa · "), qPrintable(first["detail"].toString()));
        // The draft is still offered when its account is unknown; the detail then starts with the
        // separator because the name is empty.
        QVERIFY(menu.rows()[1].toMap()["detail"].toString().startsWith(" · ")); // unknown account
        QCOMPARE(menu.title(), QString("Rascunhos (2)"));
        // The same rule guards adoption by id, so a draft left out of the menu cannot be taken
        // over through it either.
        state->adoptRemoteDraftId("acc1|r1"); // shown by its conversation's banner, not here
        QVERIFY(!state->adopted());
        state->adoptRemoteDraftId("acc2|r2");
        QCOMPARE(state->body(), QString("do celular"));
        QCOMPARE(state->from(), QString("acc2"));
        // The adopted draft is gone from the rows, leaving only the one from the unknown account.
        QCOMPARE(menu.rows().size(), 1);
    }

    // The rewrite menu: offered only with the text model available, off for blank text or while
    // busy; a choice starts the pane's rewrite and its answer (text or code) finishes it.
    void theRewriteMenu() {
        {
            // Without a model, or with one whose engine never started, a choice still starts and
            // then finishes once, as the model being unavailable.
            Harness idle;
            // The cast gives both entries the same type; a plain nullptr next to a model pointer
            // would not form a list.
            for (AppModel* model : {static_cast<AppModel*>(nullptr), idle.model.get()}) {
                RewriteMenuModel menu;
                menu.setAppModelObject(model);
                QStringList heard;
                connect(&menu, &RewriteMenuModel::started, &menu, [&] { heard.append("started"); });
                connect(&menu, &RewriteMenuModel::finished, &menu, [&](bool ok, const QString& value) {
                    heard.append(QString(ok ? "text " : "failed ") + value);
                });
                menu.choose("formal", "oi tudo bem");
                // Time for the answer to arrive, and for a second one to show up if the menu
                // finished twice.
                QTest::qWait(20);
                // "started" has to come first even when nothing can run, because the pane enters
                // its rewriting state on the one signal and leaves it on the other.
                QCOMPARE(heard, (QStringList{"started", "failed text_unavailable"}));
            }
        }
        startModel();
        auto state = pane(seedFor("acc1"));
        RewriteMenuModel menu;
        menu.setAppModelObject(h_->model.get());
        // Nothing is offered until the engine's status says so; refreshTextStatus() fetches it,
        // and the answer comes later.
        QVERIFY(!menu.available());
        scripted::script("mail_ai_text_status", scripted::answer(R"("available")"));
        h_->model->refreshTextStatus();
        QTRY_VERIFY(menu.available());
        QCOMPARE(RewriteMenuModel::styles().size(), 6);
        QCOMPARE(RewriteMenuModel::styles()[0].toMap()["value"].toString(), QString("shorter"));
        QVERIFY(!menu.enabledFor(" \n ", false));
        QVERIFY(!menu.enabledFor("oi", true));
        QVERIFY(menu.enabledFor("oi", false));

        // The menu doesn't know the pane: these two connections are all that links them, and they
        // must be in place before the first choice.
        connect(&menu, &RewriteMenuModel::started, state.get(), &NewMailState::startRewrite);
        connect(&menu, &RewriteMenuModel::finished, state.get(), &NewMailState::finishRewriteWith);
        state->setBody("oi tudo bem");
        scripted::script("mail_ai_rewrite", scripted::held(scripted::answer(R"("Olá, tudo bem?")")));
        menu.choose("formal", state->body());
        // Checked without waiting, since the start is signalled from within choose() while the
        // engine's answer is still held.
        QVERIFY(state->rewriting());
        QTRY_COMPARE(scripted::heldCount("mail_ai_rewrite"), 1);
        QVERIFY(scripted::release("mail_ai_rewrite"));
        QTRY_VERIFY(!state->rewriting());
        QCOMPARE(state->body(), QString("Olá, tudo bem?"));
        QVERIFY(state->rewriteSuggested());
        const auto args = argumentsOf("mail_ai_rewrite");
        QCOMPARE(args.size(), size_t(1));
        QCOMPARE(args[0]["text"], Json("oi tudo bem"));
        QCOMPARE(args[0]["style"], Json("formal"));
        state->undoRewrite();
        QCOMPARE(state->body(), QString("oi tudo bem"));

        // On failure the engine returns a code. The pane turns it into a readable message and
        // leaves the body and the suggestion state untouched.
        scripted::script("mail_ai_rewrite", scripted::commandFailure("text_empty"));
        menu.choose("shorter", state->body());
        QTRY_VERIFY(!state->rewriting());
        QCOMPARE(state->rewriteError(), AppModel::textErrorMessage("text_empty"));
        QCOMPARE(state->body(), QString("oi tudo bem"));
        QVERIFY(!state->rewriteSuggested());
        menu.choose("no-such-style", state->body()); // nothing starts
        QVERIFY(!state->rewriting());
    }

    // Which of a message's files "Enviar anexos em novo e-mail…" offers and the request it makes.
    void aMessagesFilesForANewMail() {
        startModel();
        // Shorthand for a 2048-byte attachment; only the section, the name and the inline flag
        // vary.
        auto file = [](QString section, QString name, bool isInline = false) {
            return MailAttachment{section, name, "application/pdf", 2048, isInline, true};
        };
        ConversationMessage m;
        m.id = "m9";
        m.accountId = "acc2";
        m.attachments = {file("2", "a.pdf"), file("3", "logo.png", true), file("4", ""), file("5", "c.pdf")};
        AttachmentMailChoice choice;
        choice.setAppModelObject(h_->model.get());
        choice.setMessage(m);
        QVERIFY(choice.shown());
        const QVariantList files = choice.files();
        // Four attachments, three choices: the inline picture "logo.png" is left out, which puts
        // the nameless file of section 4 at index 1, shown under a substitute name.
        QCOMPARE(files.size(), 3);
        QCOMPARE(files[1].toMap()["name"].toString(), QString("Anexo sem nome"));
        QCOMPARE(files[0].toMap()["size"].toString(), fileSizeText(2048));
        // Nothing is ticked before the choice is opened; open() ticks all the offered files.
        QVERIFY(!choice.canCreate());

        choice.open();
        QCOMPARE(choice.selectedList(), (QStringList{"2", "4", "5"}));
        for (const QString s : {"2", "4", "5"})
            choice.setTicked(s, false);
        QVERIFY(!choice.canCreate());
        // With nothing ticked, create() refuses and leaves the model without a compose request.
        QVERIFY(!choice.create());
        QVERIFY(!h_->model->composeRequest());
        choice.setTicked("3", true); // an inline picture is never one of the choices
        QVERIFY(!choice.canCreate());
        choice.setTicked("5", true);
        // Ticked as 5, then 2, yet listed as 2, 5: the selection follows the order of the
        // message's files and not that of the clicks.
        choice.setTicked("2", true);
        QCOMPARE(choice.selectedList(), (QStringList{"2", "5"}));
        choice.open(); // every opening ticks all again
        QCOMPARE(choice.selectedList(), (QStringList{"2", "4", "5"}));
        choice.setTicked("4", false);
        QVERIFY(choice.create());
        const auto request = h_->model->composeRequest();
        QVERIFY(request && request->attachmentSource);
        // The new mail starts in the account of the message that holds the files, acc2, and not in
        // the first account.
        QCOMPARE(request->accountId, std::optional<QString>("acc2"));
        QVERIFY(!request->forward && !request->returned && !request->preparedId);
        QCOMPARE(request->attachmentSource->messageId, QString("m9"));
        QCOMPARE(request->attachmentSource->sections, (std::vector<QString>{"2", "5"}));

        struct Row {
            const char* name;
            std::optional<SendState> state;
            QList<MailAttachment> attachments;
            bool shown;
        };
        const Row rows[] = {
            {"only inline pictures", std::nullopt, {file("2", "a.png", true)}, false},
            {"no files", std::nullopt, {}, false},
            {"queued", SendState::queued, {file("2", "a.pdf")}, false},
            {"sent from the outbox", SendState::sent, {file("2", "a.pdf")}, false},
            {"failed", SendState::failed, {file("2", "a.pdf")}, false},
        };
        // In the last three rows the file itself could be offered, since it is not inline, so the
        // send state alone hides the choice.
        for (const Row& row : rows) {
            ConversationMessage other = m;
            other.sendState = row.state;
            other.attachments = row.attachments;
            choice.setMessage(other);
            QVERIFY2(choice.shown() == row.shown, row.name);
        }

        // Without a message of its own it finds the message among the model's conversations.
        AttachmentMailChoice held;
        // Here only an id is given, and the message is looked up in the model's conversations,
        // where the fixture put m1.
        held.setAppModelObject(h_->model.get());
        held.setMessageId("m1");
        QVERIFY(held.message().has_value());
        QVERIFY(!held.shown()); // the fixture's message has no files
    }
};

} // namespace new_mail_state

CORVELLA_QTEST_MAIN(runNewMailStateTests, new_mail_state::NewMailStateTest)
#include "NewMailStateTest.moc"
