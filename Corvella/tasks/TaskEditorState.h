#pragma once

#include "components/ModelBinding.h"
#include "tasks/TaskDraft.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <memory>

// The task editor sheet: the draft it edits (made when a target is given), everything its sections
// show as one map, the edits they make, and the save through the task store.
namespace corvella::app {

class AppModel;

class TaskEditorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    // The window's editor request ({id, target}); a new one makes a new draft.
    Q_PROPERTY(QVariant request READ request WRITE setRequest NOTIFY changed)
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QVariantList contacts READ contacts NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
public:
    explicit TaskEditorState(QObject* parent = nullptr);
    ~TaskEditorState() override;

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    QVariant request() const { return request_; }
    void setRequest(const QVariant& request);
    // Opens on a target directly (tests, and the request's target).
    void openOn(const TaskEditorTarget& target);
    bool isOpen() const { return draft_ != nullptr; }
    bool saving() const { return saving_; }
    bool failed() const { return failed_; }
    QVariantList contacts() const { return contacts_; }
    QVariantMap view() const;
    TaskDraft* draft() const { return draft_.get(); }

    Q_INVOKABLE void setTitle(const QString& text);
    Q_INVOKABLE void setNotes(const QString& text);
    Q_INVOKABLE void setHasDue(bool on);
    Q_INVOKABLE void setHasTime(bool on);
    Q_INVOKABLE void setDue(const QDateTime& moment);
    Q_INVOKABLE void setReminder(int index);
    Q_INVOKABLE void setCustomReminder(const QDateTime& moment);
    Q_INVOKABLE void setFrequency(int index);
    Q_INVOKABLE void setInterval(int interval);
    Q_INVOKABLE void toggleWeekday(int weekday);
    Q_INVOKABLE void setEnd(int index);
    Q_INVOKABLE void setUntil(const QDateTime& day);
    Q_INVOKABLE void setCount(int count);
    Q_INVOKABLE void setAutomatic(bool on);
    Q_INVOKABLE void setActionField(const QString& field, const QVariant& value);
    Q_INVOKABLE void setReplyMode(int index);
    Q_INVOKABLE void setReplyField(const QString& field, const QVariant& value);
    // Appends a variable token to the action's body ("action") or the reply's ("reply").
    Q_INVOKABLE void appendToken(const QString& target, const QString& token);
    Q_INVOKABLE void save();
    // Closes at once; a save under way still reaches the store.
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void closed();

private:
    const std::vector<MailAccount>* accounts() const;
    void finish();

    ModelBinding<AppModel> model_;
    QVariant request_;
    std::unique_ptr<TaskDraft> draft_;
    bool saving_ = false;
    bool failed_ = false;
    QVariantList contacts_;
    int opening_ = 0; // which opening a save's answer belongs to
};

} // namespace corvella::app
