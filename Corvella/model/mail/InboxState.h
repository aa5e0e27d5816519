#pragma once

#include "model/mail/BillGroup.h"
#include "model/mail/Conversation.h"
#include "model/mail/InboxFilter.h"
#include "model/mail/InboxOperations.h"
#include "model/session/TaskRecords.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

// What one main window looks at: the filter, the group of the task and bill areas, the list's tab,
// category, search and waiting order, the open conversation and the selection, and which popovers
// of the open conversation are shown. Every assignment runs its field's rule (also when the value is
// unchanged) and notifies only on change, so every reader on the main thread sees a consistent
// state: a new filter drops the selection, a new area also the search, tab and category, and one
// selected row is the open conversation. Main thread only.
namespace corvella::app {

class UserDefaults;

// The folded search texts of one list of conversations, each built the first time a query needs it
// and kept until `clear`, which the owner calls whenever the model's conversations are rebuilt; the
// answers are those of `searchText`.
class SearchTexts {
public:
    const QString& of(const Conversation& c);
    void clear() { texts_.clear(); }

private:
    QHash<QString, QString> texts_;
};

class InboxState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString filterView READ filterViewName NOTIFY filterChanged)
    Q_PROPERTY(QString area READ areaName WRITE setAreaName NOTIFY filterChanged)
    Q_PROPERTY(QString selectedId READ selectedIdValue NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selection READ selectionList WRITE selectMany NOTIFY selectionChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString tab READ tabName WRITE setTabName NOTIFY tabChanged)
    Q_PROPERTY(QString category READ categoryName WRITE setCategoryName NOTIFY categoryChanged)
    Q_PROPERTY(bool waitingOldestFirst READ waitingOldestFirst WRITE setWaitingOldestFirst NOTIFY
                   waitingOldestFirstChanged)
    Q_PROPERTY(QString billGroup READ billGroupValue WRITE setBillGroupName NOTIFY billGroupChanged)
    Q_PROPERTY(bool tagsOpen READ tagsOpen WRITE setTagsOpen NOTIFY popoversChanged)
    Q_PROPERTY(bool moveOpen READ moveOpen WRITE setMoveOpen NOTIFY popoversChanged)
    Q_PROPERTY(bool snoozeOpen READ snoozeOpen WRITE setSnoozeOpen NOTIFY popoversChanged)

public:
    explicit InboxState(QObject* parent = nullptr);
    // Reads "waiting.oldestFirst" from `defaults` and writes it back there on every assignment.
    explicit InboxState(UserDefaults* defaults, QObject* parent = nullptr);

    // ---- filter and area ----
    const InboxFilter& filter() const { return filter_; }
    void setFilter(InboxFilter filter);
    // The view's name for a view filter, empty for the others.
    QString filterViewName() const;
    WorkspaceArea area() const { return areaOf(filter_); }
    void setArea(WorkspaceArea area);
    QString areaName() const { return workspaceAreaName(area()); }
    void setAreaName(const QString& name);

    // ---- groups ----
    const std::optional<TaskGroup>& taskGroup() const { return taskGroup_; }
    void setTaskGroup(std::optional<TaskGroup> group);
    const std::optional<BillGroup>& billGroup() const { return billGroup_; }
    void setBillGroup(std::optional<BillGroup> group);
    QString billGroupValue() const { return billGroup_ ? billGroupName(*billGroup_) : QString(); }
    void setBillGroupName(const QString& name) { setBillGroup(billGroupFromName(name)); }

    // ---- the list ----
    ListTab tab() const { return tab_; }
    void setTab(ListTab tab);
    QString tabName() const { return listTabName(tab_); }
    void setTabName(const QString& name);
    const std::optional<MailCategory>& category() const { return category_; }
    void setCategory(std::optional<MailCategory> category);
    QString categoryName() const { return category_ ? mailCategoryName(*category_) : QString(); }
    void setCategoryName(const QString& name) { setCategory(mailCategoryFromRaw(name)); }
    bool waitingOldestFirst() const { return waitingOldestFirst_; }
    void setWaitingOldestFirst(bool value);
    const QString& search() const { return search_; }
    void setSearch(const QString& text);

    // ---- open conversation and selection ----
    const std::optional<QString>& selectedId() const { return selectedId_; }
    void setSelectedId(std::optional<QString> id);
    const QSet<QString>& selection() const { return selection_; }
    void setSelection(QSet<QString> selection);
    // A selection being built row by row (Ctrl+click): like `setSelection`, except that one row
    // stays only selected and opens nothing, so a conversation picked on the way to a
    // multi-selection is not read.
    void gatherSelection(QSet<QString> selection);
    const std::optional<QString>& kept() const { return kept_; }
    Q_INVOKABLE void select(const QString& id) { setSelection({id}); }
    Q_INVOKABLE void selectMany(const QStringList& ids) {
        setSelection(QSet<QString>(ids.begin(), ids.end()));
    }
    QString selectedIdValue() const { return selectedId_.value_or(QString()); }
    QStringList selectionList() const;

    // ---- what the other columns keep ----
    const std::optional<QString>& taskId() const { return taskId_; }
    void setTaskId(std::optional<QString> id);
    const std::optional<QString>& subscriptionId() const { return subscriptionId_; }
    void setSubscriptionId(std::optional<QString> id);
    const std::optional<QString>& focusMessage() const { return focusMessage_; }
    void setFocusMessage(std::optional<QString> id);

    bool tagsOpen() const { return tagsOpen_; }
    bool moveOpen() const { return moveOpen_; }
    bool snoozeOpen() const { return snoozeOpen_; }
    void setTagsOpen(bool open) { setFlag(tagsOpen_, open); }
    void setMoveOpen(bool open) { setFlag(moveOpen_, open); }
    void setSnoozeOpen(bool open) { setFlag(snoozeOpen_, open); }

    // The conversation of the list whose id is the selected id.
    const Conversation* selectedConversation(const std::vector<Conversation>& list) const;
    // Two or more selected: those of the list, in list order; otherwise none.
    std::optional<std::vector<const Conversation*>>
    selectedConversations(const std::vector<Conversation>& list) const;

    // ---- the visible list ----
    // The conversations the list shows, in the model's order (waiting order in "Vez deles"). `now`
    // decides the bill groups and the turn views.
    // `texts`, when given, keeps the folded search texts between evaluations.
    std::vector<const Conversation*> visibleConversations(const std::vector<Conversation>& all,
                                                          const QDateTime& now,
                                                          SearchTexts* texts = nullptr) const;
    // Whether one conversation is visible; `query` is already trimmed and folded (`searchQuery`).
    bool includes(const Conversation& c, const QDateTime& now, const QString& query,
                  SearchTexts* texts = nullptr) const;

    // ---- actions on the open conversation or the selection ----
    // Each changes the selection at once and leaves the mail itself to the model's operations; the
    // conversation that leaves the list hands the selection to the row below it.
    void moveSelection(int by, InboxOperations& model);
    void archiveSelection(InboxOperations& model);
    void trashSelection(InboxOperations& model);
    void markSelectionRead(InboxOperations& model);
    void starSelection(InboxOperations& model);
    void snoozeSelection(const QDateTime& until, InboxOperations& model);
    void snooze(const Conversation& c, const QDateTime& until, InboxOperations& model);
    void move(const Conversation& c, const MoveTarget& target, InboxOperations& model);
    // Opens a conversation, or, for the conversation of a new mail just sent that the next snapshot
    // brings, waits for it: `waitingOpen` names it until it is loaded and opened, or until another
    // conversation is chosen.
    void open(const QString& id, InboxOperations& model);
    const std::optional<QString>& waitingOpen() const { return waitingOpen_; }
    void reveal(const QString& accountId, const QString& threadId, std::optional<QString> focus, bool asFound,
                InboxOperations& model);

signals:
    void filterChanged();
    void selectionChanged();
    void selectedIdChanged();
    void keptChanged();
    void popoversChanged();
    void taskGroupChanged();
    void billGroupChanged();
    void tabChanged();
    void categoryChanged();
    void searchChanged();
    void waitingOldestFirstChanged();
    void taskIdChanged();
    void subscriptionIdChanged();
    void focusMessageChanged();

private:
    void setFlag(bool& flag, bool value);
    UserDefaults* defaults_ = nullptr;
    InboxFilter filter_;
    std::optional<TaskGroup> taskGroup_;
    std::optional<BillGroup> billGroup_;
    ListTab tab_ = ListTab::all;
    std::optional<MailCategory> category_;
    bool waitingOldestFirst_ = true;
    bool tagsOpen_ = false;
    bool moveOpen_ = false;
    bool snoozeOpen_ = false;
    std::optional<QString> taskId_;
    std::optional<QString> subscriptionId_;
    std::optional<QString> focusMessage_;
    QString search_;
    std::optional<QString> selectedId_;
    std::optional<QString> waitingOpen_;
    QSet<QString> selection_;
    std::optional<QString> kept_;
};

// The conversation that takes the place of the one at `index` when it leaves `list`: the one below,
// the one above when it was the last, none when it was alone.
const Conversation* neighbourOf(const std::vector<const Conversation*>& list, size_t index);

} // namespace corvella::app
