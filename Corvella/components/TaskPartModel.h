#pragma once

#include "components/TaskLookup.h"
#include "model/session/TaskRecords.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>

// One task as its shared parts show it (the check, the chips, the source card), looked up by id in
// the task store and redrawn whenever the store's list or clock moves.
namespace corvella::app {

class TaskPartModel : public corvella::app::TaskLookup {
    Q_OBJECT
    QML_NAMED_ELEMENT(TaskPart)
    Q_PROPERTY(QVariantMap task READ task NOTIFY changed)
    Q_PROPERTY(QVariantMap check READ check NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
public:
    explicit TaskPartModel(QObject* parent = nullptr);

    QVariantMap task() const;
    QVariantMap check() const;
    QVariantList chips() const;

    // The check's click: completes or reopens through the store, with the task as it is now.
    Q_INVOKABLE void complete();

    // The task's common fields for views: id, title, notes, state ("open", "done", "canceled") and
    // the source card, when it has a source.
    static QVariantMap taskMap(const MailTask& task);
};

} // namespace corvella::app
