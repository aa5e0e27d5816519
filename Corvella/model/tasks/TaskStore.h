#pragma once

#include "model/session/EngineClient.h"
#include "model/session/TaskRecords.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The interface's one copy of the task list, as the engine last answered it; every task command
// answers the whole list, which replaces this one. Its clock (`now`) is what the task views count
// from: a ticker moves it every 20 s, and a poller asks for the list every 30 s while a task may
// change by itself (an open task with an automatic mail, or a mail that waits for a reply). Main
// thread only.
namespace corvella::app {

class Clock;
class TimerSource;

class TaskStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(int openCount READ openCount NOTIFY tasksChanged)
public:
    // Without timers, Qt's own.
    explicit TaskStore(Clock* clock, TimerSource* timers = nullptr, QObject* parent = nullptr);
    ~TaskStore() override;

    QDateTime now() const { return now_; }
    void setNow(const QDateTime& now);
    const std::vector<MailTask>& tasks() const { return tasks_; }
    bool failed() const { return failed_; }
    int openCount() const;
    // The task with this id, or none.
    const MailTask* task(const QString& id) const;
    // The tasks made from a conversation ("account:thread"), in list order.
    std::vector<MailTask> tasksForConversation(const QString& conversationKey) const;

    // Keeps the client, asks for the list and starts the ticker and the poller.
    void start(const EngineClient& client);
    bool hasClient() const { return client_.has_value(); }

    // Sends a task command; `done` learns whether the list was replaced by its answer (false at
    // once, nothing sent, without a client). A failed call or an answer that is not a task list sets
    // `failed` and keeps the list.
    void send(const QString& command, const QJsonObject& arguments = {}, std::function<void(bool)> done = {});
    void reload();
    // Completes an open task (the next occurrence of a repeating one), reopens a done one, completes
    // a canceled one.
    void complete(const MailTask& task);
    void setState(const MailTask& task, TaskState state);
    void skip(const MailTask& task);
    void postpone(const MailTask& task, qint64 days);
    void retryRun(const MailTask& task, const QString& dueDate);
    // Closes a prepared mail as discarded (its outcome ignored), then reloads.
    void discardPrepared(const QString& preparedId);

    // The list as the engine sent it, for replacing by hand in tests and benchmarks.
    void setTasks(std::vector<MailTask> tasks);
    // Commands sent and not yet answered (a held answer counts until it arrives).
    int commandsUnderWay() const { return inFlight_; }

signals:
    void nowChanged();
    void tasksChanged();
    void failedChanged();

private:
    void setFailed(bool failed);
    void answered(bool listCommand);

    Clock* clock_;
    TimerSource* timers_;
    QDateTime now_;
    std::vector<MailTask> tasks_;
    bool failed_ = false;
    std::optional<EngineClient> client_;
    std::unique_ptr<QObject> ticker_;
    std::unique_ptr<QObject> poller_;
    // Commands under way, and whether a command other than "task_list" overlapped another: the
    // engine runs overlapping commands in parallel and their answers may arrive out of order, so
    // one more "task_list" once none is under way settles the list.
    int inFlight_ = 0;
    int changesInFlight_ = 0;
    bool settle_ = false;
};

} // namespace corvella::app
