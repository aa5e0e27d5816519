// Folder views and move targets.

#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// These folders belong to no single account, so their remaining fields stay empty.
// ConversationFolder::custom builds the other sort, from an account, a target and a title.
const ConversationFolder archive{ConversationFolder::Kind::archive, {}, {}, {}};
const ConversationFolder trash{ConversationFolder::Kind::trash, {}, {}, {}};
const ConversationFolder found{ConversationFolder::Kind::found, {}, {}, {}};

// Writes the reply to a mail_folder command. The failed list is written even when empty, because a
// reply without that key counts as a failed read for every account.
std::string folderReply(const std::string& role, std::vector<nlohmann::json> messages,
                        std::vector<std::string> failed = {}) {
    return nlohmann::json{{"role", role}, {"messages", messages}, {"failed", failed}}.dump();
}

// Puts no mark on the message; which folder it belongs to is told only by the role of the reply
// around it.
nlohmann::json archived(const std::string& id, const std::string& thread) {
    auto m = message(id, thread, false);
    return m;
}

// Null means that the folder has no entry, which is not the same as an entry without messages. The
// pointer leads into the model's own list, so it must not be kept across a call that changes that
// list.
const std::vector<MailMessage>* entry(AppModel& model, const ConversationFolder& folder) {
    for (const auto& [key, messages] : model.folderMessages())
        if (key == folder)
            return &messages;
    return nullptr;
}

// Keeps the order of the messages, on which the test for putting messages back relies.
QStringList ids(const std::vector<MailMessage>& messages) {
    QStringList out;
    for (const auto& m : messages)
        out.append(m.id);
    return out;
}

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The model's commands are met with scripted replies, and the calls are
// recorded for the tests to inspect.
class FolderTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before each test and each data row. The scripts and recorded calls live
    // outside the test object, so without the reset one test would see those of another.
    void init() { scripted::reset(); }

    void twoReadsAtOnceSendOneCommandAndALaterReadAnother() {
        Harness h;
        startWith(h, twoConversations());
        // The reply is held back until release(), so the first read is certain to be still out
        // when the second is asked for.
        scripted::script("mail_folder",
                         scripted::held(scripted::answer(folderReply("archive", {archived("a1", "ta")}))));
        QSignalSpy loading(h.model.get(), &AppModel::folderLoadingChanged);
        Done first, second;
        h.model->loadFolder(archive, first.callback());
        h.model->loadFolder(archive, second.callback());
        QVERIFY(second.called); // dropped at once
        QVERIFY(h.model->folderLoading().contains(archive));
        // The command arrives through the event loop after loadFolder has returned, so the test
        // waits for it instead of checking once.
        QTRY_COMPARE(scripted::heldCount("mail_folder"), 1);
        QVERIFY(scripted::release("mail_folder"));
        QTRY_VERIFY(first.called);
        QCOMPARE(callsOf("mail_folder").size(), size_t(1));
        QCOMPARE(lastArgs("mail_folder"), (QJsonObject{{"role", "archive"}}));
        QVERIFY(!h.model->folderLoading().contains(archive));
        // One change when the read starts and one when it ends; the dropped call adds none.
        QCOMPARE(loading.count(), 2);
        QCOMPARE(ids(*entry(*h.model, archive)), QStringList{"a1"});
        // An entry with an empty list says that the folder was read and no account failed. A
        // folder that was never asked for has no entry at all.
        QVERIFY(h.model->folderFailed().contains(archive));
        QCOMPARE(h.model->folderFailed().value(archive), QStringList());
        // Messages read with a folder also become conversations, found under the account and the
        // thread joined by a colon.
        QVERIFY(conversationById(*h.model, "acc1:ta"));
        // Only a read still under way blocks another. Once it is done, the same folder is asked
        // for again, so the messages held are no reason to skip the command.
        scripted::script("mail_folder", scripted::answer(folderReply("archive", {})));
        Done third;
        h.model->loadFolder(archive, third.callback());
        QTRY_VERIFY(third.called);
        QCOMPARE(callsOf("mail_folder").size(), size_t(2));
    }

    void aFailedReadNamesTheAccountsAndKeepsTheMessages_data() {
        QTest::addColumn<bool>("withSnapshot");
        QTest::addColumn<QString>("reply"); // "" scripts a failure
        QTest::addColumn<QStringList>("failed");
        // When the command fails as a whole, nothing says which accounts are to blame, so all
        // three are named.
        QTest::newRow("command fails, three accounts") << true << "" << QStringList{"acc1", "acc2", "acc3"};
        // This row and the next are valid JSON without a usable failed list. They count as failed
        // reads, and their empty messages must not replace what the folder already holds.
        QTest::newRow("no failed key")
            << true << R"({"role":"trash","messages":[]})" << QStringList{"acc1", "acc2", "acc3"};
        QTest::newRow("failed of the wrong type")
            << true << R"({"role":"trash","messages":[],"failed":"acc1"})"
            << QStringList{"acc1", "acc2", "acc3"};
    }
    void aFailedReadNamesTheAccountsAndKeepsTheMessages() {
        QFETCH(bool, withSnapshot);
        QFETCH(QString, reply);
        QFETCH(QStringList, failed);
        Harness h;
        startWith(h,
                  snapshotJson({account("acc1"), account("acc2"), account("acc3")}, {message("m1", "t1")}));
        // First comes a read that works except for acc2. It gives the folder a message to keep and
        // a failed list that differs from the one expected later, so the change can be seen.
        scripted::script("mail_folder",
                         scripted::answer(folderReply("trash", {archived("x1", "tx")}, {"acc2"})));
        Done ok;
        h.model->loadFolder(trash, ok.callback());
        QTRY_VERIFY(ok.called);
        QCOMPARE(h.model->folderFailed().value(trash), QStringList{"acc2"});
        const auto before = conversationIds(*h.model);
        if (reply.isEmpty())
            scripted::script("mail_folder", scripted::commandFailure("network_failed"));
        else
            scripted::script("mail_folder", scripted::answer(reply.toStdString()));
        // Made only after the first read, so it counts what the failing one causes and nothing
        // before it.
        QSignalSpy rebuilt(h.model.get(), &AppModel::conversationsChanged);
        Done failing;
        h.model->loadFolder(trash, failing.callback());
        QTRY_VERIFY(failing.called);
        QCOMPARE(h.model->folderFailed().value(trash), failed);
        QCOMPARE(ids(*entry(*h.model, trash)), QStringList{"x1"});
        // The messages are the same as before, so the conversations are not built again. The
        // failure shows in folderFailed() alone, without a notice.
        QCOMPARE(rebuilt.count(), 0);
        QCOMPARE(conversationIds(*h.model), before);
        QVERIFY(!h.model->notice());
        QVERIFY(!h.model->folderLoading().contains(trash));
        Q_UNUSED(withSnapshot);
    }

    void aCustomFolderIsReadByItsWholeNameAndFailsForItsAccountOnly() {
        Harness h;
        startWith(h, snapshotJson({account("acc1"), account("acc2")}, {message("m1", "t1")}));
        // The name holds a slash, a space and a second colon. Only the leading folder: is taken
        // off, so the engine must get Contas/Casa: 2025 and not a part of it.
        const auto folder = ConversationFolder::custom("acc2", "folder:Contas/Casa: 2025", "Casa");
        scripted::script("mail_custom_folder", scripted::commandFailure("folder_missing"));
        Done done;
        h.model->loadFolder(folder, done.callback());
        QTRY_VERIFY(done.called);
        QCOMPARE(lastArgs("mail_custom_folder"),
                 (QJsonObject{{"accountId", "acc2"}, {"folder", "Contas/Casa: 2025"}}));
        // The folder belongs to acc2, so acc1 is not named although it is in the snapshot.
        QCOMPARE(h.model->folderFailed().value(folder), QStringList{"acc2"});
    }

    void theFoundViewIsNeverAskedOfTheEngine() {
        // The engine knows no folder of that role: asking would mark every account as failed.
        Harness h;
        startWith(h, twoConversations());
        Done done;
        h.model->loadFolder(found, done.callback());
        // Checked without waiting: the callback has to run before loadFolder returns, or a caller
        // would wait for an answer that never comes.
        QVERIFY(done.called);
        QVERIFY(callsOf("mail_folder").empty());
        QVERIFY(!h.model->folderFailed().contains(found));
        QVERIFY(!h.model->folderLoading().contains(found));
    }

    void moveTargetsAreReadAccountByAccount() {
        Harness h;
        startWith(h,
                  snapshotJson({account("acc1"), account("acc2"), account("acc3")}, {message("m1", "t1")}));
        // The start-up reads have to be over before the reset. One that was still to come would
        // take the first of the answers scripted below and shift the others by one account.
        QTRY_COMPARE(callsOf("mail_folders").size(), size_t(3)); // the start-up's read (unsupported)
        scripted::reset();
        // The three answers are used up in order, one for each account: a list, a failure and an
        // empty list.
        scripted::script("mail_folders", scripted::answer(R"([{"target":"folder:A","title":"A"}])"));
        scripted::script("mail_folders", scripted::commandFailure("network_failed"));
        scripted::script("mail_folders", scripted::answer(R"([])"));
        QSignalSpy changed(h.model.get(), &AppModel::moveTargetsChanged);
        Done done;
        // No account given means all of them, asked in the order of the snapshot.
        h.model->loadMoveTargets(std::nullopt, done.callback());
        QTRY_VERIFY(done.called);
        QStringList asked;
        for (const auto& call : callsOf("mail_folders"))
            asked.append(argsOf(call)["accountId"].toString());
        QCOMPARE(asked, (QStringList{"acc1", "acc2", "acc3"}));
        QCOMPARE(h.model->moveTargets().at("acc1"), (std::vector<FolderOption>{{"folder:A", "A"}}));
        // The failed account has no entry, while acc3 answered with no folders and has an empty
        // one. The missing entry therefore means not known, not none.
        QVERIFY(!h.model->moveTargets().contains("acc2"));
        QVERIFY(h.model->moveTargets().at("acc3").empty());
        // One change for each account that answered; the failure of acc2 brings none.
        QCOMPARE(changed.count(), 2);
        // A null reply keeps the list; a list that does not decode too; an unknown account is read.
        scripted::script("mail_folders", scripted::answer("null"));
        scripted::script("mail_folders", scripted::answer(R"([{"target":"folder:B"}])"));
        scripted::script("mail_folders", scripted::answer(R"([{"target":"folder:C","title":"C"}])"));
        // Each read is awaited before the next starts, so that every scripted answer meets the
        // call it is meant for.
        Done a, b, c;
        h.model->loadMoveTargets(QString("acc1"), a.callback());
        QTRY_VERIFY(a.called);
        h.model->loadMoveTargets(QString("acc1"), b.callback());
        QTRY_VERIFY(b.called);
        QCOMPARE(h.model->moveTargets().at("acc1"), (std::vector<FolderOption>{{"folder:A", "A"}}));
        // This account is not in the snapshot; being asked for by name is enough.
        h.model->loadMoveTargets(QString("gone"), c.callback());
        QTRY_VERIFY(c.called);
        QCOMPARE(h.model->moveTargets().at("gone"), (std::vector<FolderOption>{{"folder:C", "C"}}));
    }

    // An account connected after the start has its folders read with the snapshots that bring it,
    // once at a time, again after a pause while it has none; a start with no account asks nothing.
    void anAccountConnectedLaterHasItsFoldersRead() {
        Harness h;
        startWith(h, snapshotJson({}, {}));
        // Nothing marks a request that is not made, so the test gives one time to show up before
        // it looks.
        QTest::qWait(20);
        QVERIFY(callsOf("mail_folders").empty());
        // The first answer finds no folder yet (the server not listed yet); the second has them.
        scripted::script("mail_folders", scripted::answer("null"));
        scripted::script("mail_folders", scripted::answer(R"([{"target":"folder:A","title":"A"}])"));
        const auto connected = snapshotJson({account("acc1")}, {message("m1", "t1")});
        h.model->apply(snapshotOf(connected));
        h.model->apply(snapshotOf(connected)); // the first request still out: not asked twice
        QTRY_COMPARE(callsOf("mail_folders").size(), size_t(1));
        // The wait above ends with the first call, so a second one needs this extra time to be
        // noticed.
        QTest::qWait(20);
        QCOMPARE(callsOf("mail_folders").size(), size_t(1));
        QVERIFY(!h.model->moveTargets().contains("acc1"));
        // An answer without folders is asked again only after a pause, not on every snapshot.
        h.model->apply(snapshotOf(connected));
        QTest::qWait(20);
        QCOMPARE(callsOf("mail_folders").size(), size_t(1));
        // The pause has run out when the next snapshot arrives, so that one asks again and gets
        // the second answer.
        QTest::qWait(AppModel::foldersRetryPause);
        h.model->apply(snapshotOf(connected));
        QTRY_VERIFY(h.model->moveTargets().contains("acc1"));
        QCOMPARE(argsOf(callsOf("mail_folders").back())["accountId"].toString(), "acc1");
        // Now that the folders are known, a further snapshot sends nothing and the count stays at
        // two.
        h.model->apply(snapshotOf(connected));
        QTest::qWait(20);
        QCOMPARE(callsOf("mail_folders").size(), size_t(2));
    }

    void takingOutAndPuttingBackFollowTheirRules() {
        Harness h;
        startWith(h, twoConversations());
        const auto folder = ConversationFolder::custom("acc1", "folder:X", "X");
        QSignalSpy rebuilt(h.model.get(), &AppModel::conversationsChanged);
        // Only the account and the thread are filled in, since these two pick the messages to take
        // out.
        Conversation c;
        c.accountId = "acc1";
        c.threadId = "tb";
        // Never read: empty, no entry, still a rebuild.
        QVERIFY(h.model->removeFolderMessages(c, folder).empty());
        QVERIFY(!entry(*h.model, folder));
        QCOMPARE(rebuilt.count(), 1);
        // Nothing to put back, or no folder: no rebuild.
        h.model->restoreFolderMessages({}, folder);
        h.model->restoreFolderMessages({mailMessage("b1", "tb")}, std::nullopt);
        QCOMPARE(rebuilt.count(), 1);
        // Written straight into the model, which sends no signal. b9 shares the thread tb but
        // belongs to acc2, so it has to stay when the conversation of acc1 is taken out.
        h.model->folderMessages().emplace_back(
            folder, std::vector<MailMessage>{mailMessage("a1", "ta"), mailMessage("b1", "tb"),
                                             mailMessage("b9", "tb", "acc2"), mailMessage("b2", "tb"),
                                             mailMessage("c1", "tc")});
        const auto taken = h.model->removeFolderMessages(c, folder);
        QCOMPARE(ids(taken), (QStringList{"b1", "b2"}));
        QCOMPARE(ids(*entry(*h.model, folder)), (QStringList{"a1", "b9", "c1"}));
        h.model->restoreFolderMessages(taken, folder);
        // Messages that are put back go to the end and do not return to their old places.
        QCOMPARE(ids(*entry(*h.model, folder)), (QStringList{"a1", "b9", "c1", "b1", "b2"}));
        // Taking out and putting back added one rebuild each to the one counted before.
        QCOMPARE(rebuilt.count(), 3);
    }

    void fallingMarksReadAnOpenArchiveOrTrashAgain_data() {
        QTest::addColumn<int>("trashBefore");
        QTest::addColumn<int>("trashAfter");
        QTest::addColumn<bool>("reads");
        // Only a falling count leads to a read, also when it falls to none. A rising or equal
        // count does not.
        QTest::newRow("2 to 1") << 2 << 1 << true;
        QTest::newRow("1 to none") << 1 << 0 << true;
        QTest::newRow("1 to 2") << 1 << 2 << false;
        QTest::newRow("equal") << 1 << 1 << false;
    }
    void fallingMarksReadAnOpenArchiveOrTrashAgain() {
        QFETCH(int, trashBefore);
        QFETCH(int, trashAfter);
        QFETCH(bool, reads);
        // Builds a snapshot with the wanted number of trash marks, each on a thread of its own,
        // and exactly one archive mark. Only the trash count differs between two such snapshots.
        auto marked = [](int trashMarks) {
            auto s = twoConversations();
            for (int i = 0; i < trashMarks; ++i)
                s["archived"].push_back({{"accountId", "acc1"},
                                         {"threadId", "x" + std::to_string(i)},
                                         {"anchor", "y"},
                                         {"destination", "trash"}});
            s["archived"].push_back(
                {{"accountId", "acc1"}, {"threadId", "z"}, {"anchor", "y"}, {"destination", "archive"}});
            return s;
        };
        // The marks are counted by destination, and the counts are looked up by folder.
        QCOMPARE(AppModel::archiveMarkCounts(snapshotOf(marked(2))).value(trash), 2);
        QCOMPARE(AppModel::archiveMarkCounts(snapshotOf(marked(2))).value(archive), 1);
        Harness h;
        startWith(h, marked(trashBefore));
        scripted::always("mail_folder", scripted::answer(folderReply("trash", {})));
        Done read;
        // The folder has to be read once first, because a falling count refreshes only a folder
        // that was read before.
        h.model->loadFolder(trash, read.callback());
        QTRY_VERIFY(read.called);
        // Clears the calls recorded so far, so that the count below starts at zero. The scripts go
        // with them, which is why the answer is set again.
        scripted::reset();
        scripted::always("mail_folder", scripted::answer(folderReply("trash", {})));
        h.model->apply(snapshotOf(marked(trashAfter)));
        // A fixed wait and not a wait for a call, because in two of the rows none is expected.
        QTest::qWait(50);
        const auto calls = callsOf("mail_folder");
        QCOMPARE(calls.size(), size_t(reads ? 1 : 0));
        // The archive's count did not change and that folder was not opened, so the one call has
        // to be for the trash.
        if (reads)
            QCOMPARE(argsOf(calls[0])["role"].toString(), QString("trash")); // the archive was never read
    }
};

// qExec returns zero when all tests passed. The class is known only here, where its moc output is
// included as well, so a runner goes through this function.
int runFolderTests(int argc, char** argv) {
    FolderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FolderTest.moc"
