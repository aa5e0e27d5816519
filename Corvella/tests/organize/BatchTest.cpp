// Several conversations at once: the batch move with its one undo, the coalescing of the snapshots
// its replies bring, and muting with its undo, against the scripted engine.

#include "model/mail/MoveTargets.h"
#include "platform/Timers.h"
#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;

namespace {

using K = MoveTarget::Kind;

// n inbox conversations t1..tn, of which the first `archived` are marked archived.
Json inbox(int n, int archived = 0) {
    std::vector<Json> messages;
    for (int i = 1; i <= n; ++i)
        messages.push_back(message("m" + std::to_string(i), "t" + std::to_string(i)));
    auto s = snapshotJson({account("acc1")}, messages);
    for (int i = 1; i <= archived; ++i)
        s["archived"].push_back({{"accountId", "acc1"},
                                 {"threadId", "t" + std::to_string(i)},
                                 {"anchor", "m" + std::to_string(i)},
                                 {"destination", "archive"}});
    return s;
}

std::string moveReply(const Json& snapshot, const std::string& action) {
    return Json{{"action", action}, {"snapshot", snapshot}}.dump();
}

std::vector<Conversation> inInbox(AppModel& model) {
    std::vector<Conversation> out;
    for (const auto& c : model.conversationValues())
        if (!c.folder && !c.hidden)
            out.push_back(c);
    std::sort(out.begin(), out.end(), [](const Conversation& a, const Conversation& b) {
        return a.threadId.mid(1).toInt() < b.threadId.mid(1).toInt();
    });
    return out;
}

QStringList sentThreads(const std::string& command) {
    QStringList out;
    for (const auto& call : callsOf(command))
        out << argsOf(call).value("threadId").toString();
    return out;
}

// The actions taken back, sorted: the undos go out together, and the engine may take the calls in
// any order.
QStringList undoneActions() {
    QStringList out;
    for (const auto& call : callsOf("mail_undo"))
        out << argsOf(call).value("actionId").toString();
    out.sort();
    return out;
}

const ConversationFolder archiveFolder{ConversationFolder::Kind::archive, {}, {}, {}};

// The conversations read from the archive folder, f1..fn, in that order.
std::vector<Conversation> inArchiveList(AppModel& model) {
    std::vector<Conversation> out;
    for (const auto& c : model.conversationValues())
        if (c.folder && *c.folder == archiveFolder)
            out.push_back(c);
    std::sort(out.begin(), out.end(), [](const Conversation& a, const Conversation& b) {
        return a.threadId.mid(1).toInt() < b.threadId.mid(1).toInt();
    });
    return out;
}

// n inbox conversations t1..tn whose first `moved` the engine has marked as gone to `destination`.
Json inboxMoved(int n, int moved, const std::string& destination) {
    auto s = inbox(n, moved);
    for (auto& mark : s["archived"])
        mark["destination"] = destination;
    return s;
}

// The conversations the list model holds where the inbox shows them: in the inbox, not hidden.
QStringList listedInInbox(AppModel& model) {
    QStringList out;
    for (const auto& c : model.conversationList()->rows())
        if (!c.folder && !c.hidden)
            out << c.threadId;
    out.sort();
    return out;
}

// The snapshot with one more inbox thread, t9, as newer mail brings it.
Json withNewMail(Json snapshot) {
    snapshot["messages"].push_back(message("m9", "t9"));
    return snapshot;
}

// A started model whose clock and timers the test moves by hand.
struct ManualModel {
    Harness h;
    ManualTimers timers{&h.clock};
    explicit ManualModel(const Json& snapshot) {
        h.model = std::make_unique<AppModel>(Platform{&h.clock, h.defaults.get(), &h.notifications, &h.badge,
                                                      &h.workspace, &h.textModel, &h.windows, nullptr,
                                                      nullptr, &h.clipboard, &h.activity, &timers});
        startWith(h, snapshot);
        scripted::always("gmail_status", scripted::answer(snapshot.dump()));
    }
    AppModel& model() { return *h.model; }
};

} // namespace

class BatchTest : public QObject {
    Q_OBJECT

    // Reads the archive folder's list: n one-message threads f1..fn that the snapshot does not hold.
    static void loadArchive(ManualModel& m, int n) {
        std::vector<Json> messages;
        for (int i = 1; i <= n; ++i)
            messages.push_back(message("fm" + std::to_string(i), "f" + std::to_string(i), false));
        scripted::script(
            "mail_folder",
            scripted::answer(
                Json{{"role", "archive"}, {"messages", messages}, {"failed", Json::array()}}.dump()));
        Done read;
        m.model().loadFolder(archiveFolder, read.callback());
        QTRY_VERIFY(read.called);
        QCOMPARE(inArchiveList(m.model()).size(), size_t(n));
    }

    // The three inbox conversations archived as one batch, each move answered at once.
    static void archiveThree(ManualModel& m) {
        for (int i = 1; i <= 3; ++i)
            scripted::script("mail_move",
                             scripted::answer(moveReply(inbox(3, i), "act" + std::to_string(i))));
        Done done;
        m.model().moveConversations(inInbox(m.model()), moveTo(K::archive), done.callback());
        QTRY_VERIFY(done.called);
    }

    // The n inbox conversations archived as one batch, each move answered at once.
    static void archiveAll(ManualModel& m, int n) {
        for (int i = 1; i <= n; ++i)
            scripted::script("mail_move",
                             scripted::answer(moveReply(inbox(n, i), "act" + std::to_string(i))));
        Done done;
        m.model().moveConversations(inInbox(m.model()), moveTo(K::archive), done.callback());
        QTRY_VERIFY(done.called);
    }

private slots:
    void init() { scripted::reset(); }

    void threeArchivesOfferOneUndo() {
        ManualModel m(inbox(3));
        archiveThree(m);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(sentThreads("mail_move"), (QStringList{"t1", "t2", "t3"}));
        QVERIFY(m.model().undo());
        QCOMPARE(m.model().undo()->text, QStringLiteral("3 conversas arquivadas."));
        QCOMPARE(m.model().undo()->seconds, 7);
        QVERIFY(inInbox(m.model()).empty());

        for (int i = 0; i < 3; ++i)
            scripted::script("mail_undo", scripted::answer(inbox(3).dump()));
        m.model().undo()->run();
        QTRY_COMPARE(undoneActions(), (QStringList{"act1", "act2", "act3"}));
        QTRY_COMPARE(int(inInbox(m.model()).size()), 3);
    }

    // The engine takes a combined undo's calls side by side, so the reply that comes last may carry
    // a snapshot read before another undo was stored; the list ends on the engine's state.
    void aCombinedUndoEndsOnTheEnginesState() {
        ManualModel m(inbox(3));
        archiveThree(m);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(inInbox(m.model()).empty());

        scripted::script("mail_undo", scripted::held(scripted::answer(inbox(3).dump())));
        scripted::script("mail_undo", scripted::held(scripted::answer(inbox(3, 2).dump())));
        scripted::script("mail_undo", scripted::held(scripted::answer(inbox(3, 1).dump())));
        scripted::always("gmail_status", scripted::answer(inbox(3).dump()));
        const size_t refreshesBefore = callsOf("gmail_status").size();
        m.model().undo()->run();
        QTRY_COMPARE(scripted::heldCount("mail_undo"), 3);
        while (scripted::release("mail_undo")) {
        }
        QTRY_COMPARE(callsOf("gmail_status").size(), refreshesBefore + 1);
        QTRY_COMPARE(int(inInbox(m.model()).size()), 3);
    }

    // The undos of a window were all sent while one list was shown, so the replies after the first
    // were planned from a list that is no longer there: the list the views read still ends on the
    // model's conversations, in their order, before the closing refresh is answered and after it.
    void aCombinedUndoBringsTheListToTheNewestReply() {
        ManualModel m(inbox(3));
        archiveThree(m);
        if (QTest::currentTestFailed())
            return;
        scripted::script("mail_undo", scripted::held(scripted::answer(inbox(3, 2).dump())));
        scripted::script("mail_undo", scripted::held(scripted::answer(inbox(3, 1).dump())));
        scripted::script("mail_undo", scripted::held(scripted::answer(inbox(3).dump())));
        scripted::script("gmail_status", scripted::held(scripted::answer(inbox(3).dump())));
        m.model().undo()->run();
        QTRY_COMPARE(scripted::heldCount("mail_undo"), 3);
        m.h.clock.advanceMs(100); // the first reply is applied at once, the others wait for the frame
        while (scripted::release("mail_undo")) {
        }
        // Every reply taken: the closing refresh has gone out, and waits.
        QTRY_COMPARE(scripted::heldCount("gmail_status"), 1);
        const auto* list = m.model().conversationList();
        // The rows the views read are the model's conversations, field by field.
        auto listFollows = [&] {
            const auto& model = m.model().conversationValues();
            if (list->rows() != model || list->rowCount() != int(model.size()))
                return false;
            for (int row = 0; row < list->rowCount(); ++row)
                if (list->data(list->index(row), ConversationListModel::IdRole).toString() != model[size_t(row)].id)
                    return false;
            return true;
        };
        QCOMPARE(m.model().conversationValues().size(), size_t(3));
        QTRY_VERIFY(listFollows());
        QVERIFY(scripted::release("gmail_status"));
        QTRY_COMPARE(int(inInbox(m.model()).size()), 3);
        QTRY_VERIFY(listFollows());
    }

    // The combined undo keeps a few undos waiting for the engine: the next goes out as any of them
    // answers, whichever that is, and a failure among them stops nothing.
    void aCombinedUndoKeepsAWindowInFlight_data() {
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<int>("failing"); // which reply fails, in the order the engine took the calls
        QTest::newRow("replies in order") << false << -1;
        QTest::newRow("replies out of order") << true << -1;
        QTest::newRow("a failure inside the first window") << false << 1;
        QTest::newRow("a failure after it, out of order") << true << 5;
    }
    void aCombinedUndoKeepsAWindowInFlight() {
        QFETCH(bool, newestFirst);
        QFETCH(int, failing);
        constexpr int n = 7;
        const int window = int(combinedUndoWindow);
        QVERIFY(window < n);
        ManualModel m(inbox(n));
        archiveAll(m, n);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m.model().undo()->text, QStringLiteral("7 conversas arquivadas."));
        for (int i = 0; i < n; ++i)
            scripted::script("mail_undo", scripted::held(i == failing
                                                             ? scripted::commandFailure("storage_failed")
                                                             : scripted::answer(inbox(n).dump())));
        const size_t refreshesBefore = callsOf("gmail_status").size();
        m.model().undo()->run();
        QTRY_COMPARE(scripted::heldCount("mail_undo"), window);
        QCOMPARE(int(callsOf("mail_undo").size()), window);
        for (int answered = 1; answered <= n; ++answered) {
            QVERIFY(newestFirst ? scripted::releaseNewest("mail_undo") : scripted::release("mail_undo"));
            const int sent = std::min(n, answered + window);
            QTRY_COMPARE(int(callsOf("mail_undo").size()), sent);
            QCOMPARE(scripted::heldCount("mail_undo"), sent - answered);
        }
        QStringList all;
        for (int i = 1; i <= n; ++i)
            all << "act" + QString::number(i);
        QCOMPARE(undoneActions(), all);
        // The first window goes out together; every later undo alone, in the order of the moves.
        QStringList later;
        const auto calls = callsOf("mail_undo");
        for (size_t i = size_t(window); i < calls.size(); ++i)
            later << argsOf(calls[i]).value("actionId").toString();
        QCOMPARE(later, all.mid(window));
        QTRY_COMPARE(callsOf("gmail_status").size(), refreshesBefore + 1);
        QTRY_COMPARE(int(inInbox(m.model()).size()), n);
        if (failing >= 0) {
            QVERIFY(m.model().notice());
            QCOMPARE(m.model().notice()->text, QStringLiteral("Não foi possível desfazer. Tente de novo."));
        } else {
            QVERIFY(!m.model().notice());
        }
    }

    // Moves of a batch taken back by their own offers while the batch still has moves to send: each
    // undo goes at once, the batch goes on in order, and the combined offer counts, and asks the
    // engine for, only the moves still in place.
    void anUndoAskedWhileMovesAreStillQueued_data() {
        QTest::addColumn<int>("moves");
        QTest::addColumn<QList<int>>("takenBack"); // in the order the user takes them back
        QTest::addColumn<QString>("offer");
        QTest::newRow("the first of three") << 3 << QList<int>{1} << QStringLiteral("2 conversas arquivadas.");
        QTest::newRow("the third of four") << 4 << QList<int>{3} << QStringLiteral("3 conversas arquivadas.");
        QTest::newRow("two of four") << 4 << QList<int>{1, 3} << QStringLiteral("2 conversas arquivadas.");
        QTest::newRow("one left keeps its own offer") << 3 << QList<int>{1, 2} << moveTo(K::archive).movedNotice();
    }
    void anUndoAskedWhileMovesAreStillQueued() {
        QFETCH(int, moves);
        QFETCH(QList<int>, takenBack);
        QFETCH(QString, offer);
        const auto action = [](int i) { return "act" + std::to_string(i); };
        ManualModel m(inbox(moves));
        // The move after each one taken back waits, so its offer can be used while the batch runs.
        for (int i = 1; i <= moves; ++i) {
            const auto reply = scripted::answer(moveReply(inbox(moves, i), action(i)));
            scripted::script("mail_move", takenBack.contains(i - 1) ? scripted::held(reply) : reply);
        }
        // Each move's own offer, counted as it shows: the next move may be out before it does.
        int offers = 0;
        QObject::connect(&m.model(), &AppModel::undoChanged, &m.model(), [&] {
            offers += m.model().undo() && m.model().undo()->text == moveTo(K::archive).movedNotice();
        });
        Done done;
        m.model().moveConversations(inInbox(m.model()), moveTo(K::archive), done.callback());
        QStringList undone;
        for (int i : takenBack) {
            QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
            QTRY_COMPARE(offers, i);
            QVERIFY(m.model().undo());
            QCOMPARE(m.model().undo()->text, moveTo(K::archive).movedNotice());
            scripted::script("mail_undo", scripted::answer(inbox(moves).dump()));
            m.model().undo()->run();
            undone << QString::fromStdString(action(i));
            undone.sort();
            QTRY_COMPARE(undoneActions(), undone);
            QVERIFY(!done.called);
            QVERIFY(scripted::release("mail_move"));
        }
        QTRY_VERIFY(done.called);
        QStringList threads;
        for (int i = 1; i <= moves; ++i)
            threads << "t" + QString::number(i);
        QCOMPARE(sentThreads("mail_move"), threads);

        QVERIFY(m.model().undo());
        QCOMPARE(m.model().undo()->text, offer);
        scripted::always("mail_undo", scripted::answer(inbox(moves).dump()));
        for (int i = 1; i <= moves; ++i)
            if (!takenBack.contains(i))
                undone << QString::fromStdString(action(i));
        undone.sort();
        const size_t refreshesBefore = callsOf("gmail_status").size();
        m.model().undo()->run();
        QTRY_COMPARE(undoneActions(), undone);
        if (moves - int(takenBack.size()) > 1)
            QTRY_COMPARE(callsOf("gmail_status").size(), refreshesBefore + 1);
        QVERIFY(!m.model().notice());
    }

    void nothingToMoveLeavesTheOfferAlone() {
        ManualModel m(inbox(3, 3));
        UndoAction earlier;
        earlier.text = QStringLiteral("Arquivada.");
        m.model().setUndo(earlier);
        std::vector<Conversation> all = m.model().conversationValues();
        // A conversation found on the server is never moved either.
        Conversation found = all.front();
        found.id = "acc1:found";
        found.folder = ConversationFolder{ConversationFolder::Kind::found, {}, {}, {}};
        all.push_back(found);
        Done done;
        m.model().moveConversations(all, moveTo(K::archive), done.callback());
        QTRY_VERIFY(done.called);
        QVERIFY(callsOf("mail_move").empty());
        QCOMPARE(m.model().undo()->id, earlier.id);
    }

    // The next move goes out as soon as a reply comes, before it is read: a move that failed, as
    // the engine answered or as only the reading of its reply shows, is still reported (while the
    // move after it waits for the engine), the batch goes on, and the offer counts the others.
    void aFailedMoveCountsNothing_data() {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("refused by the engine") << false;
        QTest::newRow("a reply without its snapshot") << true;
    }
    void aFailedMoveCountsNothing() {
        QFETCH(bool, unreadable);
        ManualModel m(inbox(3));
        scripted::script("mail_move", scripted::answer(moveReply(inbox(3, 1), "act1")));
        scripted::script("mail_move", unreadable ? scripted::answer(Json{{"action", "act2"}}.dump())
                                                 : scripted::commandFailure("imap_failed"));
        scripted::script("mail_move", scripted::held(scripted::answer(moveReply(inbox(3, 1), "act3"))));
        Done done;
        m.model().moveConversations(inInbox(m.model()), moveTo(K::archive), done.callback());
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
        QTRY_VERIFY(m.model().notice());
        QCOMPARE(m.model().notice()->text,
                 QStringLiteral("Não foi possível mover a conversa. Tente de novo."));
        QVERIFY(m.model().notice()->isError);
        QVERIFY(!done.called);
        QVERIFY(scripted::release("mail_move"));
        QTRY_VERIFY(done.called);
        QCOMPARE(sentThreads("mail_move"), (QStringList{"t1", "t2", "t3"}));
        QCOMPARE(m.model().undo()->text, QStringLiteral("2 conversas arquivadas."));
        scripted::always("mail_undo", scripted::answer(inbox(3).dump()));
        m.model().undo()->run();
        QTRY_COMPARE(undoneActions(), (QStringList{"act1", "act3"}));
    }

    void aSingleMoveKeepsItsOwnOffer() {
        ManualModel m(inbox(2, 1));
        scripted::script("mail_move", scripted::answer(moveReply(inbox(2), "act1")));
        Done done;
        m.model().moveConversations(m.model().conversationValues(), moveTo(K::inbox), done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(sentThreads("mail_move"), QStringList{"t1"});
        QCOMPARE(m.model().undo()->text, moveTo(K::inbox).movedNotice());
    }

    // Ten replies inside one frame: one apply, of the tenth, before the offer that counts them.
    void repliesWithinAFrameApplyOnce() {
        ManualModel m(inbox(10));
        for (int i = 1; i <= 10; ++i)
            scripted::script("mail_move",
                             scripted::answer(moveReply(inbox(10, i), "act" + std::to_string(i))));
        const int before = m.model().applyCount();
        int appliedAtOffer = -1;
        qsizetype inboxAtOffer = -1;
        QObject::connect(&m.model(), &AppModel::undoChanged, &m.model(), [&] {
            if (m.model().undo() && m.model().undo()->text.startsWith("10 ")) {
                appliedAtOffer = m.model().applyCount() - before;
                inboxAtOffer = qsizetype(inInbox(m.model()).size());
            }
        });
        Done done;
        m.model().moveConversations(inInbox(m.model()), moveTo(K::archive), done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(callsOf("mail_move").size(), size_t(10));
        QCOMPARE(appliedAtOffer, 1);
        QCOMPARE(inboxAtOffer, 0);
        QCOMPARE(m.model().applyCount() - before, 1);
    }

    // Replies a frame apart are applied as they come; a waiting one goes out when its frame ends.
    void aWaitingSnapshotIsAppliedWhenTheFrameEnds() {
        ManualModel m(inbox(2));
        m.h.clock.advanceMs(100);
        scripted::script("mail_move", scripted::held(scripted::answer(moveReply(inbox(2, 1), "act1"))));
        scripted::script("mail_move", scripted::held(scripted::answer(moveReply(inbox(2, 2), "act2"))));
        const int before = m.model().applyCount();
        Done done;
        m.model().moveConversations(inInbox(m.model()), moveTo(K::archive), done.callback());
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
        QVERIFY(scripted::release("mail_move"));
        QTRY_COMPARE(m.model().applyCount() - before, 1); // no apply in the last 16 ms: at once
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
        QVERIFY(scripted::release("mail_move"));
        QTRY_VERIFY(done.called);
        // The second came within the frame and was held; the batch's end applied it.
        QCOMPARE(m.model().applyCount() - before, 2);
        QVERIFY(inInbox(m.model()).empty());
    }

    // Moves out of a loaded folder list take their rows out at most once per frame: three moves
    // within the frame of the folder's read rebuild the conversations once, when the batch ends.
    void movesOutOfAFolderListRebuildOncePerFrame() {
        ManualModel m(inbox(1));
        loadArchive(m, 3);
        for (int i = 1; i <= 3; ++i)
            scripted::script("mail_move", scripted::answer(moveReply(inbox(1), "act" + std::to_string(i))));
        int rebuilds = 0;
        m.model().stepObserver = [&rebuilds](const QString& step) {
            rebuilds += step == QLatin1String("rebuild.assemble");
        };
        Done done;
        m.model().moveConversations(inArchiveList(m.model()), moveTo(K::inbox), done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(sentThreads("mail_move"), (QStringList{"f1", "f2", "f3"}));
        QCOMPARE(rebuilds, 1);
        QVERIFY(inArchiveList(m.model()).empty());
        QCOMPARE(m.model().undo()->text, QStringLiteral("3 conversas de volta à Caixa."));
    }

    // A row taken out of the folder list leaves when its frame is up, before the engine answers.
    void aFolderRowLeavesWhenItsFrameIsUp() {
        ManualModel m(inbox(1));
        loadArchive(m, 2);
        scripted::script("mail_move", scripted::held(scripted::answer(moveReply(inbox(1), "act1"))));
        scripted::script("mail_move", scripted::answer(moveReply(inbox(1), "act2")));
        Done done;
        m.model().moveConversations(inArchiveList(m.model()), moveTo(K::inbox), done.callback());
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
        QCOMPARE(inArchiveList(m.model()).size(), size_t(2)); // within the frame of the folder's read
        m.h.clock.advanceMs(16);
        QCOMPARE(inArchiveList(m.model()).size(), size_t(1));
        QCOMPARE(inArchiveList(m.model()).front().threadId, QStringLiteral("f2"));
        QVERIFY(scripted::release("mail_move"));
        QTRY_VERIFY(done.called);
        QVERIFY(inArchiveList(m.model()).empty());
    }

    // A refresh applied while a move's snapshot waits for its frame is newer than that snapshot: the
    // waiting one is dropped, never applied over it.
    void aRefreshSupersedesAWaitingMoveSnapshot() {
        ManualModel m(inbox(2));
        scripted::script("mail_move", scripted::answer(moveReply(inbox(2, 1), "act1")));
        scripted::script("mail_move",
                         scripted::held(scripted::answer(moveReply(withNewMail(inbox(2, 2)), "act2"))));
        Done done;
        m.model().moveConversations(inInbox(m.model()), moveTo(K::archive), done.callback());
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
        const int before = m.model().applyCount();
        scripted::script("gmail_status", scripted::answer(withNewMail(inbox(2, 1)).dump()));
        m.model().refresh();
        QTRY_COMPARE(m.model().applyCount() - before, 1);
        QVERIFY(conversationById(m.model(), "acc1:t9"));
        m.h.clock.advanceMs(16); // the first move's frame is up
        QCOMPARE(m.model().applyCount() - before, 1);
        QVERIFY(conversationById(m.model(), "acc1:t9"));
        QVERIFY(scripted::release("mail_move"));
        QTRY_VERIFY(done.called);
        QCOMPARE(inInbox(m.model()).size(), size_t(1)); // t9 alone
        QCOMPARE(m.model().undo()->text, QStringLiteral("2 conversas arquivadas."));
    }

    // Every batch target takes the selection out of the inbox's list at the key, all together,
    // while the moves still go out one after the other; each assembly meanwhile (the replies', a
    // refresh's) keeps them out; when the batch ends the engine's own marks hold them there.
    void aBatchTakesItsConversationsOutAtOnce_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("hidden");
        using H = ConversationHidden;
        QTest::newRow("archive") << int(K::archive) << "archive" << int(H::archive);
        QTest::newRow("trash") << int(K::trash) << "trash" << int(H::trash);
        QTest::newRow("spam") << int(K::spam) << "spam" << int(H::spam);
        QTest::newRow("a folder") << int(K::folder) << "folder" << int(H::folder);
    }
    void aBatchTakesItsConversationsOutAtOnce() {
        QFETCH(int, kind);
        QFETCH(QString, destination);
        QFETCH(int, hidden);
        const std::string where = destination.toStdString();
        const MoveTarget target =
            K(kind) == K::folder ? MoveTarget::folder("Projetos", "Projetos") : moveTo(K(kind));
        ManualModel m(inbox(3));
        for (int i = 1; i <= 3; ++i)
            scripted::script("mail_move", scripted::held(scripted::answer(moveReply(
                                              inboxMoved(3, i, where), "act" + std::to_string(i)))));
        Done done;
        m.model().moveConversations(inInbox(m.model()), target, done.callback());
        // At once, before the engine has answered anything.
        QVERIFY(inInbox(m.model()).empty());
        QCOMPARE(listedInInbox(m.model()), QStringList{});
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);

        QVERIFY(scripted::release("mail_move"));
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
        QVERIFY(inInbox(m.model()).empty());
        // New mail comes in while the batch runs: it shows, the batch's conversations stay out.
        scripted::script("gmail_status", scripted::answer(withNewMail(inboxMoved(3, 1, where)).dump()));
        const int applied = m.model().applyCount();
        m.model().refresh();
        QTRY_COMPARE(m.model().applyCount(), applied + 1);
        QCOMPARE(listedInInbox(m.model()), QStringList{"t9"});

        while (!done.called) {
            if (scripted::heldCount("mail_move") > 0)
                QVERIFY(scripted::release("mail_move"));
            QCoreApplication::processEvents();
            m.h.clock.advanceMs(16);
        }
        QCOMPARE(sentThreads("mail_move"), (QStringList{"t1", "t2", "t3"}));
        QVERIFY(inInbox(m.model()).empty());
        for (const auto& c : m.model().conversationValues())
            QCOMPARE(c.hidden, std::optional(ConversationHidden(hidden)));
        QCOMPARE(m.model().undo()->text, batchMoveText(3, target));

        // The one undo brings all three back.
        scripted::always("mail_undo", scripted::answer(inbox(3).dump()));
        m.model().undo()->run();
        QTRY_COMPARE(undoneActions(), (QStringList{"act1", "act2", "act3"}));
        QTRY_COMPARE(listedInInbox(m.model()), (QStringList{"t1", "t2", "t3"}));
    }

    // Back to the inbox from the archive: the batch's conversations come back at once too.
    void aBatchBackToTheInboxShowsThemAtOnce() {
        ManualModel m(inbox(3, 3));
        for (int i = 1; i <= 3; ++i)
            scripted::script("mail_move", scripted::held(scripted::answer(
                                              moveReply(inbox(3, 3 - i), "act" + std::to_string(i)))));
        Done done;
        m.model().moveConversations(m.model().conversationValues(), moveTo(K::inbox), done.callback());
        QCOMPARE(listedInInbox(m.model()), (QStringList{"t1", "t2", "t3"}));
        while (!done.called) {
            if (scripted::heldCount("mail_move") > 0)
                QVERIFY(scripted::release("mail_move"));
            QCoreApplication::processEvents();
        }
        QCOMPARE(listedInInbox(m.model()), (QStringList{"t1", "t2", "t3"}));
        QCOMPARE(m.model().undo()->text, QStringLiteral("3 conversas de volta à Caixa."));
    }

    // A move of the batch that did not happen, refused by the engine or taken back by its own offer
    // while the batch runs, brings its conversation back at once; the others stay out, the batch
    // going on.
    void aConversationWhoseMoveDidNotHappenComesBack_data() {
        QTest::addColumn<bool>("takenBack"); // else refused by the engine
        QTest::newRow("a move refused") << false;
        QTest::newRow("a move taken back by its own offer") << true;
    }
    void aConversationWhoseMoveDidNotHappenComesBack() {
        QFETCH(bool, takenBack);
        auto firstAndThird = [] {
            auto s = inbox(3, 3);
            s["archived"].erase(1);
            return s;
        };
        ManualModel m(inbox(3));
        scripted::script("mail_move", scripted::answer(moveReply(inbox(3, 1), "act1")));
        scripted::script("mail_move", takenBack ? scripted::answer(moveReply(inbox(3, 2), "act2"))
                                                : scripted::commandFailure("imap_failed"));
        scripted::script("mail_move", scripted::held(scripted::answer(moveReply(firstAndThird(), "act3"))));
        Done done;
        m.model().moveConversations(inInbox(m.model()), moveTo(K::archive), done.callback());
        QVERIFY(inInbox(m.model()).empty());
        QTRY_COMPARE(scripted::heldCount("mail_move"), 1);
        if (takenBack) {
            QTRY_COMPARE(m.model().undo()->text, moveTo(K::archive).movedNotice());
            scripted::script("mail_undo", scripted::answer(inbox(3, 1).dump()));
            m.model().undo()->run();
            QTRY_COMPARE(undoneActions(), QStringList{"act2"});
        } else {
            QTRY_VERIFY(m.model().notice());
        }
        m.h.clock.advanceMs(16); // the frame of the reply before
        QTRY_COMPARE(listedInInbox(m.model()), QStringList{"t2"});
        QVERIFY(!done.called);
        QVERIFY(scripted::release("mail_move"));
        QTRY_VERIFY(done.called);
        QCOMPARE(listedInInbox(m.model()), QStringList{"t2"});
        QCOMPARE(m.model().undo()->text, QStringLiteral("2 conversas arquivadas."));
    }

    void mutingTheInboxArchivesAndUndoes() {
        ManualModel m(inbox(1));
        scripted::script("mail_mute", scripted::answer("[]"));
        scripted::script("mail_move", scripted::answer(moveReply(inbox(1, 1), "act1")));
        Done done;
        m.model().mute(inInbox(m.model()).front(), done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(lastArgs("mail_mute").value("on").toBool(), true);
        QCOMPARE(sentThreads("mail_move"), QStringList{"t1"});
        QCOMPARE(m.model().undo()->text,
                 QStringLiteral("Silenciada. Respostas novas vão direto para o Arquivo."));
        QCOMPARE(m.model().undo()->seconds, 7);
        scripted::script("mail_undo", scripted::answer(inbox(1).dump()));
        scripted::script("mail_mute", scripted::answer("[]"));
        m.model().undo()->run();
        QTRY_COMPARE(undoneActions(), QStringList{"act1"});
        QTRY_COMPARE(callsOf("mail_mute").size(), size_t(2));
        QCOMPARE(lastArgs("mail_mute").value("on").toBool(), false);
    }

    void mutingAnArchivedConversationOnlyUnmutesOnUndo() {
        ManualModel m(inbox(1, 1));
        scripted::script("mail_mute", scripted::answer("[]"));
        Done done;
        m.model().mute(m.model().conversationValues().front(), done.callback());
        QTRY_VERIFY(done.called);
        QVERIFY(callsOf("mail_move").empty());
        QVERIFY(!callsOf("gmail_status").empty());
        scripted::script("mail_mute", scripted::commandFailure("not_connected"));
        const auto statusBefore = callsOf("gmail_status").size();
        m.model().undo()->run();
        QTRY_COMPARE(callsOf("mail_mute").size(), size_t(2));
        QTRY_VERIFY(callsOf("gmail_status").size() > statusBefore); // refreshed even after a failure
        QVERIFY(callsOf("mail_undo").empty());
    }

    void aFailedMuteOffersNothing() {
        ManualModel m(inbox(1));
        scripted::script("mail_mute", scripted::commandFailure("storage_failed"));
        Done done;
        m.model().mute(inInbox(m.model()).front(), done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(m.model().notice()->text,
                 QStringLiteral("Não foi possível silenciar a conversa. Tente de novo."));
        QVERIFY(!m.model().undo());
        QVERIFY(callsOf("mail_move").empty());
    }
};

int runBatchTests(int argc, char** argv) {
    BatchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BatchTest.moc"
