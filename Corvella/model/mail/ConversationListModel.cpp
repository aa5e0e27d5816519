/*
 * Serves a flat list of conversations to the views through row pointers and brings it from one
 * immutable list to the next by replaying recorded steps. `update` plans against the current list
 * and hands the plan to `apply`, which edits `shown_` between the begin and end calls Qt requires
 * and gathers neighbouring changed rows for `flushChanged`. During the replay `shown_` may point
 * into both lists, so both must stay alive until it ends.
 */
#include "model/mail/ConversationListModel.h"

#include <QHash>
#include <utility>

namespace corvella::app {

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(shown_.size()))
        return {};
    const Conversation& c = *shown_[size_t(index.row())];
    switch (role) {
    case IdRole:
        return c.id;
    case AccountIdRole:
        return c.accountId;
    case ThreadIdRole:
        return c.threadId;
    case Qt::DisplayRole:
    case TitleRole:
        return c.title;
    case SubjectRole:
        return c.subject;
    case UnreadRole:
        return c.unread;
    case StarredRole:
        return c.starred;
    case LastDateRole:
        return c.lastDate();
    case MessageCountRole:
        return int(c.messages.size());
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {{IdRole, "id"},           {AccountIdRole, "accountId"}, {ThreadIdRole, "threadId"},
            {TitleRole, "title"},     {SubjectRole, "subject"},     {UnreadRole, "unread"},
            {StarredRole, "starred"}, {LastDateRole, "lastDate"},   {MessageCountRole, "messageCount"}};
}

SharedConversationRows ConversationListModel::update(const std::vector<Conversation>& next) {
    return update(std::make_shared<const ConversationRows>(next));
}

SharedConversationRows ConversationListModel::update(SharedConversationRows next) {
    SharedConversationRows previous = rows_;
    apply(planConversationList(rows_, std::move(next)));
    return previous;
}

bool ConversationListModel::apply(const ConversationListPlan& plan) {
    // Compares the pointers, not the contents: the row numbers in the steps hold only for the very
    // list they were worked out from.
    if (plan.base != rows_ || !plan.next)
        return false;
    const ConversationRows& next = *plan.next;
    const auto& steps = plan.steps;
    for (size_t at = 0; at < steps.size(); ++at) {
        const ListStep& s = steps[at];
        switch (s.kind) {
        case ListStep::Kind::remove:
            flushChanged();
            beginRemoveRows({}, s.first, s.last);
            // `last` is inclusive while `erase` takes a half-open range: rows 3 to 5 need an end
            // of 6.
            shown_.erase(shown_.begin() + s.first, shown_.begin() + s.last + 1);
            endRemoveRows();
            break;
        case ListStep::Kind::move: {
            flushChanged();
            // Always up: the row below goes to `last`, above it.
            beginMoveRows({}, s.first, s.first, {}, s.last);
            // With A, B, C, D and a move from 3 to 1, erasing leaves A, B, C and inserting at 1
            // gives A, D, B, C. Taking out a row below the target does not shift it, so `last`
            // needs no correction.
            const Conversation* moved = shown_[size_t(s.first)];
            shown_.erase(shown_.begin() + s.first);
            shown_.insert(shown_.begin() + s.last, moved);
            endMoveRows();
            break;
        }
        case ListStep::Kind::insert: {
            flushChanged();
            // Rows inserted one under the other (a whole list at the start) go in as one run.
            int last = s.first;
            while (at + 1 < steps.size() && steps[at + 1].kind == ListStep::Kind::insert &&
                   steps[at + 1].first == last + 1) {
                ++at;
                ++last;
            }
            beginInsertRows({}, s.first, last);
            std::vector<const Conversation*> run;
            run.reserve(size_t(last - s.first + 1));
            // The plan settles rows from the top down, so an inserted row's number is also its
            // place in `next`.
            for (int row = s.first; row <= last; ++row)
                run.push_back(&next[size_t(row)]);
            shown_.insert(shown_.begin() + s.first, run.begin(), run.end());
            endInsertRows();
            break;
        }
        case ListStep::Kind::change:
            shown_[size_t(s.first)] = &next[size_t(s.first)];
            // Changes at 4, 5 and 6 grow into one signal for 4 to 6; a change at 8 then announces
            // that run and starts its own.
            if (changedFirst_ >= 0 && s.first == changedLast_ + 1) {
                changedLast_ = s.first;
                break;
            }
            flushChanged();
            changedFirst_ = changedLast_ = s.first;
            break;
        }
    }
    // Every row now reads from the new list: the old one may go once the plan does.
    rows_ = plan.next;
    // Kept rows without a change step still point into the old list. Their contents are equal, so
    // they are repointed without a signal.
    shown_.resize(next.size());
    for (size_t row = 0; row < next.size(); ++row)
        shown_[row] = &next[row];
    flushChanged();
    return true;
}

void ConversationListModel::flushChanged() {
    if (changedFirst_ < 0)
        return;
    // Both ends are reset before the signal goes out, so code it runs finds no pending run.
    const int first = std::exchange(changedFirst_, -1);
    const int last = std::exchange(changedLast_, -1);
    Q_EMIT dataChanged(index(first), index(last));
}

} // namespace corvella::app
