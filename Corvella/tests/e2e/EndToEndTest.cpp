// The model's mail operations through the real engine to real servers on loopback: Dovecot for
// IMAP, aiosmtpd for SMTP, the password in a private gnome-keyring. What the tests check is what
// the servers hold afterwards.

#include "conversation/ConversationDetailModel.h"
#include "model/mail/InboxOperations.h"
#include "model/mail/InboxState.h"
#include "tests/support/EngineSession.h"

#include <QGuiApplication>
#include <QUuid>

using namespace corvella::app;
using namespace corvella::app::test;

namespace end_to_end {

namespace {

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

struct Started {
    MailPeers peers;
    EngineSession session;
    QString failure;

    // The peers with the given messages in alice's inbox, and the account connected.
    explicit Started(const QList<std::pair<QString, QString>>& inbox, const QStringList& folders = {}) {
        if (!peers.start()) {
            failure = peers.error();
            return;
        }
        for (const auto& folder : folders)
            if (!peers.createFolder(folder)) {
                failure = peers.error();
                return;
            }
        for (const auto& [id, subject] : inbox)
            if (!peers.append(QStringLiteral("INBOX"),
                              MailPeers::message(id, subject, QStringLiteral("Corpo de ") + subject))) {
                failure = peers.error();
                return;
            }
        failure = session.connect(peers);
    }
};

// The ids of what the state's list shows now.
QStringList shownIds(const InboxState& state, AppModel& model) {
    AppModelInboxOperations operations(model);
    QStringList ids;
    for (const Conversation* c : state.visibleConversations(model.conversationValues(), operations.now()))
        ids << c->id;
    return ids;
}

bool isListed(const AppModel& model, const MailMessage& message) {
    const QString key = message.accountId + ":" + message.threadId;
    return std::any_of(model.conversationValues().begin(), model.conversationValues().end(),
                       [&](const Conversation& c) { return c.id == key; });
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    // Archive with its undo before and after the change reached the server, a star, and a move to
    // one of the account's own folders.
    void movesUndoAndStarReachTheServer() {
        const QString contract = QStringLiteral("<e2e-contrato@cliente.example>");
        const QString budget = QStringLiteral("<e2e-orcamento@cliente.example>");
        Started s({{contract, QStringLiteral("Contrato")}, {budget, QStringLiteral("Orçamento")}},
                  {QStringLiteral("Projetos")});
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        AppModel& model = *s.session.model;
        auto c = s.session.waitForSubject(QStringLiteral("Contrato"));
        QVERIFY(c);

        // Taken back within the delay: the server never sees the move.
        bool moved = false;
        model.move(*c, {MoveTarget::Kind::archive, {}, {}}, [&] { moved = true; });
        QTRY_VERIFY_WITH_TIMEOUT(moved, 20000);
        QVERIFY(model.undo());
        QCOMPARE(model.undo()->text, QString("Arquivada."));
        model.undo()->run();
        QVERIFY(s.session.waitForSubject(QStringLiteral("Contrato")));
        QTest::qWait(5000); // past the worker's 3 s delay
        QCOMPARE(s.peers.foldersOf(contract), QStringList{"INBOX"});
        QVERIFY(!model.notice());

        // Left to go: it lands in Archive, and a late undo says why it cannot take it back.
        c = s.session.waitForSubject(QStringLiteral("Contrato"));
        QVERIFY(c);
        moved = false;
        model.move(*c, {MoveTarget::Kind::archive, {}, {}}, [&] { moved = true; });
        QTRY_VERIFY_WITH_TIMEOUT(moved, 20000);
        QVERIFY(model.undo());
        const auto late = model.undo()->run;
        QVERIFY(MailPeers::serverShows([&] { return s.peers.foldersOf(contract) == QStringList{"Archive"}; }));
        late();
        QTRY_VERIFY_WITH_TIMEOUT(model.notice(), 20000);
        QCOMPARE(model.notice()->text,
                 QString("A mudança já foi para o servidor. Para desfazer, mova a conversa de volta."));
        QCOMPARE(s.peers.foldersOf(contract), QStringList{"Archive"});

        // A star sets \Flagged on the server.
        auto b = s.session.waitForSubject(QStringLiteral("Orçamento"));
        QVERIFY(b);
        model.toggleStar(*b);
        QVERIFY(MailPeers::serverShows([&] {
            return s.peers.flagsOf(budget, QStringLiteral("INBOX")).contains(QStringLiteral("\\Flagged"));
        }));

        // A move to one of the folders the account offers.
        bool loaded = false;
        model.loadMoveTargets(s.session.accountId(), [&] { loaded = true; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 20000);
        std::optional<FolderOption> projects;
        for (const auto& [account, options] : model.moveTargets())
            for (const auto& option : options)
                if (option.title == QLatin1String("Projetos"))
                    projects = option;
        QVERIFY2(projects, "Projetos is not among the move targets");
        b = s.session.waitForSubject(QStringLiteral("Orçamento"));
        QVERIFY(b);
        moved = false;
        model.move(*b, MoveTarget::folder(projects->target, projects->title), [&] { moved = true; });
        QTRY_VERIFY_WITH_TIMEOUT(moved, 20000);
        QVERIFY(MailPeers::serverShows([&] { return s.peers.foldersOf(budget) == QStringList{"Projetos"}; }));
    }

    // A search's result archived or trashed from the reading view leaves the results, and the move's
    // undo puts it back among them.
    void searchResultsFollowMovesAndUndo() {
        Started s({{QStringLiteral("<e2e-fatura@cliente.example>"), QStringLiteral("Fatura de março")},
                   {QStringLiteral("<e2e-ata@cliente.example>"), QStringLiteral("Ata da reunião")}});
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        AppModel& model = *s.session.model;
        const auto bill = s.session.waitForSubject(QStringLiteral("Fatura de março"));
        QVERIFY(bill);
        QVERIFY(s.session.waitForSubject(QStringLiteral("Ata da reunião")));
        const QString id = bill->id;

        InboxState state;
        state.setSearch(QStringLiteral("fatura"));
        QCOMPARE(shownIds(state, model), QStringList{id});
        ConversationDetailModel detail;
        detail.setAppModel(&model);
        detail.setInboxObject(&state);

        for (const QString& via : {QStringLiteral("archive"), QStringLiteral("trash")}) {
            state.setSelectedId(id);
            detail.setConversationId(id);
            model.setUndo(std::nullopt);
            if (via == QLatin1String("archive"))
                detail.archive();
            else
                detail.trash();
            QTRY_VERIFY_WITH_TIMEOUT(model.undo(), 20000);
            QVERIFY2(!shownIds(state, model).contains(id), qPrintable(via));
            QVERIFY(!state.selectedId());
            model.undo()->run();
            QTRY_VERIFY2_WITH_TIMEOUT(shownIds(state, model) == QStringList{id}, qPrintable(via), 20000);
        }
    }

    // The same in the Archive view, whose conversations come from the server's folder: a result sent
    // back to the inbox or to the trash leaves the results, and its undo lists it there again.
    void archiveSearchFollowsMovesAndUndo() {
        const QString deed = QStringLiteral("<e2e-escritura@cliente.example>");
        Started s({{QStringLiteral("<e2e-ata@cliente.example>"), QStringLiteral("Ata da reunião")}});
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        QVERIFY2(s.peers.append(QStringLiteral("Archive"),
                                MailPeers::message(deed, QStringLiteral("Escritura antiga"),
                                                   QStringLiteral("Cartório central."))),
                 qPrintable(s.peers.error()));
        AppModel& model = *s.session.model;
        const ConversationFolder archive{ConversationFolder::Kind::archive, {}, {}, {}};
        bool loaded = false;
        model.loadFolder(archive, [&] { loaded = true; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 20000);

        InboxState state;
        state.setFilter(InboxFilter::of(InboxView::archive));
        state.setSearch(QStringLiteral("escritura"));
        QTRY_COMPARE_WITH_TIMEOUT(int(shownIds(state, model).size()), 1, 20000);
        const QString id = shownIds(state, model).front();
        ConversationDetailModel detail;
        detail.setAppModel(&model);
        detail.setInboxObject(&state);

        for (const QString& via : {QStringLiteral("inbox"), QStringLiteral("trash")}) {
            QTRY_VERIFY_WITH_TIMEOUT(shownIds(state, model).contains(id), 20000);
            state.setSelectedId(id);
            detail.setConversationId(id);
            model.setUndo(std::nullopt);
            if (via == QLatin1String("inbox"))
                detail.archive(); // "Voltar para a Caixa"
            else
                detail.trash();
            QTRY_VERIFY_WITH_TIMEOUT(model.undo(), 20000);
            QVERIFY2(!shownIds(state, model).contains(id), qPrintable(via));
            model.undo()->run();
            QTRY_VERIFY2_WITH_TIMEOUT(shownIds(state, model) == QStringList{id}, qPrintable(via), 20000);
        }
        QTest::qWait(5000); // past the worker's delay: the server never saw either move
        QCOMPARE(s.peers.foldersOf(deed), QStringList{"Archive"});
    }

    // A snooze hides the conversation until the app's clock passes its time; it then comes back
    // woken, and opening it clears the snooze and marks the message read on the server.
    void snoozeWakesAndOpeningClearsIt() {
        const QString id = QStringLiteral("<e2e-lembrete@cliente.example>");
        Started s({{id, QStringLiteral("Lembrete")}});
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        AppModel& model = *s.session.model;
        auto c = s.session.waitForSubject(QStringLiteral("Lembrete"));
        QVERIFY(c);
        QVERIFY(!s.peers.flagsOf(id, QStringLiteral("INBOX")).contains(QStringLiteral("\\Seen")));

        const QDateTime until = s.session.clock.now().addSecs(3600).toUTC();
        bool snoozed = false;
        model.snooze(*c, QDateTime(until.date(), QTime(until.time().hour(), until.time().minute()), Qt::UTC),
                     [&] { snoozed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(snoozed, 20000);
        QVERIFY(model.undo());
        QVERIFY(model.undo()->text.startsWith(QStringLiteral("Adiada até ")));
        c = s.session.bySubject(QStringLiteral("Lembrete"));
        QVERIFY(c && c->snoozedUntil && !c->wokeAt);

        s.session.clock.advance(2 * 3600);
        QTRY_VERIFY_WITH_TIMEOUT(s.session.bySubject(QStringLiteral("Lembrete"))->wokeAt.has_value(), 10000);
        c = s.session.bySubject(QStringLiteral("Lembrete"));
        QVERIFY(!c->snoozedUntil);
        QVERIFY(c->unread >= 1);

        model.conversationOpened(*c);
        QTRY_VERIFY_WITH_TIMEOUT(!s.session.bySubject(QStringLiteral("Lembrete"))->wokeAt, 20000);
        QVERIFY(!s.session.bySubject(QStringLiteral("Lembrete"))->snoozedUntil);
        QVERIFY(MailPeers::serverShows(
            [&] { return s.peers.flagsOf(id, QStringLiteral("INBOX")).contains(QStringLiteral("\\Seen")); }));
    }

    // A new mail taken back within the delay never reaches the server and comes back with its
    // text; a reply left to go reaches aiosmtpd and Dovecot's Sent.
    void sendsUndoAndDelivery() {
        Started s({{QStringLiteral("<e2e-pedido@cliente.example>"), QStringLiteral("Pedido 7")}});
        QVERIFY2(s.failure.isEmpty(), qPrintable(s.failure));
        AppModel& model = *s.session.model;
        auto c = s.session.waitForSubject(QStringLiteral("Pedido 7"));
        QVERIFY(c);

        bool set = false;
        model.setSendDelay(5, [&] { set = true; });
        QTRY_VERIFY_WITH_TIMEOUT(set, 20000);
        QCOMPARE(model.sendDelay(), 5);
        NewMailRequest mail;
        mail.operationId = newId();
        mail.accountId = s.session.accountId();
        mail.to = {QStringLiteral("bruno@cliente.example")};
        mail.subject = QStringLiteral("Proposta");
        mail.body = QStringLiteral("Segue a proposta revisada.");
        std::optional<std::expected<QString, OperationFailure>> sent;
        model.sendNew(mail, [&](auto r) { sent = r; });
        QTRY_VERIFY_WITH_TIMEOUT(sent.has_value(), 20000);
        QVERIFY(*sent);
        bool undone = false;
        model.undoSend(mail.operationId, [&] { undone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(undone, 20000);
        QVERIFY(!model.notice());
        // The composer is asked to reopen with the mail handed back.
        QVERIFY(model.composeRequest());
        const auto returned = model.takeReturnedMail(model.composeRequest()->id);
        QVERIFY(returned);
        QCOMPARE(returned->body, mail.body);
        QTest::qWait(7000); // past the 5 s hold
        QCOMPARE(s.peers.captured().size(), 0);

        set = false;
        model.setSendDelay(0, [&] { set = true; });
        QTRY_VERIFY_WITH_TIMEOUT(set, 20000);
        ReplyRequest reply;
        reply.operationId = newId();
        reply.accountId = c->accountId;
        reply.threadId = c->threadId;
        reply.replyToMessageId = c->messages.back().id;
        reply.to = {QStringLiteral("bruno@cliente.example")};
        reply.subject = QStringLiteral("Re: Pedido 7");
        reply.body = QStringLiteral("Recebido, obrigado.");
        std::optional<std::expected<void, OperationFailure>> replied;
        model.send(reply, [&](auto r) { replied = r; });
        QTRY_VERIFY_WITH_TIMEOUT(replied.has_value(), 20000);
        QVERIFY(*replied);
        QVERIFY(MailPeers::serverShows([&] { return s.peers.captured().size() == 1; }));
        QVERIFY(s.peers.captured().front().contains("Recebido, obrigado."));
        QVERIFY(MailPeers::serverShows([&] {
            for (const auto& m : s.peers.mailbox()[QStringLiteral("Sent")].toArray())
                if (m.toObject()[QStringLiteral("subject")].toString() == QLatin1String("Re: Pedido 7"))
                    return true;
            return false;
        }));
    }

    // Local search, the server's search (its hits land among the found conversations), the fetch
    // of an archived thread and the archive's folder view.
    void searchesAndFolderViews() {
        const QString archived = QStringLiteral("<e2e-arquivo@cliente.example>");
        MailPeers peers;
        QVERIFY2(peers.start(), qPrintable(peers.error()));
        QVERIFY2(
            peers.append(QStringLiteral("INBOX"),
                         MailPeers::message(QStringLiteral("<e2e-nota@cliente.example>"),
                                            QStringLiteral("Nota fiscal"), QStringLiteral("Nota de março."))),
            qPrintable(peers.error()));
        QVERIFY2(peers.append(QStringLiteral("Archive"),
                              MailPeers::message(archived, QStringLiteral("Escritura antiga"),
                                                 QStringLiteral("Cartório central."))),
                 qPrintable(peers.error()));
        EngineSession session;
        const QString failure = session.connect(peers);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        AppModel& model = *session.model;
        QVERIFY(session.waitForSubject(QStringLiteral("Nota fiscal")));

        std::optional<std::expected<std::vector<SearchHit>, OperationFailure>> hits;
        model.search(QStringLiteral("fiscal"), std::nullopt, [&](auto r) { hits = r; });
        QTRY_VERIFY_WITH_TIMEOUT(hits.has_value(), 20000);
        QVERIFY(*hits);
        QCOMPARE(int((*hits)->size()), 1);
        QCOMPARE((*hits)->front().subject, QString("Nota fiscal"));

        std::optional<std::expected<ServerSearchReply, OperationFailure>> found;
        model.serverSearch(QStringLiteral("Cartório"), std::nullopt, [&](auto r) { found = r; });
        QTRY_VERIFY_WITH_TIMEOUT(found.has_value(), 30000);
        QVERIFY(*found);
        QVERIFY((*found)->failed.empty());
        QCOMPARE(int((*found)->messages.size()), 1);
        QCOMPARE((*found)->messages.front().subject, QString("Escritura antiga"));
        const ConversationFolder foundView{ConversationFolder::Kind::found, {}, {}, {}};
        QTRY_VERIFY(model.folderMessages().end() !=
                    std::find_if(model.folderMessages().begin(), model.folderMessages().end(),
                                 [&](const auto& entry) {
                                     return entry.first == foundView && !entry.second.empty();
                                 }));

        // Once the found list is closed and the account's sync has stored the archived message
        // (local search finds it then), the thread fetched on its own joins the conversations as an
        // extra thread.
        const MailMessage hit = (*found)->messages.front();
        std::erase_if(model.folderMessages(), [&](const auto& entry) { return entry.first == foundView; });
        model.rebuildConversations();
        QVERIFY(!isListed(model, hit));
        QVERIFY(QTest::qWaitFor(
            [&] {
                std::optional<std::expected<std::vector<SearchHit>, OperationFailure>> local;
                model.search(QStringLiteral("Escritura"), std::nullopt, [&](auto r) { local = r; });
                return QTest::qWaitFor([&] { return local.has_value(); }, 5000) && *local &&
                       !(*local)->empty();
            },
            30000));
        bool fetched = false;
        model.loadThread(hit.accountId, hit.threadId, false, [&] { fetched = true; });
        QTRY_VERIFY_WITH_TIMEOUT(fetched, 20000);
        QVERIFY(std::any_of(model.extraThreads().begin(), model.extraThreads().end(), [&](const auto& entry) {
            return entry.first == hit.accountId + ":" + hit.threadId;
        }));
        QVERIFY(isListed(model, hit));

        // The archive's folder view lists it.
        bool listed = false;
        model.loadFolder({ConversationFolder::Kind::archive, {}, {}, {}}, [&] { listed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(listed, 30000);
        QVERIFY(
            std::any_of(model.folderMessages().begin(), model.folderMessages().end(), [&](const auto& entry) {
                return entry.first.kind == ConversationFolder::Kind::archive &&
                       std::any_of(entry.second.begin(), entry.second.end(), [](const MailMessage& m) {
                           return m.subject == QLatin1String("Escritura antiga");
                       });
            }));

        // Moved back to the inbox by another client, the thread arrives with a snapshot, which
        // takes the place of the extra thread.
        QVERIFY2(peers.move(archived, QStringLiteral("Archive"), QStringLiteral("INBOX")),
                 qPrintable(peers.error()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                model.refresh();
                return QTest::qWaitFor(
                    [&] {
                        return model.snapshotValue() &&
                               std::any_of(model.snapshotValue()->messages.begin(),
                                           model.snapshotValue()->messages.end(),
                                           [&](const MailMessage& m) { return m.threadId == hit.threadId; });
                    },
                    3000);
            },
            45000));
        QTRY_VERIFY(
            std::none_of(model.extraThreads().begin(), model.extraThreads().end(), [&](const auto& entry) {
                return entry.first == hit.accountId + ":" + hit.threadId;
            }));
        QVERIFY(isListed(model, hit));
    }
};

} // namespace end_to_end

int runEndToEndTests(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    end_to_end::EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EndToEndTest.moc"
