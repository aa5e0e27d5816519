#pragma once

#include "components/TaskLookup.h"
#include "model/session/TaskRecords.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqml.h>

// The task detail column for one task id: what it shows (state line, notes, note on manual
// execution, the automatic mail and its runs, the history, the buttons) and what its buttons send.
namespace corvella::app {

class InboxState;

class TaskDetailModel : public corvella::app::TaskLookup {
    Q_OBJECT
    QML_ELEMENT
    // The window's inbox state: when set, the task shown is its selected task.
    Q_PROPERTY(QObject* inbox READ inboxObject WRITE setInboxObject NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
public:
    explicit TaskDetailModel(QObject* parent = nullptr);

    QObject* inboxObject() const;
    void setInboxObject(QObject* inbox);
    QVariantMap view() const;

    Q_INVOKABLE void postpone(int days);
    Q_INVOKABLE void skip();
    Q_INVOKABLE void reopen();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void retry(const QString& dueDate);
    Q_INVOKABLE void discardPrepared();
    // Asks the application to open the prepared mail for review (a new-mail composer).
    Q_INVOKABLE void openPrepared(const QString& preparedId);

private:
    QPointer<InboxState> inbox_;
};

} // namespace corvella::app
