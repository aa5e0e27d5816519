/*
 * Mirrors the engine's task list and keeps a clock for the views. Two timers drive it after
 * start(): one refreshes the time, the other asks for the list again through send(), the same path
 * that commands take.
 */
#include "model/TaskStore.h"

#include "platform/Clock.h"

#include <QJsonDocument>

namespace corvella::app {

TaskStore::TaskStore(Clock* clock, QObject* parent) : QObject(parent), clock_(clock), now_(clock->now()) {
    ticker_.setInterval(20'000);
    poller_.setInterval(30'000);
    connect(&ticker_, &QTimer::timeout, this, [this] { setNow(clock_->now()); });
    connect(&poller_, &QTimer::timeout, this, [this] { send(QStringLiteral("task_list")); });
}

void TaskStore::setNow(const QDateTime& now) {
    if (now == now_)
        return;
    now_ = now;
    Q_EMIT nowChanged();
}

void TaskStore::start(const EngineClient& client) {
    client_ = client;
    send(QStringLiteral("task_list"));
    ticker_.start();
    poller_.start();
}

void TaskStore::send(const QString& command, const QJsonObject& arguments, std::function<void()> done) {
    if (!client_) {
        if (done)
            done();
        return;
    }
    client_->call(command, arguments, this, [this, done = std::move(done)](CallResult result) {
        const QJsonDocument doc = result ? QJsonDocument::fromJson(*result) : QJsonDocument();
        // A failed call leaves a null document, which is no array either. In both cases the
        // previous list stays in place and failed_ is set until an array arrives.
        failed_ = !doc.isArray();
        // Comparing first keeps an unchanged poll from signalling the views.
        if (!failed_ && doc.array() != tasks_) {
            tasks_ = doc.array();
            Q_EMIT tasksChanged();
        }
        if (done)
            done();
    });
}

} // namespace corvella::app
