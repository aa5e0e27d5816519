/*
 * Turns the task that the base class finds into plain maps and lists for QML. Each getter looks
 * the task up again and builds its value from scratch, so a `changed` from the base is enough to
 * refresh everything. With no task, the getters answer empty values and the action does nothing.
 */
#include "components/TaskPartModel.h"

#include "model/AppModel.h"
#include "model/session/EngineDates.h"
#include "model/tasks/TaskParts.h"

namespace corvella::app {

TaskPartModel::TaskPartModel(QObject* parent) : TaskLookup(parent) {}

QVariantMap TaskPartModel::taskMap(const MailTask& t) {
    QVariantMap m{{"id", t.id},
                  {"title", t.title},
                  {"notes", t.notes},
                  {"state", taskStateText(t.state)},
                  {"hasDue", t.dueDate.has_value()},
                  {"repeats", t.recurrence.has_value()},
                  {"hasAction", t.action.has_value()},
                  {"preparedId", t.preparedId.value_or(QString())}};
    // The "source" key exists only for a task with a source, so a view has to test for it. Inside
    // it, a missing date gives an empty string, and "conversationId" joins account and thread:
    // "a1" and "t9" give "a1:t9", while a source without an account gives an empty id.
    if (t.source) {
        const SourceCardLook look = sourceCardLook(*t.source, true);
        m.insert("source", QVariantMap{{"caption", look.caption},
                                       {"title", t.source->title},
                                       {"excerpt", t.source->excerpt},
                                       {"date", t.source->at ? shortDateLabel(parseEngineDate(*t.source->at),
                                                                              QDateTime::currentDateTime())
                                                             : QString()},
                                       {"opens", look.opens},
                                       {"help", look.help},
                                       {"conversationId",
                                        t.source->accountId ? *t.source->accountId + u':' + t.source->threadId
                                                            : QString()}});
    }
    return m;
}

QVariantMap TaskPartModel::task() const {
    const MailTask* t = current();
    return t ? taskMap(*t) : QVariantMap();
}

QVariantMap TaskPartModel::check() const {
    const MailTask* t = current();
    if (!t)
        return {};
    const TaskCheckLook look = taskCheckLook(*t);
    return {{"done", look.done},
            {"symbol", look.symbol},
            {"enabled", look.enabled},
            {"help", look.help},
            {"name", look.accessibleName}};
}

QVariantList TaskPartModel::chips() const {
    const MailTask* t = current();
    QVariantList out;
    if (!t)
        return out;
    // The chips are reckoned from the store's clock, the one whose nowChanged makes views read
    // them again.
    for (const TaskChip& c : taskMetaChips(*t, model_->tasks().now()))
        out << QVariantMap{{"text", c.text}, {"symbol", c.symbol}, {"danger", c.danger}, {"help", c.help}};
    return out;
}

void TaskPartModel::complete() {
    if (const MailTask* t = current())
        model_->tasks().complete(MailTask(*t));
}

} // namespace corvella::app
