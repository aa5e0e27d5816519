#pragma once

#include "components/ModelBinding.h"
#include "model/session/TaskRecords.h"

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

// One task of the store, by id: what every view of a single task binds first (`appModel`, `taskId`,
// `found`). It says `changed` whenever the store's list or clock moves, so what a view derives from
// the task is read again.
namespace corvella::app {

class AppModel;

class TaskLookup : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
public:
    explicit TaskLookup(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    QString taskId() const { return taskId_; }
    void setTaskId(const QString& id);
    bool found() const { return current() != nullptr; }

signals:
    void changed();

protected:
    // The task under `taskId` as the store holds it now; none without a model or such a task.
    const MailTask* current() const;

    ModelBinding<AppModel> model_;

private:
    QString taskId_;
};

} // namespace corvella::app
