#include "inbox/TodayCardModel.h"

#include "model/AppModel.h"
#include "model/mail/InboxState.h"
#include "model/tasks/TaskParts.h"
#include "platform/UserDefaults.h"

namespace corvella::app {

namespace {
const QString collapsedKey = QStringLiteral("todayCollapsed");
const QString hiddenKey = QStringLiteral("todayHiddenOn");
} // namespace

TodayCardModel::TodayCardModel(QObject* parent) : QObject(parent) {}

QObject* TodayCardModel::appModelObject() const {
    return model_;
}

void TodayCardModel::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model.tasks(), &TaskStore::tasksChanged, this, &TodayCardModel::rebuild);
            model_.connect(&model.tasks(), &TaskStore::nowChanged, this, &TodayCardModel::rebuild);
            model_.connect(&model, &AppModel::conversationsChanged, this, &TodayCardModel::rebuild);
            if (UserDefaults* d = model.platform().defaults)
                model_.connect(d, &UserDefaults::changed, this, [this](const QString& key) {
                    if (key == collapsedKey || key == hiddenKey)
                        Q_EMIT changed();
                });
        }))
        return;
    rebuild();
}

QObject* TodayCardModel::inboxObject() const {
    return inbox_;
}

void TodayCardModel::setInboxObject(QObject* object) {
    auto* inbox = qobject_cast<InboxState*>(object);
    if (inbox == inbox_)
        return;
    if (inbox_)
        disconnect(inbox_, nullptr, this, nullptr);
    inbox_ = inbox;
    if (inbox_)
        for (auto signal : {&InboxState::filterChanged, &InboxState::searchChanged, &InboxState::tabChanged,
                            &InboxState::categoryChanged})
            connect(inbox_, signal, this, &TodayCardModel::changed);
    Q_EMIT changed();
}

void TodayCardModel::setShortList(int n) {
    if (n == shortList_)
        return;
    shortList_ = n;
    Q_EMIT changed();
}

void TodayCardModel::setExpanded(bool expanded) {
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    Q_EMIT changed();
}

QDateTime TodayCardModel::now() const {
    return model_ ? model_->tasks().now() : QDateTime::currentDateTime();
}

bool TodayCardModel::collapsed() const {
    if (model_ && model_->platform().defaults)
        return model_->platform().defaults->flag(collapsedKey, false);
    return localCollapsed_;
}

QString TodayCardModel::hiddenOn() const {
    if (model_ && model_->platform().defaults)
        return model_->platform().defaults->value(hiddenKey).toString();
    return localHiddenOn_;
}

void TodayCardModel::rebuild() {
    items_ = model_ ? TodayItem::build(model_->conversationValues(), model_->tasks().tasks(), now())
                    : std::vector<TodayItem>{};
    Q_EMIT changed();
}

bool TodayCardModel::shown() const {
    if (items_.empty() || todayHidden(hiddenOn(), now()))
        return false;
    if (!inbox_)
        return true;
    return inbox_->filter().isView(InboxView::inbox) && inbox_->search().isEmpty() &&
           inbox_->tab() == ListTab::all && !inbox_->category();
}

QVariantList TodayCardModel::items() const {
    QVariantList out;
    for (const TodayItem& i : items_)
        out << QVariantMap{{"id", i.id},
                           {"title", i.title},
                           {"detail", i.detail},
                           {"urgent", i.urgent},
                           {"symbol", todayKindSymbol(i.kind)},
                           {"accessibleName", i.title + QStringLiteral(", ") + i.detail}};
    return out;
}

int TodayCardModel::shownRows() const {
    return todayShownRows(int(items_.size()), shortList_, expanded_, collapsed());
}

QString TodayCardModel::badge() const {
    return todayBadge(items_).text;
}

bool TodayCardModel::badgeUrgent() const {
    return todayBadge(items_).urgent;
}

QString TodayCardModel::date() const {
    return todayHeaderDate(now());
}

QString TodayCardModel::moreText() const {
    return todayMoreText(int(items_.size()), shortList_, expanded_).value_or(QString());
}

void TodayCardModel::toggleCollapsed() {
    if (model_ && model_->platform().defaults)
        model_->platform().defaults->setValue(collapsedKey, !collapsed());
    else
        localCollapsed_ = !localCollapsed_;
    Q_EMIT changed();
}

void TodayCardModel::hide() {
    if (model_ && model_->platform().defaults)
        model_->platform().defaults->setValue(hiddenKey, todayDayText(now()));
    else
        localHiddenOn_ = todayDayText(now());
    Q_EMIT changed();
}

void TodayCardModel::open(const QString& itemId) {
    for (const TodayItem& listed : items_) {
        if (listed.id != itemId)
            continue;
        // A copy: the selection below may rebuild the items.
        const TodayItem i = listed;
        if (i.conversationId) {
            if (inbox_)
                inbox_->select(*i.conversationId);
            Q_EMIT openConversation(*i.conversationId);
        } else if (i.taskId) {
            if (inbox_) {
                inbox_->setFilter(InboxFilter::of(InboxView::tasks));
                inbox_->setTaskId(*i.taskId);
            }
            Q_EMIT openTask(*i.taskId);
        }
        return;
    }
}

} // namespace corvella::app
