/*
 * Keeps the fields of the conversation list in step with each other and works out which
 * conversations it shows. The setters store a value before they signal it, so a listener reads the
 * new one. `setFilter` sits on top and calls the setters of selection, search, tab, category and
 * groups, while `setSelection` and `setSelectedId` call each other until the open conversation and
 * a selection of one agree. The reading side changes nothing here: `visibleConversations` folds
 * the search once, asks `includes` about each conversation and sorts only for the theirTurn view.
 */
#include "model/mail/InboxState.h"

#include "platform/UserDefaults.h"

#include <algorithm>

namespace corvella::app {

namespace {
// Read by the constructor and written by `setWaitingOldestFirst`; under another key a choice
// stored earlier would no longer be found, and the order would read as true.
const QString waitingKey = QStringLiteral("waiting.oldestFirst");
} // namespace

InboxState::InboxState(QObject* parent) : QObject(parent) {}

// A null `defaults` is allowed: the field then keeps its initial true and nothing is written
// later.
InboxState::InboxState(UserDefaults* defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    // Anything but a stored flag reads as the oldest waits first.
    if (defaults_)
        waitingOldestFirst_ = defaults_->flag(waitingKey, true);
}

// ---- filter and area ----

void InboxState::setFilter(InboxFilter filter) {
    // A copy, because `filter_` is overwritten below while the area comparison still needs the
    // former value.
    const InboxFilter old = filter_;
    const bool changed = !(filter == old);
    filter_ = std::move(filter);
    if (changed) {
        Q_EMIT filterChanged();
        setSelection({});
        setSelectedId(std::nullopt);
    }
    // Runs after the filter is stored. Going from the inbox view to starred stays in the mail area
    // and keeps search, tab and category; going from inbox to bills changes the area and resets
    // all three.
    if (areaOf(filter_) != areaOf(old)) {
        setSearch(QString());
        if (tab_ != ListTab::all)
            setTab(ListTab::all);
        if (category_)
            setCategory(std::nullopt);
    }
    // Choosing the task or bill view again drops the chosen group.
    if (filter_.isView(InboxView::tasks))
        setTaskGroup(std::nullopt);
    if (filter_.isView(InboxView::bills))
        setBillGroup(std::nullopt);
}

QString InboxState::filterViewName() const {
    return filter_.kind == InboxFilter::Kind::view ? inboxViewName(filter_.view) : QString();
}

void InboxState::setArea(WorkspaceArea area) {
    // Account, tag and folder filters count as mail in `areaOf`, so choosing mail while a tag is
    // shown takes this branch and goes back to the inbox.
    if (area == this->area()) {
        // The mail area chosen again returns any mail filter to the inbox; the others keep their group.
        if (area == WorkspaceArea::mail && !filter_.isView(InboxView::inbox))
            setFilter(InboxFilter::of(InboxView::inbox));
        return;
    }
    setFilter(InboxFilter::of(ownView(area)));
}

// An unknown name, the empty one included, changes nothing.
void InboxState::setAreaName(const QString& name) {
    if (const auto area = workspaceAreaFromName(name))
        setArea(*area);
}

// ---- groups ----

void InboxState::setTaskGroup(std::optional<TaskGroup> group) {
    if (group == taskGroup_)
        return;
    taskGroup_ = group;
    Q_EMIT taskGroupChanged();
    // The open task is dropped only when the group really changes; the early return above keeps it
    // when the same group is set again.
    setTaskId(std::nullopt);
}

void InboxState::setBillGroup(std::optional<BillGroup> group) {
    if (group == billGroup_)
        return;
    billGroup_ = group;
    Q_EMIT billGroupChanged();
    // Bill rows are conversations, so the selection made under the former group goes with it.
    setSelection({});
    setSelectedId(std::nullopt);
}

// ---- the list ----

void InboxState::setTab(ListTab tab) {
    if (tab == tab_)
        return;
    tab_ = tab;
    Q_EMIT tabChanged();
}

void InboxState::setTabName(const QString& name) {
    if (const auto tab = listTabFromName(name))
        setTab(*tab);
}

void InboxState::setCategory(std::optional<MailCategory> category) {
    if (category == category_)
        return;
    category_ = category;
    Q_EMIT categoryChanged();
}

void InboxState::setWaitingOldestFirst(bool value) {
    const bool changed = value != waitingOldestFirst_;
    waitingOldestFirst_ = value;
    if (changed)
        Q_EMIT waitingOldestFirstChanged();
    if (defaults_)
        defaults_->setValue(waitingKey, value);
}

void InboxState::setSearch(const QString& text) {
    if (text == search_)
        return;
    search_ = text;
    Q_EMIT searchChanged();
}

// ---- open conversation and selection ----

void InboxState::setSelectedId(std::optional<QString> id) {
    if (id && id != waitingOpen_)
        waitingOpen_.reset(); // another conversation was chosen meanwhile
    const bool changed = id != selectedId_;
    selectedId_ = id;
    if (changed) {
        Q_EMIT selectedIdChanged();
        Q_EMIT selectionChanged();
    }
    // Tracked apart from `selectedId_`, since `includes` reads `kept_` to leave the open
    // conversation in the list.
    if (kept_ != id) {
        kept_ = id;
        Q_EMIT keptChanged();
    }
    // Brings the selection in line. Opening "a" with "a" and "b" selected leaves only "a"; closing
    // drops a selection of one but leaves one of two or more, which is how `setSelection` can
    // close the open conversation and keep its rows.
    if (id) {
        if (selection_.size() != 1 || !selection_.contains(*id))
            setSelection({*id});
    } else if (selection_.size() == 1) {
        setSelection({});
    }
}

// Setting {a} stores it and opens "a"; `setSelectedId` then finds the selection already right and
// the calls end. Setting {a, b} or the empty set closes the open conversation. The check of the
// size also runs for an unchanged set, so a row that `gatherSelection` left unopened is opened
// when it is set here.
void InboxState::setSelection(QSet<QString> selection) {
    const bool changed = selection != selection_;
    selection_ = std::move(selection);
    if (changed)
        Q_EMIT selectionChanged();
    if (selection_.size() == 1) {
        const QString only = *selection_.begin();
        if (selectedId_ != only)
            setSelectedId(only);
    } else if (selectedId_) {
        setSelectedId(std::nullopt);
    }
}

void InboxState::gatherSelection(QSet<QString> selection) {
    if (selection.size() != 1)
        return setSelection(std::move(selection));
    // Close the open conversation without the rule that drops a selection of one with it.
    const bool changed = selection != selection_ || selectedId_;
    // Written directly: `setSelection` would open the one row, and `setSelectedId` with no id
    // would clear it.
    selection_ = std::move(selection);
    selectedId_.reset();
    if (kept_) {
        kept_.reset();
        Q_EMIT keptChanged();
    }
    if (changed) {
        Q_EMIT selectedIdChanged();
        Q_EMIT selectionChanged();
    }
}

QStringList InboxState::selectionList() const {
    QStringList list(selection_.begin(), selection_.end());
    // A set has no fixed order; sorting gives equal selections equal lists.
    list.sort();
    return list;
}

void InboxState::setTaskId(std::optional<QString> id) {
    if (id == taskId_)
        return;
    taskId_ = std::move(id);
    Q_EMIT taskIdChanged();
}

void InboxState::setSubscriptionId(std::optional<QString> id) {
    if (id == subscriptionId_)
        return;
    subscriptionId_ = std::move(id);
    Q_EMIT subscriptionIdChanged();
}

void InboxState::setFocusMessage(std::optional<QString> id) {
    if (id == focusMessage_)
        return;
    focusMessage_ = std::move(id);
    Q_EMIT focusMessageChanged();
}

// `flag` is one of the three popover fields, which share a single signal.
void InboxState::setFlag(bool& flag, bool value) {
    if (flag == value)
        return;
    flag = value;
    Q_EMIT popoversChanged();
}

const Conversation* InboxState::selectedConversation(const std::vector<Conversation>& list) const {
    if (!selectedId_)
        return nullptr;
    for (const auto& c : list)
        if (c.id == *selectedId_)
            return &c;
    return nullptr;
}

std::optional<std::vector<const Conversation*>>
InboxState::selectedConversations(const std::vector<Conversation>& list) const {
    // The count is of selected ids, not of matches. With two ids selected and one in `list`, the
    // result holds one pointer, and with none in it an empty vector, which callers still treat as
    // a multi-selection.
    if (selection_.size() < 2)
        return std::nullopt;
    std::vector<const Conversation*> out;
    for (const auto& c : list)
        if (selection_.contains(c.id))
            out.push_back(&c);
    return out;
}

// ---- the visible list ----

const QString& SearchTexts::of(const Conversation& c) {
    // The id alone is the key: a conversation whose content changed under the same id keeps its
    // old text until `clear`.
    auto it = texts_.find(c.id);
    if (it == texts_.end())
        it = texts_.insert(c.id, searchText(c));
    // Refers into the hash, so use it before the next insertion or `clear`.
    return *it;
}

bool InboxState::includes(const Conversation& c, const QDateTime& now, const QString& query,
                          SearchTexts* texts) const {
    // The open conversation stays whatever the filter, group, tab or category; only the search hides it.
    const bool isKept = kept_ && *kept_ == c.id;
    if (!isKept) {
        if (!matchesFilter(c, filter_, now))
            return false;
        // The bills view narrows by group alone and ignores tab and category.
        if (filter_.isView(InboxView::bills)) {
            if (billGroup_ && billGroupOf(c, now) != *billGroup_)
                return false;
        } else {
            if (!matchesTab(c, tab_))
                return false;
            if (category_ && c.category != *category_)
                return false;
        }
    }
    if (query.isEmpty())
        return true;
    return texts ? texts->of(c).contains(query) : searchText(c).contains(query);
}

std::vector<const Conversation*> InboxState::visibleConversations(const std::vector<Conversation>& all,
                                                                  const QDateTime& now,
                                                                  SearchTexts* texts) const {
    const QString query = searchQuery(search_);
    // Points into `all`, so the result is valid only as long as that vector is left unchanged.
    std::vector<const Conversation*> out;
    for (const auto& c : all)
        if (includes(c, now, query, texts))
            out.push_back(&c);
    if (filter_.isView(InboxView::theirTurn)) {
        const bool oldest = waitingOldestFirst_;
        // Stable, so conversations that `listOrder` ranks equal stay in the model's order.
        std::stable_sort(out.begin(), out.end(), [&](const Conversation* a, const Conversation* b) {
            return listOrder(*a, *b, oldest, now);
        });
    }
    return out;
}

} // namespace corvella::app
