#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/ConversationListPlan.h"

#include <QAbstractListModel>
#include <vector>

// The conversations as a list model for the views. Each new list is applied by comparing
// identifiers: rows are removed, inserted, moved and changed one by one, never reset, so that a view
// keeps its selection and scroll position and only changed rows are redrawn. The comparison can be
// made ahead, on the pool (`planConversationList`); the model then only carries out its steps.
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

    // Compares here and applies; returns the list shown before, for the caller to free where it likes.
    SharedConversationRows update(const std::vector<Conversation>& next);
    SharedConversationRows update(SharedConversationRows next);
    // Carries out a plan made from the list shown now; false, with nothing done, when the list has
    // changed since the plan was made.
    bool apply(const ConversationListPlan& plan);

    const std::vector<Conversation>& rows() const { return *rows_; }
    // The list shown, to plan the next one from.
    SharedConversationRows sharedRows() const { return rows_; }

private:
    void flushChanged();

    SharedConversationRows rows_ = std::make_shared<const ConversationRows>();
    // What the views read, row by row: `rows_` between two lists; while a plan is carried out, the
    // rows of the old list still there and those of the new one already in place.
    std::vector<const Conversation*> shown_;
    int changedFirst_ = -1; // a run of changed rows not yet announced
    int changedLast_ = -1;
};

} // namespace corvella::app
