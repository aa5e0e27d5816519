#include "model/ConversationListModel.h"

#include <QHash>
#include <QSet>

namespace corvella::app {

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Conversation& c = rows_[size_t(index.row())];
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

void ConversationListModel::update(const std::vector<Conversation>& next) {
    // 1. Rows whose identifier is gone, from the bottom up, in runs.
    QSet<QString> wanted;
    wanted.reserve(qsizetype(next.size()));
    for (const auto& c : next)
        wanted.insert(c.id);
    for (int row = int(rows_.size()) - 1; row >= 0;) {
        if (wanted.contains(rows_[size_t(row)].id)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !wanted.contains(rows_[size_t(first - 1)].id))
            --first;
        beginRemoveRows({}, first, row);
        rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    // 2. Walk the new order: keep, move up, or insert each row; then compare its content.
    QHash<QString, int> position;
    position.reserve(qsizetype(rows_.size()));
    for (int i = 0; i < int(rows_.size()); ++i)
        position.insert(rows_[size_t(i)].id, i);
    for (int i = 0; i < int(next.size()); ++i) {
        const Conversation& wantedRow = next[size_t(i)];
        if (i < int(rows_.size()) && rows_[size_t(i)].id == wantedRow.id) {
            if (!(rows_[size_t(i)] == wantedRow)) {
                rows_[size_t(i)] = wantedRow;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        auto found = position.constFind(wantedRow.id);
        if (found != position.constEnd()) {
            // Further down (rows above i are already in place): move it up to i.
            int from = i + 1;
            while (rows_[size_t(from)].id != wantedRow.id)
                ++from;
            beginMoveRows({}, from, from, {}, i);
            auto moved = std::move(rows_[size_t(from)]);
            rows_.erase(rows_.begin() + from);
            rows_.insert(rows_.begin() + i, std::move(moved));
            endMoveRows();
            if (!(rows_[size_t(i)] == wantedRow)) {
                rows_[size_t(i)] = wantedRow;
                Q_EMIT dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows({}, i, i);
            rows_.insert(rows_.begin() + i, wantedRow);
            endInsertRows();
        }
    }
}

} // namespace corvella::app
