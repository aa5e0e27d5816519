/*
 * Flattens the task store's sections into one row list for the view, headers and tasks side by
 * side. A store, clock, snapshot or group signal leads to refresh(), which builds the wanted rows
 * from scratch and has applyById() bring rows_ to them, then announces the header properties. The
 * selected task and the group are read from the inbox state, so select() only writes there, and
 * the inbox's own signal comes back as headerChanged. Without a model the list is empty; without
 * an inbox there is no group and no selection.
 */
#include "tasks/TaskListModel.h"

#include "model/AppModel.h"
#include "model/accounts/AccountColors.h"
#include "model/mail/InboxState.h"
#include "model/mail/ListDiff.h"
#include "model/tasks/TaskParts.h"

#include <algorithm>

namespace corvella::app {

TaskListModel::TaskListModel(QObject* parent) : QAbstractListModel(parent) {}

int TaskListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

// A role outside the switch falls through to an empty QVariant, as does an invalid index or a row
// past the end.
QVariant TaskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
    case KindRole:
        return r.header ? QStringLiteral("header") : QStringLiteral("task");
    case IdRole:
        return r.id;
    case TextRole:
        return r.text;
    case RedRole:
        return r.red;
    case StateRole:
        return r.state;
    case SourceRole:
        return r.sourceTitle;
    case AccountRole:
        return r.accountName;
    case AccountColorRole:
        return r.accountColor;
    }
    return {};
}

QHash<int, QByteArray> TaskListModel::roleNames() const {
    return {{KindRole, "kind"},           {IdRole, "rowId"},
            {TextRole, "text"},           {RedRole, "red"},
            {StateRole, "state"},         {SourceRole, "sourceTitle"},
            {AccountRole, "accountName"}, {AccountColorRole, "accountColor"}};
}

QObject* TaskListModel::appModelObject() const {
    return model_;
}

void TaskListModel::setAppModelObject(QObject* object) {
    // The clock signal rebuilds rows because sections depend on `now`: a task can become overdue
    // with no change to the task itself. The failure signal touches no row, so it announces the
    // header alone.
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model.tasks(), &TaskStore::tasksChanged, this, &TaskListModel::refresh);
            model_.connect(&model.tasks(), &TaskStore::nowChanged, this, &TaskListModel::refresh);
            model_.connect(&model.tasks(), &TaskStore::failedChanged, this, &TaskListModel::headerChanged);
            model_.connect(&model, &AppModel::snapshotChanged, this, &TaskListModel::refresh);
        }))
        return;
    refresh();
}

QObject* TaskListModel::inboxObject() const {
    return inbox_;
}

void TaskListModel::setInboxObject(QObject* object) {
    auto* inbox = qobject_cast<InboxState*>(object);
    if (inbox == inbox_)
        return;
    // Without this the former inbox would go on refreshing the list after the switch to another.
    if (inbox_)
        disconnect(inbox_, nullptr, this, nullptr);
    inbox_ = inbox;
    if (inbox_) {
        connect(inbox_, &InboxState::taskGroupChanged, this, &TaskListModel::refresh);
        // Rows carry no selected flag, so a new selection needs no rebuild, just a new selectedId.
        connect(inbox_, &InboxState::taskIdChanged, this, &TaskListModel::headerChanged);
    }
    refresh();
}

std::optional<TaskGroup> TaskListModel::group() const {
    return inbox_ ? inbox_->taskGroup() : std::nullopt;
}

void TaskListModel::refresh() {
    std::vector<Row> next;
    if (model_) {
        const auto sections = taskSections(model_->tasks().tasks(), model_->tasks().now(), group());
        for (const TaskSection& s : sections) {
            // The prefix keeps header ids apart from task ids, since both share the one id space
            // that applyById matches on. Red is set for the overdue header alone.
            next.push_back({QStringLiteral("section:") + QString::number(int(s.group)),
                            true,
                            taskGroupHeader(s.group),
                            s.group == TaskGroup::overdue,
                            {},
                            {},
                            {},
                            {}});
            for (const MailTask* t : s.tasks) {
                Row r;
                r.id = t->id;
                r.text = t->title;
                r.state = taskStateText(t->state);
                if (t->source) {
                    r.sourceTitle = t->source->title;
                    if (t->source->accountId)
                        if (const auto account = model_->mailAccount(*t->source->accountId)) {
                            r.accountName = account->name;
                            r.accountColor = account->color;
                        }
                }
                next.push_back(std::move(r));
            }
        }
    }
    ListModelSink<TaskListModel> sink{*this};
    applyById(
        rows_, next, [](const Row& r) { return r.id; }, sink);
    // Sent even when no row changed, because the subtitle, the empty text and the empty state also
    // hang on the open count and the group.
    Q_EMIT headerChanged();
}

QString TaskListModel::subtitle() const {
    return taskListSubtitle(model_ ? model_->tasks().openCount() : 0, group());
}

bool TaskListModel::empty() const {
    return rows_.empty();
}

QString TaskListModel::emptyText() const {
    return taskListEmptyText(group());
}

bool TaskListModel::failed() const {
    return model_ && model_->tasks().failed();
}

QString TaskListModel::selectedId() const {
    return inbox_ && inbox_->taskId() ? *inbox_->taskId() : QString();
}

void TaskListModel::select(const QString& taskId) {
    if (inbox_)
        inbox_->setTaskId(taskId.isEmpty() ? std::nullopt : std::optional<QString>(taskId));
}

// Headers are skipped, so a "section:" id answers -1 like an unknown one.
int TaskListModel::rowOf(const QString& taskId) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].header && rows_[i].id == taskId)
            return int(i);
    return -1;
}

int TaskListModel::step(int delta) {
    std::vector<int> tasks;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].header)
            tasks.push_back(int(i));
    // A delta of 0 moves nothing and answers the row already selected.
    if (tasks.empty() || delta == 0)
        return tasks.empty() ? -1 : rowOf(selectedId());
    // A selected task that the present group doesn't show also gives -1, and is then treated as no
    // selection.
    const int current = rowOf(selectedId());
    int chosen;
    if (current < 0) {
        chosen = delta > 0 ? tasks.front() : tasks.back();
    } else {
        const auto at = std::find(tasks.begin(), tasks.end(), current) - tasks.begin();
        // Only the sign of delta counts. With rows header, A, header, B the task rows are {1, 3}:
        // Down from A goes from position 0 to 1, which is row 3, and a further Down is clamped
        // there.
        const auto next = std::clamp<ptrdiff_t>(at + (delta > 0 ? 1 : -1), 0, ptrdiff_t(tasks.size()) - 1);
        chosen = tasks[size_t(next)];
    }
    select(rows_[size_t(chosen)].id);
    return chosen;
}

} // namespace corvella::app
