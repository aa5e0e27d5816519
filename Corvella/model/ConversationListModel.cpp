/*
 * Answers Qt views from one vector of conversations, rows_, and replaces its contents through
 * applyById, keyed by the conversation's id.
 */
#include "model/ConversationListModel.h"

#include "model/ListDiff.h"

#include <QHash>
#include <QSet>

namespace corvella::app {

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is itself a row and has no children.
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
    // These names replace Qt's default ones, so QML reads "title"; there is no "display", although
    // data() answers that role.
    return {{IdRole, "id"},           {AccountIdRole, "accountId"}, {ThreadIdRole, "threadId"},
            {TitleRole, "title"},     {SubjectRole, "subject"},     {UnreadRole, "unread"},
            {StarredRole, "starred"}, {LastDateRole, "lastDate"},   {MessageCountRole, "messageCount"}};
}

void ConversationListModel::update(const std::vector<Conversation>& next) {
    // The explicit return type keeps the key a reference; without it the lambda would return a
    // QString copy at each comparison.
    applyById(*this, rows_, next, [](const Conversation& c) -> const QString& { return c.id; });
}

} // namespace corvella::app
