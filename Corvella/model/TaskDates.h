#pragma once

#include "model/Conversation.h"
#include "model/MailRecords.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

// Task days and times as texts, whole-day arithmetic on day texts, the reminder choices and the
// task editor's target, and the helpers that name a conversation (participants, title, subject).
namespace corvella::app {

// Day "yyyy-MM-dd" and time "HH:mm" of a moment in a zone.
struct DayAndTime {
    QString day;
    QString time;
};

// The moment of a day text and a time text in a zone (the local zone when the identifier names
// none); none unless the day has exactly three numbers and the time at least two. Out-of-range
// numbers carry over as calendar arithmetic does (month 13 is January of the next year).
std::optional<QDateTime> taskDate(const QString& day, const QString& time, const QString& zone);
DayAndTime taskDayAndTime(const QDateTime& moment, const QString& zone);
// Whole days from day a to day b, each read at 12:00 UTC; 0 when either does not read.
qint64 daysBetween(const QString& a, const QString& b);

// Everyone in a conversation's messages, the user last; see the rules in TaskDates.cpp.
std::vector<Participant> participants(const std::vector<const MailMessage*>& messages,
                                      const QString& selfAddress);
QString conversationTitle(const std::vector<Participant>& participants);
QString conversationSubject(const std::vector<const MailMessage*>& messages);
QString firstName(const QString& name);

enum class ReminderChoice { none, atDue, hourBefore, dayBefore, custom };
std::optional<ReminderChoice> reminderChoiceFromRaw(QStringView raw);

// The message a task was made from.
struct TaskSource {
    std::optional<QString> accountId;
    QString threadId;
    std::optional<QString> messageId;
    QString title;
    QString excerpt;
    std::optional<QString> at; // instant text
    bool operator==(const TaskSource&) const = default;
};

// The task record itself belongs to the task store; the editor target only carries it.
struct MailTask;

// What the task editor opens on.
struct TaskEditorTarget {
    QUuid id;
    std::shared_ptr<const MailTask> task; // none for a new task
    QString title;
    std::optional<TaskSource> source;
    std::optional<QDateTime> due;
    bool dueHasTime = false;
    ReminderChoice reminder = ReminderChoice::none;

    // A new task from a conversation and one of its messages (its newest when none is given).
    static TaskEditorTarget fromConversation(const Conversation& conversation,
                                             const ConversationMessage* message = nullptr);
};

} // namespace corvella::app
