#pragma once

#include "model/EngineClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// The task list as the engine keeps it. Its clock (`now`) is what the task views count from.
namespace corvella::app {

class Clock;

class TaskStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(QJsonArray tasks READ tasks NOTIFY tasksChanged)
public:
    explicit TaskStore(Clock* clock, QObject* parent = nullptr);

    QDateTime now() const { return now_; }
    void setNow(const QDateTime& now);
    QJsonArray tasks() const { return tasks_; }
    bool failed() const { return failed_; }

    // Keeps the client, loads the tasks and starts the ticker (every 20 s) and the poller (every
    // 30 s, "task_list").
    void start(const EngineClient& client);
    // Sends a task command and replaces the list with the answer; `done` runs once the answer is in,
    // whatever it was (and at once without an engine).
    void send(const QString& command, const QJsonObject& arguments = {}, std::function<void()> done = {});

signals:
    void nowChanged();
    void tasksChanged();

private:
    Clock* clock_;
    QDateTime now_;
    QJsonArray tasks_;
    bool failed_ = false;
    std::optional<EngineClient> client_;
    QTimer ticker_;
    QTimer poller_;
};

} // namespace corvella::app
