#pragma once

#include "model/session/TaskRecords.h"
#include "model/tasks/TaskDates.h"

#include <QDateTime>
#include <QObject>
#include <optional>

// The fields of one task while the editor is open: filled once from what the editor was opened on,
// edited by the sections, turned into the record "task_save" takes. An assignment equal to the
// current value notifies nobody.
namespace corvella::app {

class TaskDraft : public QObject {
    Q_OBJECT
public:
    // `now` is the moment the editor opened (the custom reminder starts an hour after it).
    TaskDraft(const TaskEditorTarget& target, const QDateTime& now, QObject* parent = nullptr);

    const std::optional<MailTask>& existing() const { return existing_; }
    const QString& zone() const { return zone_; }
    const std::optional<TaskSource>& source() const { return source_; }

    const QString& title() const { return title_; }
    void setTitle(const QString& v);
    const QString& notes() const { return notes_; }
    void setNotes(const QString& v);
    const std::optional<QDateTime>& dueDate() const { return dueDate_; }
    void setDueDate(const std::optional<QDateTime>& v);
    bool hasTime() const { return hasTime_; }
    void setHasTime(bool v);
    ReminderChoice reminder() const { return reminder_; }
    void setReminder(ReminderChoice v);
    const QDateTime& customReminder() const { return customReminder_; }
    void setCustomReminder(const QDateTime& v);
    const std::optional<Repeat>& recurrence() const { return recurrence_; }
    void setRecurrence(const std::optional<Repeat>& v);
    const std::optional<TaskAction>& action() const { return action_; }
    void setAction(const std::optional<TaskAction>& v);

    struct DueParts {
        QString day;
        std::optional<QString> time;
    };
    // The due day and (with a time) the time in the draft's zone; none without a due date.
    std::optional<DueParts> dueParts() const;
    bool allows(ReminderChoice choice) const;
    bool actionIncomplete() const;
    bool canSave() const;
    // The record sent with "task_save".
    TaskInput input() const;

signals:
    void changed();

private:
    template <class T> void assign(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }

    std::optional<MailTask> existing_;
    QString zone_;
    std::optional<TaskSource> source_;
    QString title_;
    QString notes_;
    std::optional<QDateTime> dueDate_;
    bool hasTime_ = false;
    ReminderChoice reminder_ = ReminderChoice::none;
    QDateTime customReminder_;
    std::optional<Repeat> recurrence_;
    std::optional<TaskAction> action_;
    QString newId_;
};

} // namespace corvella::app
