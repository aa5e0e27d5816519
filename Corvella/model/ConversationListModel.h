#pragma once

#include "model/Conversation.h"

#include <QAbstractListModel>
#include <vector>

// The conversations as a list model for the views. Each new list is applied by comparing
// identifiers: rows are removed, inserted, moved and changed one by one, never reset, so that a view
// keeps its selection and scroll position and only changed rows are redrawn.
namespace corvella::app {

class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        AccountIdRole,
        ThreadIdRole,
        TitleRole,
        SubjectRole,
        UnreadRole,
        StarredRole,
        LastDateRole,
        MessageCountRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void update(const std::vector<Conversation>& next);
    const std::vector<Conversation>& rows() const { return rows_; }

private:
    template <class> friend struct ListModelSink;
    std::vector<Conversation> rows_;
};

} // namespace corvella::app
