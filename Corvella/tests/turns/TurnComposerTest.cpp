// The panel's inline composer without a window: the draft's starting values and the request it
// becomes, the composer's rules (what may be sent, closing, the account lines) and its sending
// against the scripted engine's model, and the factory's fallback.

#include "model/text/FileSize.h"
#include "model/text/SendTexts.h"
#include "shell/TurnPanelGuard.h"
#include "shell/WindowCloseGuard.h"
#include "tests/model/OperationsTestSupport.h"
#include "tests/support/TestClasses.h"
#include "turns/TurnAlertComposer.h"
#include "turns/TurnComposerFactory.h"

using namespace corvella::app;
using namespace corvella::app::test;

namespace turn_composer {

namespace {

// The display name stays empty and the text goes into the address part, so a test that builds
// recipients this way compares addresses and nothing else.
MailAddress address(const QString& a) {
    return MailAddress{QString(), a};
}

QList<MailAddress> addresses(const QStringList& list) {
    QList<MailAddress> out;
    for (const auto& a : list)
        out.append(address(a));
    return out;
}

// A received message, its conversation view and the account it arrived in.
struct Source {
    Conversation conversation;
    MailMessage received;
    ConversationMessage shown;
    // The address here is the "me" of the draft tests: rows that expect the user to be removed
    // from the recipients, or kept as the last one left, depend on it matching the To line filled
    // in by the constructor.
    MailAccount account{"acc1", "gmail_password", "Trabalho", "eu@exemplo.com.br", "mata", "connected", {}};

    // The received message and its conversation view are two records of one message, so the id,
    // account, author and recipients are assigned to both together. Changing one side alone would
    // give the seed a pair that no longer agrees.
    Source() {
        conversation.id = "acc1:t1";
        conversation.accountId = "acc1";
        conversation.threadId = "t1";
        conversation.subject = "Proposta";
        received.id = shown.id = "m1";
        received.accountId = shown.accountId = "acc1";
        received.threadId = "t1";
        received.sender = shown.authorName = "Bia";
        received.senderAddress = shown.authorAddress = "bia@cliente.com";
        received.to = shown.to = addresses({"eu@exemplo.com.br"});
        shown.body = MailText(QStringLiteral("Segue a proposta."));
        conversation.messages = {shown};
    }
    // Reads the fixture as it stands at the call, so a test first changes the received message or
    // the conversation and then seeds. The locale is fixed so that the result doesn't depend on
    // the machine running the test.
    TurnMailDraft seed(TurnAlertComposeAction action, const std::vector<MailAlias>& aliases = {}) const {
        return TurnMailDraft::seed(action, conversation, received, shown, account, aliases, QLocale("pt_BR"));
    }
};

using Action = TurnAlertComposeAction;

// ---- the scripted model ----

nlohmann::json bia(const std::string& id, const std::string& thread) {
    // Starts from the harness's generic message and overrides what the composer reads. The sender,
    // subject and recipient repeat those of Source, so drafts seeded through the model can be
    // expected to carry the same values as drafts seeded by hand.
    auto m = message(id, thread);
    m["sender"] = "Bia";
    m["senderAddress"] = "bia@cliente.com";
    m["subject"] = "Proposta";
    m["at"] = "2025-03-05T11:59:00Z";
    m["to"] = nlohmann::json::array({{{"name", "Eu"}, {"address", "eu@exemplo.com.br"}}});
    // The three files are picked for their edge cases. Sections 2 and 10 come in a different order
    // as text than as numbers, and section 3 is inline, so it has to stay out of the composer's
    // file list.
    m["attachments"] = nlohmann::json::array({{{"section", "2"},
                                               {"name", "proposta.pdf"},
                                               {"mime", "application/pdf"},
                                               {"size", 2048},
                                               {"inline", false},
                                               {"openable", true}},
                                              {{"section", "10"},
                                               {"name", "planilha.xlsx"},
                                               {"mime", "application/vnd.ms-excel"},
                                               {"size", 4096},
                                               {"inline", false},
                                               {"openable", true}},
                                              {{"section", "3"},
                                               {"name", "logo.png"},
                                               {"mime", "image/png"},
                                               {"size", 100},
                                               {"inline", true},
                                               {"openable", true}}});
    return m;
}

// The conversation and message ids must match the snapshot that Panel loads, acc1:t1 and m1,
// because the factory looks the message up in the model. An id that isn't there leads to the
// fallback, as the last test shows.
const TurnAlert card{"mail.acc1:t1", "acc1:t1", "m1", "Bia", "Proposta", {}};

// A started model whose panel controller builds composers (no window: nothing is shown).
struct Panel {
    Harness h;
    // The default is written with its full namespace because the parameter has the same name as
    // the helper; a bare call would find the parameter itself and not the function.
    explicit Panel(nlohmann::json account = corvella::app::test::account("acc1")) {
        // The scripted engine is shared by all the cases, so it is cleared before this panel
        // scripts its start. Scripts for a single case must therefore be added after the Panel is
        // built, or this reset would drop them.
        scripted::reset();
        h.scriptStart(snapshotJson({account}, {bia("m1", "t1")}));
        h.startAndWait();
        // Signatures and aliases reach the model after the start. A composer takes its signature
        // switch from the model when it opens, so opening one before they are loaded would give it
        // the wrong starting values.
        QTRY_VERIFY(h.model->signatureCount() > 0 && h.model->aliasCount() > 0);
        // The callback keeps a pointer to this Panel and reads the model through it at each call,
        // so a Panel has to stay where it was built while its controller can still start a
        // composer.
        controller().compose = [this](const TurnAlert& c, TurnAlertComposeAction a) {
            return turnAlertComposer(*h.model, c, a);
        };
        controller().show(card);
    }
    TurnAlertController& controller() { return h.model->turnAlerts(); }
    // Returns null when the controller built something other than the real composer, such as the
    // fallback. The pointer belongs to the controller's side and must not be used once the
    // composer has closed and been deleted.
    TurnAlertComposer* open(Action action) {
        controller().startCompose(card, action);
        return qobject_cast<TurnAlertComposer*>(controller().composer());
    }
};

// The ids taken off the engine so far. A composer of an earlier case may still be leaving (its
// calls land on the engine's thread), so the cases look for their own ids.
QStringList unstaged() {
    QStringList ids;
    for (const auto& call : callsOf("mail_attachment_unstage"))
        ids.append(argsOf(call)["id"].toString());
    return ids;
}

// A missing key or a value that is not an array gives an empty list, because Qt's toArray returns
// an empty array then. A comparison with the expected ids fails in that case instead of stopping
// the test.
std::vector<QString> strings(const QJsonValue& v) {
    std::vector<QString> out;
    for (const auto& e : v.toArray())
        out.push_back(e.toString());
    return out;
}

// Builds the engine's answer to a request for copies of received files. With ids {"f2"} and
// skipped {"planilha.xlsx"} it gives one attachment, f2, named f2.pdf with a size of 10, and a
// skipped list holding that one name.
QString forwardedFiles(std::initializer_list<const char*> ids, std::initializer_list<const char*> skipped) {
    QJsonArray files, names;
    for (const char* id : ids)
        files.append(QJsonObject{
            {"id", id}, {"name", QString(id) + ".pdf"}, {"mime", "application/pdf"}, {"size", 10}});
    for (const char* n : skipped)
        names.append(n);
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"attachments", files}, {"skipped", names}}).toJson());
}

} // namespace

// Qt Test runs each private slot as a case, and a slot with the same name plus _data supplies its
// rows. Since the class is declared in a source file, the moc output has to be included after it,
// at the end.
class TurnComposerTest : public QObject {
    Q_OBJECT

private slots:
    // ---- the draft ----

    void seedsEachAction_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("replyTo");
        QTest::addColumn<bool>("authorSelf");
        QTest::addColumn<QStringList>("messageTo");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QString>("expectedSubject");
        const QStringList me{"eu@exemplo.com.br"};
        QTest::newRow("reply goes to the sender")
            << int(Action::reply) << QStringList{} << false << me << "Proposta"
            << QStringList{"bia@cliente.com"} << "Re: Proposta";
        QTest::newRow("reply-to replaces the sender")
            << int(Action::reply) << QStringList{"vendas@cliente.com"} << false << me << "Proposta"
            << QStringList{"vendas@cliente.com"} << "Re: Proposta";
        // The user's address is in capitals here and in small letters in the account, yet it is
        // removed, so the comparison ignores case. The subject already carries a reply prefix,
        // RES:, and gets no second one.
        QTest::newRow("own message goes to its recipients less me")
            << int(Action::reply) << QStringList{} << true << QStringList{"EU@exemplo.com.br", "ana@x.com"}
            << "RES: Proposta" << QStringList{"ana@x.com"} << "RES: Proposta";
        // Removing the user from the recipients would leave nobody, so the address is kept. The
        // prefix is in small letters with a space before the colon and still counts: "aw : Oi"
        // stays as it is and doesn't become "Re: aw : Oi".
        QTest::newRow("only me left: to me")
            << int(Action::reply) << QStringList{} << true << me << "aw : Oi" << me << "aw : Oi";
        QTest::newRow("forward") << int(Action::forward) << QStringList{} << false << me << "Proposta"
                                 << QStringList{} << "Fwd: Proposta";
        QTest::newRow("forward keeps its prefix") << int(Action::forward) << QStringList{} << false << me
                                                  << "ENC: Proposta" << QStringList{} << "ENC: Proposta";
        // The source message has a sender and a subject, but a new mail takes neither; it keeps
        // just the link to the conversation and the message.
        QTest::newRow("new mail") << int(Action::newMail) << QStringList{} << false << me << "Proposta"
                                  << QStringList{} << "";
    }
    void seedsEachAction() {
        QFETCH(int, action);
        QFETCH(QStringList, replyTo);
        QFETCH(bool, authorSelf);
        QFETCH(QStringList, messageTo);
        QFETCH(QString, subject);
        Source s;
        s.conversation.subject = subject;
        s.received.replyTo = addresses(replyTo);
        s.received.authorSelf = authorSelf;
        s.received.to = addresses(messageTo);
        // A message marked as the user's own also needs the user's address as its sender.
        // Otherwise the fixture would claim both that the user wrote it and that Bia did.
        if (authorSelf)
            s.received.senderAddress = "eu@exemplo.com.br";
        const TurnMailDraft d = s.seed(Action(action));
        QCOMPARE(int(d.action), action);
        QFETCH(QStringList, to);
        QFETCH(QString, expectedSubject);
        QCOMPARE(QStringList(d.to.begin(), d.to.end()), to);
        QCOMPARE(d.subject, expectedSubject);
        QCOMPARE(d.sourceAccount, QString("acc1"));
        QCOMPARE(d.from, QString("acc1"));
        QCOMPARE(d.thread, QString("t1"));
        QCOMPARE(d.message, QString("m1"));
        // The quoted text is prepared for all three actions, new mail included, although the
        // request tests below find it in the body of a forward and not in that of a reply or a new
        // mail.
        QVERIFY(d.original.contains("Segue a proposta."));
        QVERIFY(d.cc.empty() && d.bcc.empty() && d.body.isEmpty() && d.selectedSections.isEmpty());
        QVERIFY(!d.alias);
    }

    void picksTheAliasTheMessageWentTo() {
        Source s;
        const std::vector<MailAlias> aliases{{"acc1", "outro@exemplo.com", "", "", ""},
                                             {"acc1", "Vendas@Exemplo.com", "", "", ""}};
        s.received.cc = addresses({"vendas@EXEMPLO.com"});
        QCOMPARE(s.seed(Action::reply, aliases).alias, std::optional<QString>("Vendas@Exemplo.com"));
        // The same message that selects an alias for a reply selects none for a forward or a new
        // mail, which start from the account's own address.
        QVERIFY(!s.seed(Action::forward, aliases).alias);
        QVERIFY(!s.seed(Action::newMail, aliases).alias);
        s.received.cc.clear();
        QVERIFY(!s.seed(Action::reply, aliases).alias);
    }

    void equalityCountsFieldValues() {
        Source s;
        const TurnMailDraft start = s.seed(Action::reply);
        TurnMailDraft d = start;
        // Adding and removing a section brings the set back to its start, so a file checked and
        // unchecked again leaves the draft unchanged. The closing question relies on this kind of
        // comparison by value.
        d.selectedSections.insert("2");
        QVERIFY(d != start);
        d.selectedSections.remove("2");
        QVERIFY(d == start);
        // Clearing leaves a null string where the seeded body may be merely empty. QString treats
        // the two as equal, so text that is typed and then deleted does not count as a change.
        d.body = "x";
        d.body.clear();
        QVERIFY(d == start);
        d.alias = QString();
        QVERIFY(d != start); // an empty alias is still a chosen one
    }

    void becomesARequest() {
        Source s;
        TurnMailDraft reply = s.seed(Action::reply);
        reply.from = "acc2"; // a reply leaves from the conversation's account all the same
        reply.alias = "vendas@exemplo.com";
        reply.cc = {"c@x"};
        reply.body = "Fechado.";
        // The variant is kept in a named variable because the next line takes a reference into it;
        // a reference into the temporary result would dangle. The cases further down copy the
        // request out instead.
        const auto first = reply.submission({"u1", "f1"}, turnSignatureBlock(QString("Abraço")));
        const auto& r = std::get<ReplyRequest>(first);
        QCOMPARE(r.accountId, QString("acc1"));
        QCOMPARE(r.threadId, QString("t1"));
        QCOMPARE(r.replyToMessageId, QString("m1"));
        QCOMPARE(r.mode, ReplyMode::reply);
        QCOMPARE(r.to, std::vector<QString>{"bia@cliente.com"});
        QCOMPARE(r.cc, std::vector<QString>{"c@x"});
        QCOMPARE(r.subject, QString("Re: Proposta"));
        // The blank line and the "-- " separator come from the signature block, not from the
        // request, which joins body and block as they are: "Fechado." followed by "\n\n--
        // \nAbraço".
        QCOMPARE(r.body, QString("Fechado.\n\n-- \nAbraço"));
        QCOMPARE(r.attachments, (std::vector<QString>{"u1", "f1"}));
        QCOMPARE(r.from, std::optional<QString>("vendas@exemplo.com"));
        QVERIFY(!r.sendAt && !r.remindAt);
        // The operation id has the form of a UUID without braces: 32 hex digits and 4 hyphens, in
        // small letters. Each call to submission makes a new one, even for an unchanged draft, as
        // the last check of this part shows.
        QCOMPARE(r.operationId.size(), 36);
        QCOMPARE(r.operationId, r.operationId.toLower());
        QVERIFY(std::get<ReplyRequest>(reply.submission({}, {})).operationId != r.operationId);

        // A forward with nothing written and no signature: two line feeds and the quoted block.
        TurnMailDraft forward = s.seed(Action::forward);
        forward.from = "acc2";
        const auto f = std::get<NewMailRequest>(forward.submission({}, turnSignatureBlock(std::nullopt)));
        QCOMPARE(f.body, "\n\n" + forward.original);
        // The opposite of the reply above: a forward is a new mail, so the account chosen in the
        // draft is used and not the one the conversation arrived in.
        QCOMPARE(f.accountId, QString("acc2"));
        QCOMPARE(f.subject, QString("Fwd: Proposta"));
        QVERIFY(!f.preparedId && !f.from);

        const auto n = std::get<NewMailRequest>(s.seed(Action::newMail).submission({}, "\n\n-- \nA"));
        QCOMPARE(n.body, QString("\n\n-- \nA")); // nothing added between the text and the signature
        QVERIFY(n.to.empty() && n.subject.isEmpty());
    }

    // ---- the composer ----

    void factoryStartsEachComposer() {
        Panel p;
        auto* reply = p.open(Action::reply);
        QVERIFY(reply);
        QCOMPARE(reply->toList(), QStringList{"bia@cliente.com"});
        QCOMPARE(reply->subject(), QString("Re: Proposta"));
        QVERIFY(reply->withSignature()); // the harness's signature goes into replies
        QCOMPARE(reply->fromText(), QString("Trabalho · eu@exemplo.com.br"));
        QCOMPARE(reply->outgoingLabel(), QString("Sai por eu@exemplo.com.br"));
        // The received files that are not inline, in message order; none checked.
        const auto files = reply->fileList();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].toMap()["section"].toString(), QString("2"));
        QCOMPARE(files[1].toMap()["name"].toString(), QString("planilha.xlsx"));
        QVERIFY(!files[0].toMap()["checked"].toBool());
        QCOMPARE(files[0].toMap()["sizeText"].toString(), fileSizeText(2048));
        QVERIFY(p.controller().expanded());
        // Nothing was changed since the start, so the composer closes at once without a question.
        // The card stays in the panel, and the forward composer can be opened from it next.
        reply->requestClose();
        QVERIFY(!p.controller().hasComposer());

        auto* forward = p.open(Action::forward);
        QVERIFY(forward->toList().isEmpty());
        QVERIFY(forward->withSignature());
        QCOMPARE(forward->aliasText(), QString());
        QCOMPARE(forward->title(), QString("Encaminhar"));
    }

    void replySignatureSwitchFollowsTheAccount_data() {
        QTest::addColumn<QString>("signatures");
        QTest::addColumn<bool>("on");
        QTest::newRow("marked for replies")
            << R"([{"accountId":"acc1","text":"Abraço","inReplies":true}])" << true;
        QTest::newRow("not for replies")
            << R"([{"accountId":"acc1","text":"Abraço","inReplies":false}])" << false;
        QTest::newRow("another account's")
            << R"([{"accountId":"acc9","text":"Abraço","inReplies":true}])" << false;
    }
    void replySignatureSwitchFollowsTheAccount() {
        QFETCH(QString, signatures);
        Panel p;
        // The panel has already loaded the harness's signature during its start, so the new answer
        // takes effect only through the explicit reload below.
        scripted::always("mail_signatures", scripted::answer(signatures.toStdString()));
        const auto expected = signaturesByAccount(*decodeSignatures(signatures.toUtf8()));
        p.h.model->loadSignatures();
        // Waiting for the decoded value, and not just for some signature, makes sure the composer
        // is opened after the reload has arrived. The earlier signature would satisfy a simple
        // count and could decide the switch wrongly.
        QTRY_VERIFY(p.h.model->signatures() == expected);
        QFETCH(bool, on);
        QCOMPARE(p.open(Action::reply)->withSignature(), on);
    }

    void whatMayBeSent_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QStringList>("cc");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("canSend");
        QTest::newRow("reply with text") << int(Action::reply) << QStringList{"b@x"} << QStringList{} << "Oi"
                                         << "acc1" << true;
        // Spaces, tabs and line feeds don't count as text, so this body is treated like an empty
        // one.
        QTest::newRow("reply with spaces only")
            << int(Action::reply) << QStringList{"b@x"} << QStringList{} << " \n\t "
            << "acc1" << false;
        QTest::newRow("no To, only Cc") << int(Action::reply) << QStringList{} << QStringList{"c@x"} << "Oi"
                                        << "acc1" << false;
        // A forward may go without text because it carries the quoted message; a reply or a new
        // mail in the same state may not.
        QTest::newRow("forward without text")
            << int(Action::forward) << QStringList{"b@x"} << QStringList{} << ""
            << "acc1" << true;
        QTest::newRow("new mail without text")
            << int(Action::newMail) << QStringList{"b@x"} << QStringList{} << "\n"
            << "acc1" << false;
        QTest::newRow("account gone") << int(Action::forward) << QStringList{"b@x"} << QStringList{} << "Oi"
                                      << "gone" << false;
    }
    void whatMayBeSent() {
        QFETCH(int, action);
        Panel p;
        auto* c = p.open(Action(action));
        QFETCH(QStringList, to);
        QFETCH(QStringList, cc);
        QFETCH(QString, body);
        QFETCH(QString, from);
        QFETCH(bool, canSend);
        c->setToList(to);
        c->setCcList(cc);
        c->setBody(body);
        c->editDraft().from = from;
        QCOMPARE(c->canSend(), canSend);
    }

    void accountLines() {
        // A missing account: unavailable, choose one, and nothing to send.
        {
            // The inner block ends this panel before the second one is built, because building a
            // Panel resets the shared scripted engine and would pull it from under a model that is
            // still running.
            Panel p;
            auto* c = p.open(Action::reply);
            c->editDraft().from = "gone";
            QCOMPARE(c->fromText(), QString("Conta indisponível"));
            QCOMPARE(c->outgoingLabel(), QString("Escolha uma conta"));
            QCOMPARE(c->statusLine(), QString());
        }
        // An account that must sign in again: the model's reason in red, and no send.
        auto blocked = account("acc1");
        blocked["connection_state"] = "reauth";
        Panel p(blocked);
        auto* c = p.open(Action::reply);
        // With text and the seeded recipient in place, the reply would otherwise be ready to send,
        // so the refusal below can come from nothing but the account's state.
        c->setBody("Oi");
        QCOMPARE(c->statusLine(), QString("Entre de novo em Trabalho para enviar."));
        QVERIFY(c->statusIsError());
        QVERIFY(!c->canSend());
    }

    void anotherAccountDropsTheAlias() {
        Panel p;
        auto* c = p.open(Action::forward);
        QCOMPARE(c->aliasChoices(), QStringList{"a@b.c"});
        c->setAliasText("a@b.c");
        QCOMPARE(c->outgoingLabel(), QString("Sai por a@b.c"));
        c->setFrom("acc1");
        QCOMPARE(c->aliasText(), QString("a@b.c")); // the same account keeps it
        // The snapshot holds only acc1. The alias goes as soon as the account id differs, whether
        // or not the model knows the new account, since an alias belongs to one account.
        c->setFrom("acc2");
        QCOMPARE(c->aliasText(), QString());
    }

    void closingAsksOnceSomethingChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("one character") << "type";
        QTest::newRow("a received file") << "check";
        QTest::newRow("a staged file") << "stage";
    }
    // Each row makes one change that the draft or the staged files can lose. The sequence then
    // goes through both answers: keeping on writing clears the question and leaves the composer,
    // and asking again and discarding closes it.
    void closingAsksOnceSomethingChanged() {
        QFETCH(QString, change);
        Panel p;
        auto* c = p.open(Action::reply);
        if (change == "type")
            c->setBody("a");
        else if (change == "check")
            c->setSectionChosen("2", true);
        else
            c->attachments().setFiles({StagedFile{"s1", "a.pdf", "application/pdf", 10}});
        c->requestClose();
        QVERIFY(c->confirmClose());
        QVERIFY(p.controller().hasComposer());
        c->keepWriting();
        QVERIFY(!c->confirmClose());
        QVERIFY(p.controller().hasComposer());
        c->requestClose();
        c->discard();
        QVERIFY(!p.controller().hasComposer());
        QCOMPARE(p.controller().count(), 1); // the card waits behind
        // A discarded draft takes its staged files out of the engine.
        QTRY_COMPARE(unstaged().count("s1"), change == "stage" ? 1 : 0);
    }

    // Quitting with the panel's composer open: an untouched draft lets the quit go on; a written one
    // asks the composer's own question, whose answers stop the quit or discard and go on.
    void aQuitAsksAboutAWrittenDraft() {
        Panel p;
        TurnPanelGuard::install(p.controller());
        std::optional<bool> answer;
        // The answer is emptied before each attempt, so afterwards it has three readings: no value
        // means the question is still open, false means the quit was stopped, and true means it
        // may go on.
        auto quit = [&answer] {
            answer.reset();
            WindowCloseGuard::askBeforeQuit([&answer](bool proceed) { answer = proceed; });
        };
        auto* c = p.open(Action::reply);
        QVERIFY(!c->hasSomethingToLose());
        quit();
        QCOMPARE(answer, std::optional(true));
        QVERIFY(!c->confirmClose());

        c->setBody("Fechado.");
        QVERIFY(c->hasSomethingToLose());
        quit();
        QVERIFY(!answer);
        QVERIFY(c->confirmClose());
        c->keepWriting(); // "Continuar escrevendo": the quit stops, the draft stays
        QCOMPARE(answer, std::optional(false));
        QVERIFY(!c->confirmClose());
        QVERIFY(p.controller().hasComposer());
        QCOMPARE(c->body(), QString("Fechado."));

        // The question of a close is not a quit's: its answer reaches no quit.
        c->requestClose();
        QVERIFY(c->confirmClose());
        // Emptied again so that a stale false from the earlier quit can't be mistaken for an
        // answer to this close.
        answer.reset();
        c->keepWriting();
        QVERIFY(!answer);

        quit();
        c->discard(); // "Descartar": the composer closes and the quit goes on
        QCOMPARE(answer, std::optional(true));
        QVERIFY(!p.controller().hasComposer());
        QCOMPARE(p.controller().count(), 1);

        // Once the composer is gone there is nothing to ask about.
        QTRY_VERIFY(!p.controller().composer());
        // The controller reports no composer at once, but its pointer is cleared a little later,
        // hence the wait above. Quitting before that could still find the composer that is on its
        // way out.
        quit();
        QCOMPARE(answer, std::optional(true));
    }

    // ---- sending ----

    void sendsAReplyWithTheSignatureAndFiles() {
        Panel p;
        scripted::script("mail_forward_files",
                         scripted::answer(forwardedFiles({"f10", "f2"}, {}).toStdString()));
        // Holding the engine's answer keeps the send in flight, so the busy state can be examined:
        // no second send and no closing. The release below lets it finish.
        scripted::script("gmail_send", scripted::held(scripted::answer("null")));
        auto* c = p.open(Action::reply);
        // Becomes null when the composer is deleted, which happens after the controller has let go
        // of it. It lets the test wait for the deletion without touching a dead object.
        QPointer<TurnAlertComposer> alive(c);
        c->setBody("Fechado.");
        c->setSectionChosen("2", true);
        c->setSectionChosen("10", true);
        c->attachments().setFiles({StagedFile{"u1", "mine.txt", "text/plain", 3}});
        c->send();
        QVERIFY(c->sending());
        QVERIFY(!c->canSend());
        c->requestClose(); // busy: nothing
        QVERIFY(!c->confirmClose());
        QTRY_COMPARE(scripted::heldCount("gmail_send"), 1);
        // The sections sorted as text; the user's files before the received copies.
        QCOMPARE(strings(lastArgs("mail_forward_files")["sections"]), (std::vector<QString>{"10", "2"}));
        QCOMPARE(lastArgs("mail_forward_files")["messageId"].toString(), QString("m1"));
        const auto request = lastArgs("gmail_send")["request"].toObject();
        // The copies follow in the order of the engine's answer, f10 before f2, after the user's
        // own u1.
        QCOMPARE(strings(request["attachments"]), (std::vector<QString>{"u1", "f10", "f2"}));
        QCOMPARE(request["body"].toString(), QString("Fechado.\n\n-- \nAbraço"));
        QCOMPARE(request["replyToMessageId"].toString(), QString("m1"));
        QVERIFY(scripted::release("gmail_send"));
        // The card leaves, the composer closes, and nothing is unstaged.
        QTRY_VERIFY(!p.controller().hasComposer());
        QCOMPARE(p.controller().count(), 0);
        QTRY_VERIFY(!alive);
        // Checked after the composer is deleted, since its going is a moment when leftover staged
        // files could be dropped. After a successful send these files belong to the mail and must
        // stay with the engine.
        QVERIFY(!unstaged().contains("u1"));
    }

    // A forward with no received file chosen asks the engine for none; without the signature the
    // text is followed by the quoted block alone.
    void signatureOffSendsNoSeparator() {
        Panel p;
        scripted::script("gmail_send_new", scripted::answer(R"("t9")"));
        auto* c = p.open(Action::forward);
        c->setToList({"b@x"});
        c->setBody("Oi");
        c->setWithSignature(false);
        // Copied before the send because a successful send closes and deletes the composer, after
        // which it can't be asked for the quoted block.
        const QString original = c->original();
        c->send();
        QTRY_COMPARE(int(callsOf("gmail_send_new").size()), 1);
        const auto request = lastArgs("gmail_send_new")["request"].toObject();
        QCOMPARE(request["body"].toString(), "Oi\n\n" + original);
        QCOMPARE(request["accountId"].toString(), QString("acc1"));
        QCOMPARE(int(callsOf("mail_forward_files").size()), 0);
        QTRY_VERIFY(!p.controller().hasComposer());
    }

    void skippedFilesSendNothing() {
        Panel p;
        scripted::script("mail_forward_files",
                         scripted::answer(forwardedFiles({"f2"}, {"planilha.xlsx"}).toStdString()));
        auto* c = p.open(Action::forward);
        c->setToList({"b@x"});
        c->setSectionChosen("2", true);
        c->setSectionChosen("10", true);
        c->send();
        QTRY_VERIFY(!c->sending());
        QCOMPARE(c->errorText(),
                 QString("Estes anexos não podem ser enviados (tipo ou tamanho): planilha.xlsx. "
                         "Desmarque-os para continuar."));
        // Section 2 was already copied as f2 when the other file was refused. As nothing is sent,
        // that copy is released again, while both sections stay checked so that the user can
        // uncheck the refused one.
        QTRY_COMPARE(unstaged().count("f2"), 1);
        QCOMPARE(int(callsOf("gmail_send_new").size()), 0);
        QCOMPARE(c->draft().selectedSections, (QSet<QString>{"2", "10"}));
        QVERIFY(p.controller().hasComposer());
    }

    void failuresKeepTheDraft_data() {
        QTest::addColumn<QString>("stage"); // where it fails
        QTest::addColumn<QString>("code");  // empty: a reply that does not read
        // The last column counts how often the copy f2 is given back. It is 0 when the files step
        // fails, since no copy was made, and 1 when the send is refused after the copy.
        QTest::addColumn<int>("dropped");
        QTest::newRow("files refused with a code") << "files"
                                                   << "attachment_too_large" << 0;
        QTest::newRow("files reply unreadable") << "files"
                                                << "" << 0;
        QTest::newRow("send refused") << "send"
                                      << "invalid_recipient" << 1;
    }
    void failuresKeepTheDraft() {
        QFETCH(QString, stage);
        QFETCH(QString, code);
        Panel p;
        // The unreadable answer is valid JSON without the skipped list. The composer can't decode
        // it and reports it as storage_failed, whereas a coded refusal is shown with the message
        // for its own code.
        if (stage == "files")
            scripted::script("mail_forward_files", code.isEmpty()
                                                       ? scripted::answer(R"({"attachments":[]})")
                                                       : scripted::commandFailure(code.toStdString()));
        else {
            scripted::script("mail_forward_files",
                             scripted::answer(forwardedFiles({"f2"}, {}).toStdString()));
            scripted::script("gmail_send", scripted::commandFailure(code.toStdString()));
        }
        auto* c = p.open(Action::reply);
        c->setBody("Fechado.");
        c->setSectionChosen("2", true);
        // The id contains the row's name, for example "u-send refused", so a late unstage from the
        // composer of an earlier row can't be taken for one of this row's files.
        const QString mine = QStringLiteral("u-") + QTest::currentDataTag();
        c->attachments().setFiles({StagedFile{mine, "mine.txt", "text/plain", 3}});
        const TurnMailDraft before = c->draft();
        c->send();
        QTRY_VERIFY(!c->sending());
        QCOMPARE(c->errorText(), sendErrorMessage(code.isEmpty() ? QString("storage_failed") : code));
        QVERIFY(c->draft() == before);
        QCOMPARE(c->attachments().ids(), std::vector<QString>{mine});
        QFETCH(int, dropped);
        QTRY_COMPARE(unstaged().count("f2"), dropped);
        QVERIFY(!unstaged().contains(mine));
        QVERIFY(p.controller().hasComposer());
        QCOMPARE(p.controller().count(), 1);
        QVERIFY(c->canSend()); // corrected, it may go again
    }

    // A reply needs the model's engine client: without one (the model here never started its
    // engine) the composer sends nothing, asks for no copies and keeps the draft.
    void aReplyWithoutAnEngineClientSendsNothing() {
        Harness idle;
        Panel p;
        // The snapshot is applied directly, without starting the engine, so the account is known
        // and the missing client is the one thing left that can stop the send.
        idle.model->apply(snapshotOf(snapshotJson({account("acc1")}, {bia("m1", "t1")})));
        QVERIFY(idle.model->mailAccount("acc1").has_value());
        QVERIFY(!idle.model->hasClient());
        // The composer needs a client reference even here, so it borrows the one of the running
        // panel. The composer is declared last and is therefore destroyed before the panel that
        // owns that client.
        TurnAlertComposer::Start start{card, *p.h.model->client()};
        start.draft = Source().seed(Action::reply);
        start.draft.body = "Fechado.";
        start.draft.selectedSections = {"2"};
        TurnAlertComposer c(*idle.model, std::move(start));
        const TurnMailDraft before = c.draft();
        QVERIFY(!c.canSend());
        c.send();
        QVERIFY(!c.sending());
        QCOMPARE(c.errorText(), QString());
        // Gives a call that was wrongly queued time to reach the engine's thread before the log is
        // read; without the wait, an empty log would prove little.
        QTest::qWait(50);
        QVERIFY(callsOf("mail_forward_files").empty());
        QVERIFY(callsOf("gmail_send").empty());
        QVERIFY(c.draft() == before);
    }

    // ---- the fallback ----

    void vanishedMessageShowsTheFallback() {
        Panel p;
        // Has the same key and conversation as the panel's first card but a message the snapshot
        // doesn't hold. Showing it replaces that card instead of adding a second, which is why the
        // count below is 1.
        const TurnAlert lost{"mail.acc1:t1", "acc1:t1", "m-gone", "Bia", "Proposta", {}};
        p.controller().show(lost);
        p.controller().startCompose(lost, Action::reply);
        auto* fallback = qobject_cast<TurnComposerFallback*>(p.controller().composer());
        QVERIFY(fallback);
        QCOMPARE(fallback->text(), QString("Não foi possível abrir o compositor para esta mensagem."));
        fallback->back();
        QVERIFY(!p.controller().hasComposer());
        QCOMPARE(p.controller().count(), 1);
        QVERIFY(p.controller().expanded());

        p.controller().startCompose(lost, Action::forward);
        fallback = qobject_cast<TurnComposerFallback*>(p.controller().composer());
        QVERIFY(fallback);
        // Unlike going back, which keeps the card and the expanded panel, this way out removes the
        // card and asks the model to open the conversation by its id.
        fallback->openConversation();
        QVERIFY(!p.controller().hasComposer());
        QCOMPARE(p.controller().count(), 0);
        QCOMPARE(p.h.model->openRequestValue().toString(), QString("acc1:t1"));
    }
};

} // namespace turn_composer

CORVELLA_QTEST_GUILESS_MAIN(runTurnComposerTests, turn_composer::TurnComposerTest)
#include "TurnComposerTest.moc"
