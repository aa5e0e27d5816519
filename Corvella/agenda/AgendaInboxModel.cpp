/*
 * Splits the task store's pending tasks into an overdue and an undated list and hands them to QML
 * as row maps. A change in the store or its clock leads to refresh, which rebuilds both lists and
 * emits the one signal that the changing properties share. The filter never touches the lists: it
 * only decides, through blocks, which of them show and what the empty state says.
 */
#include "agenda/AgendaInboxModel.h"

#include "model/AppModel.h"
#include "model/tasks/TaskTexts.h"

namespace corvella::app {

AgendaInboxModel::AgendaInboxModel(QObject* parent) : QObject(parent) {}

QObject* AgendaInboxModel::appModelObject() const {
    return model_;
}

void AgendaInboxModel::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            // A task can become overdue by the passing of time alone, so the clock matters as much
            // as edits.
            model_.connect(&model.tasks(), &TaskStore::tasksChanged, this, &AgendaInboxModel::refresh);
            model_.connect(&model.tasks(), &TaskStore::nowChanged, this, &AgendaInboxModel::refresh);
        }))
        return;
    refresh();
}

void AgendaInboxModel::setFilter(const QString& text) {
    const auto f = agendaFilterFromText(text);
    // Unknown text and an unchanged filter both end here, without a signal.
    if (!f || *f == filter_)
        return;
    filter_ = *f;
    Q_EMIT changed();
}

QStringList AgendaInboxModel::filters() const {
    return {agendaFilterText(AgendaFilter::all), agendaFilterText(AgendaFilter::overdue),
            agendaFilterText(AgendaFilter::undated)};
}

QString AgendaInboxModel::filterHelp() const {
    return QStringLiteral("Filtrar pendências: ") + filter();
}

QString AgendaInboxModel::showing() const {
    return filter_ == AgendaFilter::all ? QString() : QStringLiteral("Exibindo: ") + filter().toLower();
}

AgendaInboxBlocks AgendaInboxModel::blocks() const {
    return agendaInboxBlocks(filter_, int(overdue_.size()), int(undated_.size()));
}

void AgendaInboxModel::refresh() {
    overdue_.clear();
    undated_.clear();
    // With no model the lists stay empty, and the signal below still makes the view drop its old
    // rows.
    if (model_) {
        // Kept so that rows words its due labels for the same instant that decided what is
        // overdue.
        now_ = model_->tasks().now();
        for (MailTask& t : agendaPendingTasks(model_->tasks().tasks(), now_))
            (t.dueDate ? overdue_ : undated_).push_back(std::move(t));
    }
    Q_EMIT changed();
}

QVariantList AgendaInboxModel::rows(const std::vector<MailTask>& tasks) const {
    QVariantList out;
    for (const MailTask& t : tasks)
        out.append(
            QVariantMap{{"taskId", t.id},
                        {"title", t.title},
                        {"due", taskDueLabel(t.dueDate, t.dueTime, t.timeZone, now_).value_or(QString())},
                        {"source", t.source ? t.source->title : QString()}});
    return out;
}

} // namespace corvella::app
