/*
 * Gathers what the task column shows into one map and turns its buttons into requests to the
 * model. The inbox's selection sets the task id, and view() and the task commands look the task up
 * afresh through current(), doing nothing when there is none. The choice of buttons, cancel path
 * and retry path comes from the functions in TaskDetailRules.
 */
#include "tasks/TaskDetailModel.h"

#include "components/TaskPartModel.h"
#include "model/AppModel.h"
#include "model/mail/InboxState.h"
#include "model/mail/ModelRequests.h"
#include "model/session/Commands.h"
#include "model/session/EngineDates.h"
#include "model/tasks/TaskTexts.h"
#include "tasks/TaskDetailRules.h"

namespace corvella::app {

TaskDetailModel::TaskDetailModel(QObject* parent) : TaskLookup(parent) {}

QObject* TaskDetailModel::inboxObject() const {
    return inbox_;
}

void TaskDetailModel::setInboxObject(QObject* object) {
    // An object of another type casts to null and counts as no inbox.
    auto* inbox = qobject_cast<InboxState*>(object);
    if (inbox == inbox_)
        return;
    // Without this, the previous inbox would go on changing the task shown here.
    if (inbox_)
        disconnect(inbox_, nullptr, this, nullptr);
    inbox_ = inbox;
    auto follow = [this] {
        setTaskId(inbox_ && inbox_->taskId() ? *inbox_->taskId() : QString());
    };
    if (inbox_)
        connect(inbox_, &InboxState::taskIdChanged, this, follow);
    // The signal reports only later changes, so the present selection is read once by hand; a null
    // inbox clears the id.
    follow();
    Q_EMIT changed();
}

QVariantMap TaskDetailModel::view() const {
    const MailTask* t = current();
    if (!t)
        return {};
    const QDateTime now = model_->tasks().now();
    QVariantMap v = TaskPartModel::taskMap(*t);
    v.insert("stateLine", taskStateLine(*t));
    const ManualNote note = manualNote(*t);
    v.insert("manualNote", note.shown);
    v.insert("offersConfigure", note.offersConfigure);
    v.insert("showsPrepared", t->state == TaskState::open && t->preparedId.has_value());
    const DetailButtons b = detailButtons(*t);
    v.insert(
        "buttons",
        QVariantMap{{"postpone", b.postpone}, {"skip", b.skip}, {"reopen", b.reopen}, {"cancel", b.cancel}});
    // The "action" key is absent for a task without an automatic mail, so the reader of the map
    // has to allow for that.
    if (t->action) {
        QVariantMap a{{"recipients", actionRecipientsLine(*t->action)},
                      {"nextSend", nextSendLine(*t, QDateTime::currentDateTime()).value_or(QString())},
                      {"reply", t->action->onReply ? QVariant(replySummary(*t->action->onReply))
                                                   : QVariant(QStringList())}};
        QVariantList runs;
        for (const TaskRun& r : t->runs)
            runs << QVariantMap{{"dueDate", r.dueDate},
                                {"text", taskRunText(r, now)},
                                {"failed", runFailed(r)},
                                {"replyText", taskRunReplyText(r).value_or(QString())},
                                {"preparedId", r.preparedId.value_or(QString())},
                                {"created", taskLongMomentText(parseEngineDate(r.createdAt))}};
        a.insert("runs", runs);
        v.insert("action", a);
    }
    QVariantList history;
    // Walks the events backwards: the last one stored is the first one listed.
    for (auto e = t->events.rbegin(); e != t->events.rend(); ++e)
        history << QVariantMap{{"text", taskEventText(e->kind, e->detail, now)},
                               {"time", taskLongMomentText(parseEngineDate(e->at))}};
    v.insert("history", history);
    return v;
}

void TaskDetailModel::postpone(int days) {
    if (const MailTask* t = current())
        model_->tasks().postpone(MailTask(*t), days);
}

void TaskDetailModel::skip() {
    if (const MailTask* t = current())
        model_->tasks().skip(MailTask(*t));
}

void TaskDetailModel::reopen() {
    if (const MailTask* t = current())
        model_->tasks().send(command::task_set_state(), {{"id", t->id}, {"state", "open"}});
}

void TaskDetailModel::cancel() {
    const MailTask* t = current();
    if (!t)
        return;
    // cancelRoute() picks discardPrepared exactly when preparedId is set, so the dereference below
    // has a value.
    if (cancelRoute(*t) == CancelRoute::discardPrepared)
        model_->tasks().discardPrepared(*t->preparedId);
    else
        model_->tasks().send(command::task_set_state(), {{"id", t->id}, {"state", "canceled"}});
}

void TaskDetailModel::retry(const QString& dueDate) {
    const MailTask* t = current();
    if (!t)
        return;
    // The due date identifies the run: the first match is retried and the loop ends, and an
    // unknown date does nothing.
    for (const TaskRun& r : t->runs) {
        if (r.dueDate != dueDate)
            continue;
        if (runRetry(r) == RunRetry::resolveSend) {
            // The answer may arrive after the model is gone, hence the weak pointer. The callback
            // captures the model rather than this object, so the reload still happens if the
            // column has been closed meanwhile.
            QPointer<AppModel> model = model_.data();
            model_->resolveSend(SendResolution::retry, *r.operationId, [model] {
                if (model)
                    model->tasks().reload();
            });
        } else {
            model_->tasks().retryRun(MailTask(*t), r.dueDate);
        }
        return;
    }
}

void TaskDetailModel::discardPrepared() {
    if (const MailTask* t = current(); t && t->preparedId)
        model_->tasks().discardPrepared(*t->preparedId);
}

void TaskDetailModel::openPrepared(const QString& preparedId) {
    // Needs no current task: the id comes from the caller, so a mail prepared by a single run
    // opens the same way as the task's own.
    if (!model_ || preparedId.isEmpty())
        return;
    ComposeSeed seed;
    seed.preparedId = preparedId;
    model_->compose(std::move(seed));
}

} // namespace corvella::app
