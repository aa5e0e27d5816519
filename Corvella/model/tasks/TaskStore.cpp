/*
 * Holds the task list and swaps it for each answer the engine gives, emitting a signal only when a
 * value really changes. Commands go out through send(), apart from the close of a prepared mail,
 * which keeps the same counters itself. Both paths end in answered(), which asks for the list once
 * more when commands may have overlapped. Nothing can be sent before start() has stored a client.
 */
#include "model/tasks/TaskStore.h"

#include "model/session/Commands.h"
#include "model/tasks/TaskDates.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

#include <QPointer>

namespace corvella::app {

namespace {
const QString listCommand = command::task_list();
} // namespace

// The clock is read during construction, so it must not be null; only the timers may be.
TaskStore::TaskStore(Clock* clock, TimerSource* timers, QObject* parent)
    : QObject(parent), clock_(clock), timers_(timers ? timers : &SystemTimers::shared()), now_(clock->now()) {
}

TaskStore::~TaskStore() = default;

void TaskStore::setNow(const QDateTime& now) {
    if (now == now_)
        return;
    now_ = now;
    Q_EMIT nowChanged();
}

void TaskStore::setTasks(std::vector<MailTask> tasks) {
    if (tasks == tasks_)
        return;
    tasks_ = std::move(tasks);
    Q_EMIT tasksChanged();
}

void TaskStore::setFailed(bool failed) {
    if (failed == failed_)
        return;
    failed_ = failed;
    Q_EMIT failedChanged();
}

int TaskStore::openCount() const {
    int n = 0;
    for (const MailTask& t : tasks_)
        n += t.state == TaskState::open;
    return n;
}

// The pointer leads into tasks_, so it is good only until the next setTasks() replaces the list.
// Don't keep it across a command's answer.
const MailTask* TaskStore::task(const QString& id) const {
    for (const MailTask& t : tasks_)
        if (t.id == id)
            return &t;
    return nullptr;
}

std::vector<MailTask> TaskStore::tasksForConversation(const QString& key) const {
    std::vector<MailTask> out;
    for (const MailTask& t : tasks_)
        if (t.source && t.source->accountId && *t.source->accountId + u':' + t.source->threadId == key)
            out.push_back(t);
    return out;
}

void TaskStore::start(const EngineClient& client) {
    client_ = client;
    reload();
    // The handle is stored in ticker_, so a second start() replaces the earlier ticker instead of
    // adding one.
    ticker_ = timers_->start(20'000, true, [this] { setNow(clock_->now()); });
    poller_ = timers_->start(30'000, true, [this] {
        // One task that qualifies is enough, since a reload brings the whole list. A done task
        // still counts while its action has onReply.
        for (const MailTask& t : tasks_)
            if (t.action && (t.state == TaskState::open || t.action->onReply)) {
                reload();
                return;
            }
    });
}

void TaskStore::send(const QString& command, const QJsonObject& arguments, std::function<void(bool)> done) {
    if (!client_) {
        if (done)
            done(false);
        return;
    }
    const bool isList = command == listCommand;
    // Lists that overlap only each other need no settling. A change that overlaps anything does,
    // and so does a list asked while a change is under way: with one list in flight, a save makes
    // inFlight_ 1 and isList false, so settle_ is set.
    if (inFlight_ > 0 && (!isList || changesInFlight_ > 0))
        settle_ = true;
    ++inFlight_;
    changesInFlight_ += !isList;
    using Answer = Decoded<std::vector<MailTask>>;
    client_->call<std::optional<Answer>>(
        command, arguments, this,
        [](const CallResult& r) -> std::optional<Answer> {
            if (!r)
                return std::nullopt;
            return decodeTaskList(*r);
        },
        [this, isList, done = std::move(done)](std::optional<Answer> answer) {
            // The outer optional is empty when the call failed, the inner value is false when the
            // answer did not decode.
            const bool ok = answer && *answer;
            if (ok) {
                setTasks(std::move(**answer));
                setFailed(false);
            } else {
                setFailed(true);
            }
            // Runs before done, so the settling list may already be under way when the caller
            // hears back.
            answered(isList);
            if (done)
                done(ok);
        });
}

// isList must match what was counted at sending, or changesInFlight_ drifts. settle_ is cleared
// before sending because send() starts from zero here and would not set it again.
void TaskStore::answered(bool isList) {
    --inFlight_;
    changesInFlight_ -= !isList;
    if (inFlight_ == 0 && settle_) {
        settle_ = false;
        send(listCommand);
    }
}

void TaskStore::reload() {
    send(listCommand);
}

void TaskStore::complete(const MailTask& task) {
    switch (task.state) {
    case TaskState::open:
        if (task.recurrence)
            send(command::task_advance(), {{"id", task.id}, {"kind", "completed"}});
        else
            setState(task, TaskState::done);
        break;
    case TaskState::done:
        setState(task, TaskState::open);
        break;
    case TaskState::canceled:
        setState(task, TaskState::done);
        break;
    }
}

void TaskStore::setState(const MailTask& task, TaskState state) {
    send(command::task_set_state(), {{"id", task.id}, {"state", taskStateText(state)}});
}

void TaskStore::skip(const MailTask& task) {
    send(command::task_advance(), {{"id", task.id}, {"kind", "skipped"}});
}

// Sends nothing when postponed() gives no moved task.
void TaskStore::postpone(const MailTask& task, qint64 days) {
    const auto moved = postponed(task, days);
    if (!moved)
        return;
    send(command::task_save(), {{"task", toJson(TaskInput::of(*moved))}});
}

void TaskStore::retryRun(const MailTask& task, const QString& dueDate) {
    send(command::task_retry_run(), {{"id", task.id}, {"dueDate", dueDate}});
}

void TaskStore::discardPrepared(const QString& preparedId) {
    if (!client_)
        return;
    // Under way as a change, like every command the store sends: a list asked meanwhile may not
    // hold it yet, and whoever waits for the store to settle waits for the close and its list too.
    ++inFlight_;
    ++changesInFlight_;
    client_->call(command::mail_prepared_close(), {{"id", preparedId}, {"state", "discarded"}}, this,
                  [this](CallResult) {
                      // Whatever the close answered, a list says what it did: the one the store
                      // sends once nothing else is under way.
                      settle_ = true;
                      answered(false);
                  });
}

} // namespace corvella::app
