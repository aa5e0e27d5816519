#pragma once

#include "model/session/JsonReader.h"
#include "model/session/PreparedMail.h"
#include "model/session/SendRequests.h"

#include <QByteArrayView>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

// The task records the engine keeps and the interface shows: a task with its source, repetition,
// automatic mail (and what that mail does on a reply), runs and history; the record sent to save
// one. Plain values compared field by field. Reading is
// strict (a required key missing or null, a wrong JSON type or an unknown word fails the whole
// answer); writing leaves an absent field's key out.
namespace corvella::app {

// Where a task sits on the task list.
enum class TaskGroup { overdue, today, upcoming, someday, done };

enum class TaskState { open, done, canceled };
QString taskStateText(TaskState state);
std::optional<TaskState> taskStateFromText(QStringView text);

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

struct Repeat {
    enum class Frequency { daily, weekly, monthly, yearly };
    static constexpr Frequency allFrequencies[] = {Frequency::daily, Frequency::weekly, Frequency::monthly,
                                                   Frequency::yearly};

    Frequency frequency = Frequency::daily;
    qint64 interval = 1;
    std::vector<qint64> weekdays; // 0 = Sunday … 6 = Saturday; weekly only; empty: the due day's
    std::optional<qint64> monthDay;
    std::optional<QString> until; // day text
    std::optional<qint64> count;
    bool operator==(const Repeat&) const = default;
};
QString frequencyText(Repeat::Frequency frequency);
std::optional<Repeat::Frequency> frequencyFromText(QStringView text);

// What the engine does when someone answers a task's automatic mail.
struct OnReply {
    enum class Mode { newMessage, forward };
    enum class Condition { anyReply, attachment, pdf };

    // A new step starts as "a reply with an attachment", attachments included, left for review.
    Mode mode = Mode::newMessage;
    std::vector<QString> to;
    std::vector<QString> cc;
    QString subject;
    QString body;
    bool onlyWithAttachment = true;
    bool onlyWithPdf = false;
    bool includeAttachments = true;
    bool autoSend = false;

    Condition condition() const;
    void setCondition(Condition condition);
    // A recipient, and for a new message a body that is not blank.
    bool isComplete() const;
    bool operator==(const OnReply&) const = default;
};

// The mail a task sends by itself when due.
struct TaskAction {
    QString accountId;
    std::vector<QString> to;
    std::vector<QString> cc;
    QString subject;
    QString body;
    QString locale;
    std::optional<OnReply> onReply;
    bool operator==(const TaskAction&) const = default;

    // No account, recipients or texts, locale "pt-BR", no reply step: what editors show while a
    // task has no action.
    static const TaskAction& empty();
};

// One run of a task's automatic mail, for one occurrence. The states are the engine's words; a word
// it adds later reads like any other text.
struct TaskRun {
    QString dueDate;
    std::optional<QString> operationId;
    QString state;
    std::optional<QString> detail;
    QString createdAt;
    std::optional<QString> replyState;
    std::optional<QString> replyDetail;
    std::optional<QString> preparedId;
    std::optional<QString> forwardState;
    bool operator==(const TaskRun&) const = default;
};

// One entry of a task's history.
struct TaskEvent {
    QString at;
    QString kind;
    std::optional<QString> detail;
    bool operator==(const TaskEvent&) const = default;
};

struct MailTask {
    QString id;
    QString title;
    QString notes;
    TaskState state = TaskState::open;
    std::optional<QString> dueDate;
    std::optional<QString> dueTime;
    QString timeZone;
    std::optional<QString> remindAt;
    std::optional<QString> remindedAt;
    std::optional<TaskSource> source;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> completedAt;
    std::optional<Repeat> recurrence; // key "repeat"
    qint64 occurrences = 0;
    std::optional<TaskAction> action;
    std::optional<QString> actionAt;
    std::optional<QString> preparedId;
    std::vector<TaskRun> runs;
    std::vector<TaskEvent> events;
    bool operator==(const MailTask&) const = default;
};

// A task as "task_save" takes it.
struct TaskInput {
    QString id;
    QString title;
    QString notes;
    std::optional<QString> dueDate;
    std::optional<QString> dueTime;
    QString timeZone;
    std::optional<QString> remindAt;
    std::optional<TaskSource> source;
    std::optional<Repeat> recurrence;
    std::optional<TaskAction> action;
    std::optional<QString> actionAt;

    // The saved form of a stored task: the fields "task_save" replaces, as they are.
    static TaskInput of(const MailTask& task);
};

// Hashes over every field in declaration order; equal records hash equal.
size_t qHash(const TaskSource& v, size_t seed = 0);
size_t qHash(const Repeat& v, size_t seed = 0);
size_t qHash(const OnReply& v, size_t seed = 0);
size_t qHash(const TaskAction& v, size_t seed = 0);
size_t qHash(const TaskRun& v, size_t seed = 0);
size_t qHash(const TaskEvent& v, size_t seed = 0);
size_t qHash(const MailTask& v, size_t seed = 0);

// Reading.
TaskSource readTaskSource(const json::Value& value);
Repeat readRepeat(const json::Value& value);
OnReply readOnReply(const json::Value& value);
TaskAction readTaskAction(const json::Value& value);
TaskRun readTaskRun(const json::Value& value);
TaskEvent readTaskEvent(const json::Value& value);
MailTask readMailTask(const json::Value& value);
TaskInput readTaskInput(const json::Value& value);
// The answer of "mail_prepared_open"; a mail that is gone (null) does not decode.
Decoded<PreparedMail> decodePreparedMail(QByteArrayView reply);
// The answer of every task command: the whole list, read whole or not at all.
Decoded<std::vector<MailTask>> decodeTaskList(QByteArrayView reply);

// Writing: absent fields leave their key out; lists and texts are written even when empty.
QJsonObject toJson(const TaskSource& v);
QJsonObject toJson(const Repeat& v);
QJsonObject toJson(const OnReply& v);
QJsonObject toJson(const TaskAction& v);
QJsonObject toJson(const TaskRun& v);
QJsonObject toJson(const TaskEvent& v);
QJsonObject toJson(const MailTask& v);
QJsonObject toJson(const TaskInput& v);

} // namespace corvella::app
