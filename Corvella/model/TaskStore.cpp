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

void TaskStore::send(const QString& command, const QJsonObject& arguments) {
    if (!client_)
        return;
    client_->call(command, arguments, this, [this](CallResult result) {
        if (!result) {
            failed_ = true;
            return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(*result);
        if (!doc.isArray()) {
            failed_ = true;
            return;
        }
        failed_ = false;
        if (doc.array() != tasks_) {
            tasks_ = doc.array();
            Q_EMIT tasksChanged();
        }
    });
}

} // namespace corvella::app
