// Dropping conversations on the sidebar's rows with the model behind them: what each row moves,
// stars or tags, and the drags it refuses.

#include "components/OrganizeChoices.h"
#include "model/mail/InboxState.h"
#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;

namespace {

// Three conversations in acc1 (t1 to t3) and t9 in acc2, whose message needs its accountId set by
// hand. t3 is also listed under "archived" with its message m3 as anchor, so it is known to the
// model but is out of the inbox.
Json twoAccounts() {
    auto other = message("m9", "t9");
    other["accountId"] = "acc2";
    auto s = snapshotJson({account("acc1"), account("acc2")},
                          {message("m1", "t1"), message("m2", "t2"), message("m3", "t3"), other});
    s["archived"] = Json::array(
        {{{"accountId", "acc1"}, {"threadId", "t3"}, {"anchor", "m3"}, {"destination", "archive"}}});
    return s;
}

// Each scripted move answers with the same snapshot it started from, so the tests judge a drop by
// the calls sent and the undo text, not by where the reply says a conversation is.
std::string moveReply(const Json& snapshot) {
    return Json{{"action", "a"}, {"snapshot", snapshot}}.dump();
}

} // namespace

class DropTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before each test function. The call counts below are absolute, so calls
    // left over from an earlier test would break them.
    void init() { scripted::reset(); }

    void refusedDrags() {
        Harness h;
        startWith(h, twoAccounts());
        ConversationDropTarget target;
        target.setAppModel(h.model.get());
        target.setProperty("view", "trash");
        QVERIFY(!target.accepts(false)); // another application's drag
        QVERIFY(target.accepts(true));
        QVERIFY(!target.receive({"acc1:t1"}));                             // plain text
        QVERIFY(!target.receive({"corvella-conversations:acc1:nothing"})); // no such conversation
        // Calls go out asynchronously, as the QTRY checks in the other tests show. Without this
        // wait the log would be empty even if a refused drop had queued a move.
        QTest::qWait(20);
        QVERIFY(callsOf("mail_move").empty());
    }

    void aFolderRowTakesOnlyItsAccount() {
        Harness h;
        startWith(h, twoAccounts());
        scripted::always("mail_move", scripted::answer(moveReply(twoAccounts())));
        InboxState inbox;
        ConversationDropTarget target;
        target.setAppModel(h.model.get());
        target.setInbox(&inbox);
        target.setProperty("account", "acc1");
        target.setProperty("folderTarget", "folder:Projetos");
        target.setProperty("folderTitle", "Projetos");
        // The payload names one conversation of each account and the row belongs to acc1: t9 is
        // dropped from the batch, t1 moves, and one call goes out. The true result says the
        // payload named known conversations, not that something moved.
        QVERIFY(target.receive({"corvella-conversations:acc2:t9\nacc1:t1"}));
        QTRY_COMPARE(callsOf("mail_move").size(), size_t(1));
        QCOMPARE(lastArgs("mail_move").value("threadId").toString(), QStringLiteral("t1"));
        QCOMPARE(lastArgs("mail_move").value("target").toString(), QStringLiteral("folder:Projetos"));
        // Only another account's conversations: taken, nothing moves.
        QVERIFY(target.receive({"corvella-conversations:acc2:t9"}));
        QTest::qWait(20);
        // Still the one call from the first drop: the second added none.
        QCOMPARE(callsOf("mail_move").size(), size_t(1));
    }

    void threeOnTheTrashClearTheSelection() {
        Harness h;
        startWith(h, twoAccounts());
        scripted::always("mail_move", scripted::answer(moveReply(twoAccounts())));
        InboxState inbox;
        inbox.selectMany({"acc1:t1", "acc1:t2", "acc1:t3"});
        ConversationDropTarget target;
        target.setAppModel(h.model.get());
        target.setInbox(&inbox);
        target.setProperty("view", "trash");
        // The blank line and the trailing line feed give empty pieces, which are skipped, so this
        // still names three conversations.
        QVERIFY(target.receive({"corvella-conversations:acc1:t1\n\nacc1:t2\nacc1:t3\n"}));
        // Checked without waiting: the selection is already cleared when receive() returns, before
        // the moves are answered.
        QVERIFY(inbox.selection().isEmpty());
        QTRY_COMPARE(callsOf("mail_move").size(), size_t(3));
        // The combined text comes only after the replies, and undo() is empty until there is an
        // offer, hence the null check inside the retried condition.
        QTRY_VERIFY(h.model->undo() && h.model->undo()->text == "3 conversas movidas para a Lixeira.");
    }

    void starringAndTaggingSkipFolders() {
        Harness h;
        auto s = twoAccounts();
        startWith(h, s);
        // Starring and tagging are answered with a bare snapshot, while a move's reply wraps it
        // together with an action id.
        scripted::always("mail_star", scripted::answer(s.dump()));
        scripted::always("tag_conversation", scripted::answer(s.dump()));
        ConversationDropTarget star;
        star.setAppModel(h.model.get());
        star.setProperty("view", "starred");
        // The archived t3 comes with folder only in a folder view: here it is hidden, not in a folder,
        // so the walk sends both, one after the other.
        QVERIFY(star.receive({"corvella-conversations:acc1:t1\nacc1:t2"}));
        QTRY_COMPARE(callsOf("mail_star").size(), size_t(2));
        ConversationDropTarget tag;
        tag.setAppModel(h.model.get());
        // With a tagId and no view or folder set, the same target type tags instead of moving or
        // starring.
        tag.setProperty("tagId", "tg1");
        QVERIFY(tag.receive({"corvella-conversations:acc1:t2"}));
        QTRY_COMPARE(callsOf("tag_conversation").size(), size_t(1));
        QCOMPARE(lastArgs("tag_conversation").value("on").toBool(), true);
        // A view that takes no drops takes the drop and does nothing.
        ConversationDropTarget snoozed;
        snoozed.setAppModel(h.model.get());
        snoozed.setProperty("view", "snoozed");
        QVERIFY(snoozed.receive({"corvella-conversations:acc1:t2"}));
    }
};

// Returns what qExec returns, 0 when every test passed, so a caller can add up the results of
// several test classes.
int runDropTests(int argc, char** argv) {
    DropTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DropTest.moc"
