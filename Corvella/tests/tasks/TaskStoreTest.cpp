// The task store against the scripted engine: what each operation sends, how answers replace the
// list, the poller's rule, and answers that arrive out of order. Time moves by hand.

#include "model/tasks/TaskStore.h"

#include "bindings/scripted/ScriptedEngine.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "tests/support/QuietHost.h"
#include "tests/support/TestClasses.h"
#include "tests/tasks/ScriptedTaskCalls.h"
#include "tests/tasks/TaskSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;

namespace task_store {

// One engine serves all the tests, while the clock, the timers and the store are built anew for
// each. The scripted replies and recorded calls are shared state outside the fixture, so tests
// reset them between steps. The usual course is startWith(), script the answers, call the store,
// settle(), then look at the recorded commands.
class TaskStoreTest : public QObject {
    Q_OBJECT

    std::shared_ptr<corvella::ffi::Engine> engine_;
    // The timers hold a pointer to the clock, and the store holds pointers to both. Declared in
    // this order, the store is destroyed first and never outlives what it points to.
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<ManualTimers> timers_;
    std::unique_ptr<TaskStore> store_;

    // The engine answers on its own threads: wait until every command but the `held` ones has its
    // answer in the store (a follow-up list sent on an answer is waited for too), then a few turns.
    void settle(int held = 0) {
        (void)QTest::qWaitFor([&] { return !store_ || store_->commandsUnderWay() == held; }, 20000);
        // The wait above also ends when its 20 seconds run out. Checking the same condition again
        // turns that into a recorded failure.
        QVERIFY(!store_ || store_->commandsUnderWay() == held);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }
    // Brings the store up with a known list, then resets the script so the start's own task_list
    // does not appear among a test's commands. Answers a test needs have to be scripted after this
    // call.
    void startWith(const std::vector<MailTask>& tasks) {
        scripted::always("task_list", scripted::answer(listText(tasks)));
        store_->start(EngineClient(engine_));
        settle();
        scripted::reset();
    }

private slots:
    void initTestCase() {
        auto started =
            corvella::ffi::Engine::start("/data", "/cache", "/downloads", std::make_shared<QuietHost>());
        QVERIFY(started.has_value());
        engine_ = *started;
    }

    // Nothing fires by itself: the timers follow the manual clock, so polls and ticks happen when
    // a test advances it. The store has no client until start() is called.
    void init() {
        scripted::reset();
        clock_ = std::make_unique<ManualClock>(QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC));
        timers_ = std::make_unique<ManualTimers>(clock_.get());
        store_ = std::make_unique<TaskStore>(clock_.get(), timers_.get());
    }
    // Waits for outstanding answers before destroying the store. The next init() can then replace
    // the clock and timers while no store points at them.
    void cleanup() {
        settle();
        store_.reset();
    }

    void withoutClientNothingIsSent() {
        QSignalSpy failed(store_.get(), &TaskStore::failedChanged);
        // Starts as true so that the later check proves two things: the callback ran, and it
        // reported false.
        bool answered = true;
        store_->send("task_list", {}, [&](bool ok) { answered = ok; });
        store_->complete(openTask("a"));
        store_->discardPrepared("p1");
        settle();
        QVERIFY(!answered);
        QVERIFY(scripted::calls().empty());
        QCOMPARE(failed.count(), 0);
    }

    void anEqualListNotifiesNobody() {
        const std::vector<MailTask> list = {openTask("a", "2025-03-07"), openTask("b")};
        startWith(list);
        QCOMPARE(store_->tasks().size(), size_t(2));
        QSignalSpy changed(store_.get(), &TaskStore::tasksChanged);
        // The same tasks arrive again as new objects. They are compared by value, so the store
        // sees no change and emits nothing.
        scripted::always("task_list", scripted::answer(listText(list)));
        store_->reload();
        settle();
        QCOMPARE(changed.count(), 0);
        // One field of the second task is enough to make the lists differ, and the whole
        // replacement is announced by a single signal.
        auto edited = list;
        edited[1].notes = "nova";
        scripted::always("task_list", scripted::answer(listText(edited)));
        store_->reload();
        settle();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store_->tasks()[1].notes, QString("nova"));
    }

    void failuresKeepTheList() {
        startWith({openTask("a")});
        QSignalSpy failed(store_.get(), &TaskStore::failedChanged);
        // Three ways for an answer to be unusable: the command fails, the JSON is an object where
        // a list is expected, or a state is written in the wrong case.
        const struct {
            const char* name;
            scripted::Reply reply;
        } bad[] = {
            {"refused", scripted::commandFailure("invalid_input")},
            {"wrong type", scripted::answer(R"({"tasks":[]})")},
            {"capital state",
             scripted::answer(
                 R"([{"id":"a","title":"x","notes":"","state":"Done","timeZone":"UTC","createdAt":"","updatedAt":"","occurrences":0,"runs":[],"events":[]}])")},
        };
        for (const auto& b : bad) {
            // Each postpone sends a task_save that meets one of these replies. The failed flag
            // must go up while the list from the start stays in place.
            scripted::script("task_save", b.reply);
            store_->postpone(openTask("a", "2025-03-07"), 1);
            settle();
            QVERIFY2(store_->failed(), b.name);
            QCOMPARE(store_->tasks().front().id, QString("a"));
        }
        // Three failures but one signal: the flag went from false to true once, and the later
        // failures left it unchanged. A good list then lowers it again.
        QCOMPARE(failed.count(), 1);
        scripted::always("task_list", scripted::answer(listText({openTask("a"), openTask("b")})));
        store_->reload();
        settle();
        QVERIFY(!store_->failed());
        QCOMPARE(store_->tasks().size(), size_t(2));
    }

    void whatEachOperationSends() {
        startWith({});
        // An empty list is a valid answer to the commands tried here, so none of them fails for
        // lack of a scripted reply.
        scripted::setFallback(scripted::answer("[]"));
        MailTask repeating = openTask("r", "2025-03-07");
        repeating.recurrence = Repeat{};
        // complete() chooses its command from the task. An open repeating task advances to its
        // next occurrence, while an open plain one is set to done. A done task is reopened, even
        // if it repeats, and a canceled one goes to done.
        const struct {
            std::function<void()> run;
            const char* command;
            QJsonObject args;
        } cases[] = {
            {[&] { store_->complete(repeating); }, "task_advance", {{"id", "r"}, {"kind", "completed"}}},
            {[&] { store_->complete(openTask("o")); }, "task_set_state", {{"id", "o"}, {"state", "done"}}},
            {[&] { store_->complete(withState(repeating, TaskState::done)); },
             "task_set_state",
             {{"id", "r"}, {"state", "open"}}},
            {[&] { store_->complete(withState(openTask("c"), TaskState::canceled)); },
             "task_set_state",
             {{"id", "c"}, {"state", "done"}}},
            {[&] { store_->skip(repeating); }, "task_advance", {{"id", "r"}, {"kind", "skipped"}}},
            {[&] { store_->retryRun(repeating, "2025-03-01"); },
             "task_retry_run",
             {{"id", "r"}, {"dueDate", "2025-03-01"}}},
        };
        // Resetting in each pass makes the first recorded command the one this row sent. The
        // fallback is set again after every reset.
        for (const auto& c : cases) {
            scripted::reset();
            scripted::setFallback(scripted::answer("[]"));
            c.run();
            settle();
            QCOMPARE(commands().front(), std::string(c.command));
            QCOMPARE(argsOf(c.command), c.args);
        }

        // Postponing by a day from 28 February moves the reminder along.
        scripted::reset();
        scripted::setFallback(scripted::answer("[]"));
        // 2025 is not a leap year, so one day after 28 February is 1 March. The reminder moves by
        // the same day and keeps its 12:00 UTC.
        MailTask february = openTask("f", "2025-02-28", "10:00");
        february.remindAt = "2025-02-28T12:00:00Z";
        store_->postpone(february, 1);
        // A task without a due day has nothing to postpone, so it sends no command and the single
        // task_save belongs to the other task.
        store_->postpone(openTask("none"), 1);
        settle();
        QCOMPARE(commands(), std::vector<std::string>{"task_save"});
        const QJsonObject task = argsOf("task_save")["task"].toObject();
        QCOMPARE(task["dueDate"].toString(), QString("2025-03-01"));
        QCOMPARE(task["remindAt"].toString(), QString("2025-03-01T12:00:00Z"));
    }

    void discardingClosesThenReloadsWhateverTheClose() {
        startWith({});
        // The close is refused, yet the list is still requested and the store does not count it as
        // a failure.
        scripted::script("mail_prepared_close", scripted::commandFailure("not_found"));
        scripted::always("task_list", scripted::answer("[]"));
        store_->discardPrepared("prep-1");
        settle();
        QCOMPARE(commands(), (std::vector<std::string>{"mail_prepared_close", "task_list"}));
        QCOMPARE(argsOf("mail_prepared_close"), (QJsonObject{{"id", "prep-1"}, {"state", "discarded"}}));
        QVERIFY(!store_->failed());

        // The close is under way until it is answered, and its list comes after the answer.
        scripted::reset();
        scripted::script("mail_prepared_close", scripted::held(scripted::answer("null")));
        scripted::always("task_list", scripted::answer("[]"));
        store_->discardPrepared("prep-2");
        // The engine records calls on its own threads, so the test waits until the close has
        // arrived and is held. Checking sooner could find no command at all.
        QVERIFY(QTest::qWaitFor([] { return scripted::heldCount("mail_prepared_close") == 1; }, 20000));
        QCOMPARE(store_->commandsUnderWay(), 1);
        QCOMPARE(commands(), std::vector<std::string>{"mail_prepared_close"});
        QVERIFY(scripted::release("mail_prepared_close"));
        settle();
        QCOMPARE(commands(), (std::vector<std::string>{"mail_prepared_close", "task_list"}));
    }

    void thePollerReloadsOnlyWhileATaskMayChange() {
        // Done, with an action but no reply step, next to an open task that has no action: neither
        // is waiting for anything the engine might change.
        MailTask done = withState(openTask("d"), TaskState::done);
        done.action = TaskAction::empty();
        startWith({done, openTask("a")});
        scripted::always("task_list", scripted::answer(listText({done, openTask("a")})));
        // Goes beyond the 30 at which the poll fires further down, so the silence comes from the
        // rule and not from the time being too short.
        clock_->advance(31);
        settle();
        QVERIFY(scripted::calls().empty()); // a done action without a reply step

        // A reply can still arrive for a done task that has a reply step, so this one addition
        // makes the store poll again.
        done.action->onReply = OnReply{};
        startWith({done});
        scripted::always("task_list", scripted::answer(listText({done})));
        clock_->advance(30);
        settle();
        QCOMPARE(commands(), std::vector<std::string>{"task_list"});
    }

    void theTickerMovesNow() {
        startWith({});
        QSignalSpy now(store_.get(), &TaskStore::nowChanged);
        // One step short of the tick at 20, which fixes the interval from both sides: nothing at
        // 19, one signal at 20.
        clock_->advance(19);
        QCOMPARE(now.count(), 0);
        clock_->advance(1);
        QCOMPARE(now.count(), 1);
        QCOMPARE(store_->now(), clock_->now());
    }

    // A poll whose answer is held past a check's answer: the check's list stands in the end.
    void aLateListDoesNotUndoACheck() {
        const MailTask open = openTask("a", "2025-03-07");
        const MailTask done = withState(open, TaskState::done);
        startWith({open});
        // The first task_list takes this held answer, which still shows the task open. Later ones
        // fall through to the standing answer with the task done.
        scripted::script("task_list", scripted::held(scripted::answer(listText({open}))));
        scripted::script("task_set_state", scripted::answer(listText({done})));
        scripted::always("task_list", scripted::answer(listText({done})));
        store_->reload();
        store_->complete(open);
        // One command, the poll, is still held, so the store is settled with exactly one under
        // way. The check's answer has already been applied.
        settle(1);
        QCOMPARE(store_->tasks().front().state, TaskState::done);
        // Lets the outdated list arrive last. Applied as it stands, it would reopen the task the
        // user just checked.
        QVERIFY(scripted::release("task_list"));
        settle();
        QCOMPARE(store_->tasks().front().state, TaskState::done);
        // The engine takes calls on its own threads, so the poll and the check may be recorded in
        // either order; what counts is one check and one list after it beside the held poll.
        auto calls = commands();
        std::sort(calls.begin(), calls.end());
        QCOMPARE(calls, (std::vector<std::string>{"task_list", "task_list", "task_set_state"}));

        // A lone poll sends nothing more.
        scripted::reset();
        // No other command overlaps this poll, so its answer is taken directly and no second list
        // is requested.
        scripted::always("task_list", scripted::answer(listText({done})));
        store_->reload();
        settle();
        QCOMPARE(commands(), std::vector<std::string>{"task_list"});
    }

    void tasksOfAConversation() {
        MailTask a = openTask("a"), b = openTask("b"), c = openTask("c");
        // The conversation key joins account and thread with a colon. Task a matches "acc:t1", b
        // has the same thread but no account, and c has no source. The open count ignores sources,
        // so it is 3.
        a.source = TaskSource{"acc", "t1", {}, "x", "", {}};
        b.source = TaskSource{std::nullopt, "t1", {}, "x", "", {}};
        store_->setTasks({a, b, c});
        QCOMPARE(store_->tasksForConversation("acc:t1").size(), size_t(1));
        QCOMPARE(store_->openCount(), 3);
    }
};

} // namespace task_store

CORVELLA_QTEST_GUILESS_MAIN(runTaskStoreTests, task_store::TaskStoreTest)
#include "TaskStoreTest.moc"
