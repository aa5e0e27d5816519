/*
 * Holds a task id and a model binding, and looks the task up again at each read, so no pointer
 * into the store outlives a call. A new id, a taken model and the store's two signals all lead to
 * `changed`.
 */
#include "components/TaskLookup.h"

#include "model/AppModel.h"

namespace corvella::app {

TaskLookup::TaskLookup(QObject* parent) : QObject(parent) {}

QObject* TaskLookup::appModelObject() const {
    return model_;
}

void TaskLookup::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model.tasks(), &TaskStore::tasksChanged, this, &TaskLookup::changed);
            model_.connect(&model.tasks(), &TaskStore::nowChanged, this, &TaskLookup::changed);
        }))
        return;
    Q_EMIT changed();
}

void TaskLookup::setTaskId(const QString& id) {
    if (id == taskId_)
        return;
    taskId_ = id;
    Q_EMIT changed();
}

const MailTask* TaskLookup::current() const {
    return model_ ? model_->tasks().task(taskId_) : nullptr;
}

} // namespace corvella::app
