#pragma once

#include "model/Conversation.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Filter, selection and open popovers of one main window. Two rules hold on every change: a new
// filter drops the selection, and a selection of exactly one conversation is also the conversation in
// the reading view. The operations on the selection (step, archive, trash, star, open) live with the
// inbox's own views; the window reaches them through MailOperations.
namespace corvella::app {

// The views of the inbox, in the order in which the menus and the rail list them.
enum class InboxView {
    inbox,
    yourTurn,
    theirTurn,
    starred,
    snoozed,
    tasks,
    agenda,
    subscriptions,
    archive,
    trash,
    bills,
    assistant
};
inline constexpr int inboxViewCount = 12;
QString inboxViewName(InboxView view);
std::optional<InboxView> inboxViewFromName(QStringView name);

struct InboxFilter {
    enum class Kind { view, account, tag, folder };
    Kind kind = Kind::view;
    InboxView view = InboxView::inbox;
    QString id; // account or tag identifier
    ConversationFolder folder;

    static InboxFilter of(InboxView v) { return {Kind::view, v, {}, {}}; }
    static InboxFilter account(QString id) { return {Kind::account, InboxView::inbox, std::move(id), {}}; }
    static InboxFilter tag(QString id) { return {Kind::tag, InboxView::inbox, std::move(id), {}}; }
    static InboxFilter inFolder(ConversationFolder f) {
        return {Kind::folder, InboxView::inbox, {}, std::move(f)};
    }
    bool isView(InboxView v) const { return kind == Kind::view && view == v; }
    bool operator==(const InboxFilter& o) const {
        return kind == o.kind && (kind != Kind::view || view == o.view) &&
               ((kind != Kind::account && kind != Kind::tag) || id == o.id) &&
               (kind != Kind::folder || folder == o.folder);
    }
};

enum class TaskGroup { overdue, today, upcoming, someday, done };

class InboxState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString filterView READ filterViewName NOTIFY filterChanged)
    Q_PROPERTY(QString selectedId READ selectedIdValue NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selection READ selectionList NOTIFY selectionChanged)
    Q_PROPERTY(bool tagsOpen READ tagsOpen WRITE setTagsOpen NOTIFY popoversChanged)
    Q_PROPERTY(bool moveOpen READ moveOpen WRITE setMoveOpen NOTIFY popoversChanged)
    Q_PROPERTY(bool snoozeOpen READ snoozeOpen WRITE setSnoozeOpen NOTIFY popoversChanged)

public:
    explicit InboxState(QObject* parent = nullptr);

    const InboxFilter& filter() const { return filter_; }
    void setFilter(InboxFilter filter);
    // The view's name for a view filter, empty for the others.
    QString filterViewName() const;

    const std::optional<QString>& selectedId() const { return selectedId_; }
    void setSelectedId(std::optional<QString> id);
    const QSet<QString>& selection() const { return selection_; }
    void setSelection(QSet<QString> selection);
    Q_INVOKABLE void select(const QString& id) { setSelection({id}); }
    Q_INVOKABLE void selectMany(const QStringList& ids) {
        setSelection(QSet<QString>(ids.begin(), ids.end()));
    }
    QString selectedIdValue() const { return selectedId_.value_or(QString()); }
    QStringList selectionList() const;

    bool tagsOpen() const { return tagsOpen_; }
    bool moveOpen() const { return moveOpen_; }
    bool snoozeOpen() const { return snoozeOpen_; }
    void setTagsOpen(bool open) { setFlag(tagsOpen_, open); }
    void setMoveOpen(bool open) { setFlag(moveOpen_, open); }
    void setSnoozeOpen(bool open) { setFlag(snoozeOpen_, open); }

    std::optional<TaskGroup> taskGroup;
    std::optional<QString> taskId;
    std::optional<QString> subscriptionId;
    std::optional<QString> focusMessage;

    // The conversation of the list whose id is the selected id.
    const Conversation* selectedConversation(const std::vector<Conversation>& list) const;
    // Two or more selected: those of the list, in list order; otherwise none.
    std::optional<std::vector<const Conversation*>>
    selectedConversations(const std::vector<Conversation>& list) const;

signals:
    void filterChanged();
    void selectionChanged();
    void selectedIdChanged();
    void popoversChanged();

private:
    void setFlag(bool& flag, bool value);
    InboxFilter filter_;
    std::optional<QString> selectedId_;
    QSet<QString> selection_;
    bool tagsOpen_ = false;
    bool moveOpen_ = false;
    bool snoozeOpen_ = false;
};

} // namespace corvella::app
