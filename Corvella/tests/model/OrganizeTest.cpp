// Moving, taking moves back, failed changes on the server, and the changes answered with a snapshot.

#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Used both as the key of a loaded folder list and as the folder of a single conversation, so the
// two compare equal.
const ConversationFolder archiveFolder{ConversationFolder::Kind::archive, {}, {}, {}};

// Without an action the key is still written, as null. The difference steers undo: with an id it
// sends mail_undo, with null it makes a second move back to the old place.
std::string moveReply(const nlohmann::json& snapshot, std::optional<std::string> action = "act1") {
    nlohmann::json r{{"snapshot", snapshot}};
    r["action"] = action ? nlohmann::json(*action) : nlohmann::json(nullptr);
    return r.dump();
}

// The inbox after t1 was moved away.
nlohmann::json withoutT1() {
    // The message of t1 stays in the snapshot. It is the entry in archived, with its anchor m1 and
    // the destination trash, that takes the conversation out of the inbox.
    auto second = message("m2", "t2");
    second["subject"] = "Fatura";
    auto s = snapshotJson({account("acc1")}, {message("m1", "t1"), second});
    s["archived"].push_back(
        {{"accountId", "acc1"}, {"threadId", "t1"}, {"anchor", "m1"}, {"destination", "trash"}});
    return s;
}

// The ids are fixed because the notice is built from the kind, the target, the subject and the
// error.
FailedAction failed(QString kind, QString target, QString subject, std::optional<QString> error) {
    return {"f", "acc1", "t1", std::move(kind), std::move(target), std::move(subject), std::move(error)};
}

} // namespace

class OrganizeTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before each test and before each row of a table, so scripts and recorded
    // calls do not carry over.
    void init() { scripted::reset(); }

    // Every operation leaves the list alone until its reply's snapshot comes, except that a
    // conversation moved out of a loaded folder view leaves at once; a failure leaves it as before.
    void theListChangesOnlyFromSnapshots_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("failure"); // the notice after a refusal; "" when none applies
        // The shared text for changes that go out as a plain save: star, turn, tag and bill.
        const QString save = "Não foi possível guardar a mudança neste computador. Tente de novo.";
        QTest::newRow("move from the inbox") << "move"
                                             << "mail_move"
                                             << "Não foi possível mover a conversa. Tente de novo.";
        QTest::newRow("move from a folder view") << "moveFromFolder"
                                                 << "mail_move"
                                                 << "Não foi possível mover a conversa. Tente de novo.";
        QTest::newRow("star") << "star"
                              << "mail_star" << save;
        QTest::newRow("snooze") << "snooze"
                                << "mail_snooze"
                                << "Não foi possível adiar a conversa. Tente de novo.";
        QTest::newRow("turn") << "turn"
                              << "mail_set_turn" << save;
        QTest::newRow("tag") << "tag"
                             << "tag_conversation" << save;
        QTest::newRow("bill paid") << "billPaid"
                                   << "mail_bill_paid" << save;
        // The empty text makes the test skip the refused pass, as opening a conversation shows no
        // notice.
        QTest::newRow("conversation opened") << "opened"
                                             << "mail_mark_read"
                                             << "";
    }
    // Runs each operation twice, once answered and once refused, with the reply held back. That
    // gives two moments to look at: after the call went out but before its answer, when the list
    // must be as it was, and after the release.
    void theListChangesOnlyFromSnapshots() {
        QFETCH(QString, operation);
        QFETCH(QString, command);
        QFETCH(QString, failure);
        // The bill alert is needed for the bill row, since setBillPaid sends nothing for a
        // conversation that has none.
        auto billed = wireExample("snapshot.json")["messages"][0]; // m1 of t1, with a bill alert
        auto base = snapshotJson({account("acc1")}, {billed, message("m2", "t2")});
        auto after = base;
        // The extra conversation t3 marks the reply's snapshot: when it shows up in the list, that
        // snapshot was applied.
        after["messages"].push_back(message("m3", "t3"));
        for (const bool refused : {false, true}) {
            if (refused && failure.isEmpty())
                continue;
            // Both passes run inside one row, where init is not called again, so the engine is
            // cleared here for the second.
            scripted::reset();
            Harness h;
            startWith(h, base);
            // Loads an archive view by hand, with one conversation that is not in the snapshot.
            // The rebuild is what brings it into the conversation list.
            h.model->folderMessages().emplace_back(archiveFolder,
                                                   std::vector<MailMessage>{mailMessage("a1", "ta")});
            h.model->rebuildConversations();
            // A copy and not a pointer, because the list it comes from is about to change.
            const Conversation c =
                *conversationById(*h.model, operation == "moveFromFolder" ? "acc1:ta" : "acc1:t1");
            // A move answers with an action and a snapshot; the other commands that change
            // something answer with the bare snapshot.
            const std::string reply = command == "mail_move" ? moveReply(after) : after.dump();
            if (command == "mail_mark_read") {
                // Marking as read answers null and brings no snapshot. The new state comes from a
                // later gmail_status, which is therefore scripted to answer however often it is
                // asked.
                scripted::script(command.toStdString(), scripted::held(scripted::answer("null")));
                scripted::always("gmail_status", scripted::answer(after.dump()));
            } else {
                // Held, so that the answer waits for release and the state in between can be
                // checked.
                scripted::script(command.toStdString(),
                                 scripted::held(refused ? scripted::commandFailure("storage_failed")
                                                        : scripted::answer(reply)));
            }
            const auto before = h.model->conversationValues();
            // Created after the setup, so that the rows inserted by the start and the rebuild are
            // not counted.
            ListSignals list(h.model->conversationList());
            if (operation == "move" || operation == "moveFromFolder")
                h.model->move(c, {MoveTarget::Kind::trash, {}, {}});
            else if (operation == "star")
                h.model->toggleStar(c);
            else if (operation == "snooze")
                h.model->snooze(c, QDateTime(QDate(2025, 3, 6), QTime(11, 0), Qt::UTC));
            else if (operation == "turn")
                h.model->setTurn(c, Turn::mine);
            else if (operation == "tag")
                h.model->setTag(c, "tg1", true);
            else if (operation == "billPaid")
                h.model->setBillPaid(c, true);
            else if (operation == "opened")
                h.model->conversationOpened(c);
            // Waits until the command has reached the engine; before that, an unchanged list would
            // prove nothing.
            QTRY_COMPARE(scripted::heldCount(command.toStdString()), 1);
            if (operation == "moveFromFolder") {
                QVERIFY(!conversationById(*h.model, "acc1:ta")); // leaves at once
                // Drops the signals of the early removal, so that the count after the release
                // belongs to the reply alone.
                list.clear();
            } else {
                QCOMPARE(h.model->conversationValues(), before);
                QCOMPARE(list.total(), 0);
            }
            QVERIFY(scripted::release(command.toStdString()));
            if (!refused) {
                QTRY_VERIFY(conversationById(*h.model, "acc1:t3")); // the reply's snapshot
                // The values alone are not enough: the views must have been told as well.
                QVERIFY(list.total() > 0);
            } else {
                QTRY_VERIFY(h.model->notice());
                QCOMPARE(*h.model->notice(), (Notice{failure, true}));
                // Holds for each operation, including the folder move, whose conversation left
                // early and has come back by now.
                QCOMPARE(h.model->conversationValues().size(), before.size());
                QVERIFY(!conversationById(*h.model, "acc1:t3"));
                QVERIFY(conversationById(*h.model, "acc1:ta")); // back in its folder view
                // Full equality is not asked of the folder move, because a conversation put back
                // goes to the end of its folder list and not to its old position.
                if (operation != "moveFromFolder")
                    QCOMPARE(h.model->conversationValues(), before);
            }
        }
    }

    // One table ties four things together for each target: the target itself, the text sent to the
    // engine, the notice shown to the user and the place where the conversation then is.
    void targetsHaveTheirWireValuesNoticesAndPlaces() {
        using K = MoveTarget::Kind;
        using L = ConversationLocation::Kind;
        // The first text goes to the engine as it is; the second is a title for people and shows
        // up in the notice.
        const auto folder = MoveTarget::folder("folder:Contas/2025", "Contas");
        const std::vector<std::tuple<MoveTarget, QString, QString, L>> table{
            {{K::inbox, {}, {}}, "inbox", "De volta à Caixa.", L::inbox},
            {{K::archive, {}, {}}, "archive", "Arquivada.", L::archive},
            {{K::trash, {}, {}}, "trash", "Movida para a Lixeira.", L::trash},
            {{K::spam, {}, {}}, "spam", "Denunciada como spam.", L::moved},
            {folder, "folder:Contas/2025", "Movida para Contas.", L::folder},
        };
        for (const auto& [target, wire, notice, place] : table) {
            QCOMPARE(target.wireValue(), wire);
            QCOMPARE(target.movedNotice(), notice);
            QCOMPARE(target.location().kind, place);
        }
        QCOMPARE(folder.location(), (ConversationLocation{L::folder, "folder:Contas/2025", "Contas"}));
        // Equality includes the title, so the same folder under two titles is two targets. The
        // next test relies on this.
        QVERIFY(!(folder == MoveTarget::folder("folder:Contas/2025", "Outra")));
        // Back from where a conversation is.
        QCOMPARE(MoveTarget::fromLocation({L::inbox, {}, {}}), (MoveTarget{K::inbox, {}, {}}));
        QCOMPARE(MoveTarget::fromLocation({L::archive, {}, {}}), (MoveTarget{K::archive, {}, {}}));
        QCOMPARE(MoveTarget::fromLocation({L::trash, {}, {}}), (MoveTarget{K::trash, {}, {}}));
        QCOMPARE(MoveTarget::fromLocation({L::folder, "folder:X", "X"}), MoveTarget::folder("folder:X", "X"));
        // These two kinds do not name a place that a conversation can be sent to, so the result is
        // empty. Undoing a move without an action id depends on it.
        QVERIFY(!MoveTarget::fromLocation({L::moved, {}, {}}));
        QVERIFY(!MoveTarget::fromLocation({L::found, {}, {}}));
    }

    // A move to the place where the conversation already is ends at once: the callback runs before
    // move returns, and no command, undo or notice follows.
    void aConversationAlreadyThereIsNotMoved() {
        Harness h;
        startWith(h, twoConversations());
        // The three copies are edited by hand to stand in other places; the model itself still has
        // t1 in the inbox.
        Conversation inArchive = *conversationById(*h.model, "acc1:t1");
        inArchive.folder = archiveFolder;
        Conversation moved = *conversationById(*h.model, "acc1:t1");
        moved.hidden = ConversationHidden::spam;
        // Hidden as spam, a conversation has the location moved, which is also the location of the
        // spam target. That is how the two are found to match.
        QCOMPARE(moved.location().kind, ConversationLocation::Kind::moved);
        Conversation inFolder = *conversationById(*h.model, "acc1:t1");
        inFolder.folder = ConversationFolder::custom("acc1", "folder:X", "X");
        const std::vector<std::pair<Conversation, MoveTarget>> table{
            {inArchive, {MoveTarget::Kind::archive, {}, {}}},
            {moved, {MoveTarget::Kind::spam, {}, {}}},
            {inFolder, MoveTarget::folder("folder:X", "X")},
        };
        for (const auto& [conversation, target] : table) {
            Done done;
            h.model->move(conversation, target, done.callback());
            // Checked without waiting, since the callback has to run within the call.
            QVERIFY(done.called);
        }
        QVERIFY(callsOf("mail_move").empty());
        QVERIFY(!h.model->undo());
        QVERIFY(!h.model->notice());
        // The same target under another title goes ahead.
        scripted::script("mail_move", scripted::answer(moveReply(twoConversations())));
        // Another title makes the targets unequal, so this one does reach the engine, once.
        Done done;
        h.model->move(inFolder, MoveTarget::folder("folder:X", "Outro"), done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(callsOf("mail_move").size(), size_t(1));
    }

    void aMoveSendsItsArgumentsAndOffersUndoOnceTheSnapshotComes() {
        Harness h;
        startWith(h, twoConversations());
        // The move is made for t2, while the scripted reply hides t1. What the list shows
        // afterwards thus follows from the snapshot, and t2 is still there for the second move
        // below.
        const Conversation c = *conversationById(*h.model, "acc1:t2");
        scripted::script("mail_move", scripted::held(scripted::answer(moveReply(withoutT1()))));
        ListSignals list(h.model->conversationList());
        const auto before = h.model->conversationValues();
        Done done;
        h.model->move(c, {MoveTarget::Kind::trash, {}, {}}, done.callback());
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
        // The call is with the engine but unanswered, so neither the values nor the views may have
        // changed.
        QCOMPARE(h.model->conversationValues(), before);
        QCOMPARE(list.total(), 0);
        // The whole object is compared, so an additional key fails too. The anchor is the id of
        // the conversation's last message, m2, and the source is where it was before the move.
        QCOMPARE(lastArgs("mail_move"), (QJsonObject{{"accountId", "acc1"},
                                                     {"threadId", "t2"},
                                                     {"source", "inbox"},
                                                     {"target", "trash"},
                                                     {"anchor", "m2"},
                                                     {"subject", "Fatura"}}));
        QVERIFY(scripted::release("mail_move"));
        QTRY_VERIFY(done.called);
        // Accepts both ways of leaving the inbox: gone from the list, or still listed but marked
        // hidden.
        QVERIFY(!conversationById(*h.model, "acc1:t1") ||
                conversationById(*h.model, "acc1:t1")->hidden.has_value());
        QVERIFY(list.total() > 0);
        QVERIFY(h.model->undo());
        // The undo toast doubles as the notice of success, which is why no separate notice is
        // expected further down.
        QCOMPARE(h.model->undo()->text, QString("Movida para a Lixeira."));
        QCOMPARE(h.model->undo()->seconds, 7);
        // Moves and sends share this toast; a move leaves the send's id unset.
        QVERIFY(!h.model->undo()->sendId);
        QVERIFY(h.model->undo()->run);
        QVERIFY(!h.model->notice());
        // A second move within the toast's time replaces it.
        const auto firstId = h.model->undo()->id;
        scripted::script("mail_move", scripted::answer(moveReply(withoutT1())));
        Done again;
        h.model->move(*conversationById(*h.model, "acc1:t2"), {MoveTarget::Kind::archive, {}, {}},
                      again.callback());
        QTRY_VERIFY(again.called);
        QCOMPARE(h.model->undo()->text, QString("Arquivada."));
        // The new id tells the second toast from the first, even where both would look alike.
        QVERIFY(h.model->undo()->id != firstId);
    }

    void aConversationWithoutMessagesIsMovedWithANullAnchor() {
        Harness h;
        startWith(h, twoConversations());
        Conversation empty = *conversationById(*h.model, "acc1:t1");
        // Without messages there is no last one to serve as anchor. The move still goes out, with
        // null in its place.
        empty.messages.clear();
        scripted::script("mail_move", scripted::answer(moveReply(twoConversations())));
        Done done;
        h.model->move(empty, {MoveTarget::Kind::archive, {}, {}}, done.callback());
        QTRY_VERIFY(done.called);
        QVERIFY(lastArgs("mail_move")["anchor"].isNull());
    }

    void aRefusedMoveShowsItsTextAndPutsTheFolderListBack_data() {
        QTest::addColumn<QString>("reply"); // "error:<code>", "other" or a JSON reply
        QTest::addColumn<QString>("text");
        QTest::newRow("action_busy")
            << "error:action_busy"
            << "Essa conversa ainda está indo para o servidor. Tente de novo em instantes.";
        // The codes action_busy and message_moved have texts of their own; the other failures in
        // this table share the general one.
        QTest::newRow("message_moved") << "error:message_moved"
                                       << "A conversa mudou no servidor. Atualize a pasta e tente de novo.";
        QTest::newRow("another code") << "error:too_late"
                                      << "Não foi possível mover a conversa. Tente de novo.";
        QTest::newRow("not a command error") << "other"
                                             << "Não foi possível mover a conversa. Tente de novo.";
        // The engine answers here, but without a snapshot, so decoding fails. That must end like a
        // refusal and not like a move that went through.
        QTest::newRow("undecodable reply") << R"({"action":"a"})"
                                           << "Não foi possível mover a conversa. Tente de novo.";
    }
    void aRefusedMoveShowsItsTextAndPutsTheFolderListBack() {
        QFETCH(QString, reply);
        QFETCH(QString, text);
        Harness h;
        startWith(h, twoConversations());
        // Two messages, so that the position of the one put back can be seen.
        h.model->folderMessages().emplace_back(
            archiveFolder, std::vector<MailMessage>{mailMessage("a1", "ta"), mailMessage("a2", "tb")});
        h.model->rebuildConversations();
        const Conversation inArchive = *conversationById(*h.model, "acc1:ta");
        QVERIFY(inArchive.folder);
        // The prefix is six characters long: error:action_busy gives the code action_busy.
        if (reply.startsWith("error:"))
            scripted::script("mail_move",
                             scripted::held(scripted::commandFailure(reply.mid(6).toStdString())));
        else if (reply == "other")
            scripted::script("mail_move", scripted::held(scripted::failure(1)));
        else
            scripted::script("mail_move", scripted::held(scripted::answer(reply.toStdString())));
        Done done;
        h.model->move(inArchive, {MoveTarget::Kind::inbox, {}, {}}, done.callback());
        // It leaves the folder list before the engine answers.
        QVERIFY(!conversationById(*h.model, "acc1:ta"));
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
        // The source follows the view the conversation was taken from, archive here, and not the
        // inbox.
        QCOMPARE(lastArgs("mail_move")["source"].toString(), QString("archive"));
        QVERIFY(scripted::release("mail_move"));
        QTRY_VERIFY(done.called);
        QVERIFY(conversationById(*h.model, "acc1:ta"));
        // The list of the first loaded folder, the archive from above.
        const auto& list = h.model->folderMessages().front().second;
        // The messages were a1, a2. Taking a1 out and adding it again gives a2, a1, so it is now
        // last.
        QCOMPARE(list.back().id, QString("a1")); // back at the end of its list
        QCOMPARE(h.model->notice(), (std::optional<Notice>{Notice{text, true}}));
        // Nothing was moved, so there is nothing to take back.
        QVERIFY(!h.model->undo());
    }

    void undoTakesTheQueuedChangeBack_data() {
        QTest::addColumn<QString>("undoReply"); // "" succeeds
        QTest::addColumn<QString>("text");
        QTest::newRow("taken back") << ""
                                    << "";
        QTest::newRow("too late")
            << "too_late"
            << "A mudança já foi para o servidor. Para desfazer, mova a conversa de volta.";
        QTest::newRow("another code") << "storage_failed"
                                      << "Não foi possível desfazer. Tente de novo.";
        // The engine answers with text that is not JSON, which has to read like any other failed
        // undo.
        QTest::newRow("undecodable") << "{"
                                     << "Não foi possível desfazer. Tente de novo.";
    }
    // A move with an action id is taken back through mail_undo. The conversation comes from a
    // folder view, so its return depends on the model and not just on the reply's snapshot.
    void undoTakesTheQueuedChangeBack() {
        QFETCH(QString, undoReply);
        QFETCH(QString, text);
        Harness h;
        startWith(h, twoConversations());
        h.model->folderMessages().emplace_back(archiveFolder,
                                               std::vector<MailMessage>{mailMessage("a1", "ta")});
        h.model->rebuildConversations();
        // Not held, because this test is about what happens after the move. The id act7 must come
        // back in the undo.
        scripted::script("mail_move", scripted::answer(moveReply(twoConversations(), "act7")));
        Done moved;
        h.model->move(*conversationById(*h.model, "acc1:ta"), {MoveTarget::Kind::trash, {}, {}},
                      moved.callback());
        QTRY_VERIFY(moved.called);
        QVERIFY(!conversationById(*h.model, "acc1:ta"));
        if (undoReply.isEmpty())
            scripted::script("mail_undo", scripted::answer(twoConversations().dump()));
        else if (undoReply == "{")
            scripted::script("mail_undo", scripted::answer("{"));
        else
            scripted::script("mail_undo", scripted::commandFailure(undoReply.toStdString()));
        // Created after the move has finished, so that the move's own snapshot is not counted.
        QSignalSpy snapshots(h.model.get(), &AppModel::snapshotChanged);
        h.model->undo()->run();
        QTRY_COMPARE(callsOf("mail_undo").size(), size_t(1));
        // The action id is the sole argument; the engine is not told which conversation it was.
        QCOMPARE(lastArgs("mail_undo"), (QJsonObject{{"actionId", "act7"}}));
        if (text.isEmpty()) {
            QTRY_COMPARE(snapshots.count(), 1);
            // The reply's snapshot holds t1 and t2 alone, so ta can only have come back from the
            // messages that the model put back into the folder view.
            QVERIFY(conversationById(*h.model, "acc1:ta"));
            QVERIFY(!h.model->notice());
        } else {
            QTRY_VERIFY(h.model->notice());
            QCOMPARE(*h.model->notice(), (Notice{text, true}));
            QCOMPARE(snapshots.count(), 0);
            // The move itself went through, so a failed undo must not bring the conversation back
            // into the folder view.
            QVERIFY(!conversationById(*h.model, "acc1:ta")); // stays out
        }
    }

    void withoutAnActionUndoMovesBackToWhereItWas() {
        Harness h;
        startWith(h, twoConversations());
        auto archived = twoConversations();
        // Unlike withoutT1, this entry names the conversation that is being moved, so t2 really
        // ends up in the archive.
        archived["archived"].push_back(
            {{"accountId", "acc1"}, {"threadId", "t2"}, {"anchor", "m2"}, {"destination", "archive"}});
        // The null action leaves undo nothing to take back by id.
        scripted::script("mail_move", scripted::answer(moveReply(archived, std::nullopt)));
        Done moved;
        h.model->move(*conversationById(*h.model, "acc1:t2"), {MoveTarget::Kind::archive, {}, {}},
                      moved.callback());
        QTRY_VERIFY(moved.called);
        QVERIFY(conversationById(*h.model, "acc1:t2"));
        QCOMPARE(conversationById(*h.model, "acc1:t2")->location().kind, ConversationLocation::Kind::archive);
        // Scripted before run, which will ask the engine for a second move.
        scripted::script("mail_move", scripted::answer(moveReply(twoConversations(), std::nullopt)));
        h.model->undo()->run();
        QTRY_COMPARE(callsOf("mail_move").size(), size_t(2));
        QVERIFY(callsOf("mail_undo").empty());
        // The way back is worked out from the conversation's place before the move, the inbox.
        QCOMPARE(lastArgs("mail_move")["target"].toString(), QString("inbox"));
        // The way back is an ordinary move, so it offers an undo toast of its own.
        QTRY_COMPARE(h.model->undo()->text, QString("De volta à Caixa."));
    }

    void withoutAnActionFoundOrMovedConversationsAreNotMovedBack() {
        Harness h;
        startWith(h, twoConversations());
        Conversation foundOne = *conversationById(*h.model, "acc1:t2");
        // A conversation found by a search has the location found, from which fromLocation gives
        // no target.
        foundOne.folder = ConversationFolder{ConversationFolder::Kind::found, {}, {}, {}};
        scripted::script("mail_move", scripted::answer(moveReply(twoConversations(), std::nullopt)));
        Done moved;
        h.model->move(foundOne, {MoveTarget::Kind::archive, {}, {}}, moved.callback());
        QTRY_VERIFY(moved.called);
        QCOMPARE(lastArgs("mail_move")["source"].toString(), QString("found"));
        // The toast can still be run, but with neither an action id nor a place to go back to it
        // sends nothing.
        h.model->undo()->run();
        // There is no event to wait for when nothing should happen, so a short wait gives an
        // unwanted call time to appear.
        QTest::qWait(50);
        QCOMPARE(callsOf("mail_move").size(), size_t(1));
    }

    // Changes that failed on the server arrive inside a snapshot. The test applies it twice: the
    // first time they are gathered into one toast and dismissed one by one, the second time they
    // must be passed over.
    void failedActionsAreReportedOnceInOneToast() {
        Harness h;
        startWith(h, twoConversations());
        // Answers as often as asked, as there is one dismissal for each of the three failures.
        scripted::always("mail_action_dismiss", scripted::answer(twoConversations().dump()));
        auto s = twoConversations();
        s["failedActions"] = {
            {{"id", "f1"},
             {"accountId", "acc1"},
             {"threadId", "t1"},
             {"kind", "move"},
             {"target", "trash"},
             {"subject", "Fatura"},
             {"error", "trash_missing"}},
            {{"id", "f2"},
             {"accountId", "acc1"},
             {"threadId", "t2"},
             {"kind", "star"},
             {"target", ""},
             {"subject", ""},
             {"error", nullptr}},
            {{"id", "f3"},
             {"accountId", "acc1"},
             {"threadId", "t3"},
             {"kind", "move"},
             {"target", "inbox"},
             {"subject", ""},
             {"error", nullptr}},
        };
        h.model->apply(snapshotOf(s));
        QVERIFY(h.model->undo());
        // The first failure is told in full: what failed, then a sentence for its code
        // trash_missing. The rest are just counted, three less one, which gives the 2 in the text.
        QCOMPARE(
            h.model->undo()->text,
            QString("Não foi possível mover “Fatura” para a Lixeira no servidor; a conversa voltou para onde "
                    "estava. Esta conta não tem Lixeira no servidor. Outras 2 mudanças também não foram."));
        // The toast is used to show a text here, without anything to undo.
        QVERIFY(!h.model->undo()->run);
        QCOMPARE(h.model->undo()->seconds, 7);
        QTRY_COMPARE(callsOf("mail_action_dismiss").size(), size_t(3));
        QStringList dismissed;
        for (const auto& call : callsOf("mail_action_dismiss"))
            dismissed.append(argsOf(call)["actionId"].toString());
        dismissed.sort(); // separate tasks: the engine may take them in any order
        QCOMPARE(dismissed, (QStringList{"f1", "f2", "f3"}));
        // The toast is cleared first, so that one raised by the second snapshot could not be
        // mistaken for the old one.
        h.model->setUndo(std::nullopt);
        h.model->apply(snapshotOf(s));
        QVERIFY(!h.model->undo());
        QTest::qWait(30);
        // Still three: the model remembers the ids it has reported, even though the snapshot lists
        // them again.
        QCOMPARE(callsOf("mail_action_dismiss").size(), size_t(3));
    }

    void failureNoticesReadAsTheTableSays_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("error"); // "" absent
        QTest::addColumn<int>("others");
        QTest::addColumn<QString>("text");
        // Without a subject the text says a conversa, where a subject would stand in quotation
        // marks.
        QTest::newRow("star without subject")
            << "star"
            << ""
            << ""
            << "" << 0 << "Não foi possível mudar a estrela de a conversa no servidor.";
        // The target is filled in but has no effect, as the wording for a star does not name a
        // place.
        QTest::newRow("unstar") << "unstar"
                                << "archive"
                                << "Oi"
                                << "" << 0 << "Não foi possível mudar a estrela de “Oi” no servidor.";
        QTest::newRow("archive")
            << "move"
            << "archive"
            << ""
            << "" << 0
            << "Não foi possível arquivar a conversa no servidor; a conversa voltou para onde estava.";
        // The sentences come in a fixed order: the failed change, the return to the old place, the
        // reason for the code, then the count of the others.
        QTest::newRow("spam")
            << "move"
            << "spam"
            << "X"
            << "spam_missing" << 1
            << "Não foi possível denunciar “X” como spam no servidor; a conversa voltou para onde "
               "estava. Esta conta não tem pasta de Spam no servidor. Outras 1 mudanças também não foram.";
        QTest::newRow("inbox")
            << "move"
            << "inbox"
            << ""
            << "move_unsupported" << 0
            << "Não foi possível trazer a conversa de volta para a Caixa no servidor; a conversa "
               "voltou para onde estava. O servidor desta conta não permite mover mensagens.";
        // The notice speaks of the folder in general, since a failed action carries the target but
        // no title.
        QTest::newRow("folder")
            << "move"
            << "folder:X"
            << ""
            << "folder_missing" << 0
            << "Não foi possível mover a conversa para a pasta no servidor; a conversa voltou "
               "para onde estava. A pasta não existe mais.";
        // The code adds no sentence here, and nothing is said about a return, because a read mark
        // does not move the conversation.
        QTest::newRow("read mark whose message moved")
            << "read"
            << ""
            << "Reunião"
            << "message_moved" << 0 << "Não foi possível marcar “Reunião” como lida no servidor.";
        QTest::newRow("read mark that cannot be checked")
            << "read"
            << ""
            << ""
            << "message_unverified" << 0 << "Não foi possível marcar a conversa como lida no servidor.";
        // An unknown kind is worded by its target, as a move would be, but without the sentence
        // about the return. An unknown code adds nothing.
        QTest::newRow("other kind, unknown code")
            << "label"
            << "trash"
            << ""
            << "weird" << 0 << "Não foi possível mover a conversa para a Lixeira no servidor.";
    }
    void failureNoticesReadAsTheTableSays() {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(QString, subject);
        QFETCH(QString, error);
        QFETCH(int, others);
        QFETCH(QString, text);
        // An empty cell in the table stands for an absent error, so it is passed as nullopt and
        // not as an empty text.
        QCOMPARE(
            AppModel::failureNotice(
                failed(kind, target, subject, error.isEmpty() ? std::nullopt : std::optional<QString>(error)),
                others),
            text);
    }

    void snapshotChangesTakeTheOneRoad() {
        Harness h;
        auto s = twoConversations();
        // Two tags, so that a name can clash both with a tag's own name and with another's.
        s["tags"] = {{{"id", "tg1"}, {"name", "Ação"}}, {{"id", "tg2"}, {"name", "Casa"}}};
        startWith(h, s);
        const Conversation c = *conversationById(*h.model, "acc1:t2");
        // Each command answers with the unchanged snapshot, so c stays valid as an argument
        // throughout the test.
        scripted::always("mail_star", scripted::answer(s.dump()));
        scripted::always("mail_set_turn", scripted::answer(s.dump()));
        scripted::always("tag_conversation", scripted::answer(s.dump()));
        scripted::always("tag_rename", scripted::answer(s.dump()));
        Done star;
        // The call names the new state and not a toggle: c has no star, so on is true.
        h.model->toggleStar(c, star.callback());
        QTRY_VERIFY(star.called);
        QCOMPARE(lastArgs("mail_star"),
                 (QJsonObject{{"accountId", "acc1"}, {"threadId", "t2"}, {"on", true}}));
        // From a folder view: nothing.
        Conversation inArchive = c;
        inArchive.folder = archiveFolder;
        Done star2;
        // A star set from a folder view is dropped at once. The callback still runs, within the
        // call, and the count of mail_star stays at one.
        h.model->toggleStar(inArchive, star2.callback());
        QVERIFY(star2.called);
        QCOMPARE(callsOf("mail_star").size(), size_t(1));
        // Turns: automatic is null, with the last message as anchor.
        bool answer = false;
        Done turn;
        // No value means that the turn is left to the model's own judgement, and null is sent. It
        // differs from Turn::none, which is sent as the text none.
        h.model->setTurn(c, std::nullopt, [&](bool ok) { answer = ok, turn.called = true; });
        QTRY_VERIFY(turn.called);
        QVERIFY(answer);
        QCOMPARE(
            lastArgs("mail_set_turn"),
            (QJsonObject{
                {"accountId", "acc1"}, {"threadId", "t2"}, {"turn", QJsonValue::Null}, {"anchor", "m2"}}));
        for (const auto& [turnValue, wire] : std::vector<std::pair<Turn, QString>>{
                 {Turn::mine, "mine"}, {Turn::theirs, "theirs"}, {Turn::none, "none"}}) {
            Done t;
            h.model->setTurn(c, turnValue, [&](bool) { t.called = true; });
            QTRY_VERIFY(t.called);
            QCOMPARE(lastArgs("mail_set_turn")["turn"].toString(), wire);
        }
        Conversation empty = c;
        empty.messages.clear();
        Done none;
        // A turn needs the last message as its anchor. Without one nothing is sent, and the
        // callback gets false before setTurn returns.
        h.model->setTurn(empty, Turn::mine, [&](bool ok) { answer = ok, none.called = true; });
        QVERIFY(none.called);
        QVERIFY(!answer);
        // One call for the automatic turn and three from the loop; the empty conversation added
        // none.
        QCOMPARE(callsOf("mail_set_turn").size(), size_t(4));
        // No bill alert: nothing to mark paid.
        Done paid;
        // The message of t2 carries no bill alert, so the call ends without a command but still
        // reports that it is done.
        h.model->setBillPaid(c, true, paid.callback());
        QVERIFY(paid.called);
        QVERIFY(callsOf("mail_bill_paid").empty());
        // Tags: a taken name (case and accents aside) or only spaces sends nothing.
        for (const QString& name : {QString("ACAO"), QString("  \t "), QString(" casa ")}) {
            Done refused;
            // Names are trimmed and folded before they are compared: ACAO meets Ação, and casa
            // between spaces meets Casa. The blank name is empty once trimmed.
            h.model->createTag(name, c, [&](bool ok) { answer = ok, refused.called = true; });
            QVERIFY(refused.called);
            QVERIFY(!answer);
        }
        QVERIFY(callsOf("tag_create").empty());
        // Renaming a tag to its own name in other letters goes; to another's name does not.
        Done rename;
        // The tag being renamed is left out of the comparison, otherwise AÇÃO would clash with its
        // own old name. The name is sent trimmed but with its capitals.
        h.model->renameTag("tg1", " AÇÃO ", [&](bool ok) { answer = ok, rename.called = true; });
        QTRY_VERIFY(rename.called);
        QVERIFY(answer);
        QCOMPARE(lastArgs("tag_rename"), (QJsonObject{{"id", "tg1"}, {"name", "AÇÃO"}}));
        Done taken;
        // Folded, this equals Casa, the name of tg2, so it is refused without a call.
        h.model->renameTag("tg1", "CASA", [&](bool ok) { answer = ok, taken.called = true; });
        QVERIFY(taken.called);
        QVERIFY(!answer);
        QCOMPARE(callsOf("tag_rename").size(), size_t(1));
        Done set;
        h.model->setTag(c, "tg2", false, set.callback());
        QTRY_VERIFY(set.called);
        QCOMPARE(lastArgs("tag_conversation"),
                 (QJsonObject{{"tagId", "tg2"}, {"accountId", "acc1"}, {"threadId", "t2"}, {"on", false}}));
    }

    // Making a tag from a conversation takes two commands, first tag_create and then
    // tag_conversation. The answer speaks for the first: the tag exists even if putting it on the
    // conversation fails.
    void aNewTagFromAConversationIsPutOnItAndAFailureThereStillAnswersTrue() {
        Harness h;
        startWith(h, twoConversations());
        const Conversation c = *conversationById(*h.model, "acc1:t2");
        scripted::script("tag_create", scripted::answer(twoConversations().dump()));
        scripted::script("tag_conversation", scripted::commandFailure("storage_failed"));
        bool answer = false;
        Done done;
        // The space and the tab around the name must not reach the engine.
        h.model->createTag(" Viagem\t", c, [&](bool ok) { answer = ok, done.called = true; });
        QTRY_VERIFY(done.called);
        QVERIFY(answer);
        const auto create = lastArgs("tag_create");
        QCOMPARE(create["name"].toString(), QString("Viagem"));
        const QString id = create["id"].toString();
        // The id is chosen on this side, before the call, which lets the second command use it
        // without reading it from the reply.
        QVERIFY(!QUuid::fromString(id).isNull());
        QCOMPARE(id, id.toLower());
        QCOMPARE(lastArgs("tag_conversation")["tagId"].toString(), id);
        // The failed second step is not silent: it shows the general save text although the
        // callback got true.
        QCOMPARE(h.model->notice(),
                 (std::optional<Notice>{
                     Notice{"Não foi possível guardar a mudança neste computador. Tente de novo.", true}}));
    }

    void aFailedSaveKeepsTheSnapshotAndShowsOneNoticePerCommand() {
        Harness h;
        startWith(h, twoConversations());
        const Conversation c = *conversationById(*h.model, "acc1:t2");
        // Scripted answers are used up in order: the first call is refused by the engine, the
        // second gets a reply that is no snapshot. Both must count as a failed save.
        scripted::script("mail_star", scripted::commandFailure("storage_failed"));
        scripted::script("mail_star", scripted::answer("{}"));
        QSignalSpy notices(h.model.get(), &AppModel::noticeChanged);
        // Counts applied snapshots, so that the useless second reply can be shown to have left the
        // model's state alone.
        QSignalSpy snapshots(h.model.get(), &AppModel::snapshotChanged);
        for (int i = 0; i < 2; ++i) {
            bool answer = true;
            Done done;
            // Calls the shared step directly, with a single argument, since the outcome depends on
            // the reply and not on which change was asked for.
            h.model->saveChange("mail_star", {{"accountId", "acc1"}},
                                [&](bool ok) { answer = ok, done.called = true; });
            QTRY_VERIFY(done.called);
            QVERIFY(!answer);
            // Cleared, so that the same text in the second pass is a change again and is
            // announced.
            h.model->clearNotice();
        }
        // Two signals per pass, one for showing and one for clearing. A second notice for the same
        // failure would raise the count.
        QCOMPARE(notices.count(), 4); // shown and cleared, twice
        QCOMPARE(snapshots.count(), 0);
        Q_UNUSED(c);
    }
};

// Called by main after the folder tests, with the zone and the locale already set; the number of
// failures it returns goes into the program's exit code.
int runOrganizeTests(int argc, char** argv) {
    OrganizeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OrganizeTest.moc"
