/*
 * Keeps a window's filter, selection and popover flags consistent and announces changes by signal.
 * Changes flow one way: setFilter clears the selection through setSelection, which in turn derives
 * the selected id through setSelectedId. Setting the id directly does not touch the selection set.
 */
#include "model/InboxState.h"

#include <array>

namespace corvella::app {

namespace {
// Indexed by the enum's value, so the order must match InboxView: starred is 3 and viewNames[3] is
// "starred". A list that is too short would still compile and leave null entries.
constexpr std::array<const char*, inboxViewCount> viewNames = {
    "inbox",  "yourTurn",      "theirTurn", "starred", "snoozed", "tasks",
    "agenda", "subscriptions", "archive",   "trash",   "bills",   "assistant"};
} // namespace

QString inboxViewName(InboxView view) {
    return QString::fromLatin1(viewNames[size_t(view)]);
}

std::optional<InboxView> inboxViewFromName(QStringView name) {
    for (size_t i = 0; i < viewNames.size(); ++i)
        if (name == QLatin1String(viewNames[i]))
            return InboxView(i);
    return std::nullopt;
}

InboxState::InboxState(QObject* parent) : QObject(parent) {}

void InboxState::setFilter(InboxFilter filter) {
    if (filter == filter_)
        return;
    filter_ = std::move(filter);
    Q_EMIT filterChanged();
    setSelection({});
}

QString InboxState::filterViewName() const {
    return filter_.kind == InboxFilter::Kind::view ? inboxViewName(filter_.view) : QString();
}

void InboxState::setSelectedId(std::optional<QString> id) {
    if (id == selectedId_)
        return;
    selectedId_ = std::move(id);
    Q_EMIT selectedIdChanged();
    // The selectedId property is bound to selectionChanged, so selectedIdChanged alone would not
    // refresh its readers.
    Q_EMIT selectionChanged();
}

void InboxState::setSelection(QSet<QString> selection) {
    const bool changed = selection != selection_;
    selection_ = std::move(selection);
    if (changed)
        Q_EMIT selectionChanged();
    // Runs even for an unchanged set, because setSelectedId may have moved the id on its own.
    // Going from {A} to {A, B} emits selectionChanged twice: first while the id is still A, then
    // once it is empty.
    setSelectedId(selection_.size() == 1 ? std::optional<QString>(*selection_.begin()) : std::nullopt);
}

QStringList InboxState::selectionList() const {
    QStringList list(selection_.begin(), selection_.end());
    // QSet has no defined order; sorting gives equal selections equal lists.
    list.sort();
    return list;
}

void InboxState::setFlag(bool& flag, bool value) {
    // A popover flag that is already set stays set without a change notice.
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
    if (selection_.size() < 2)
        return std::nullopt;
    std::vector<const Conversation*> out;
    // Ids absent from the list are dropped, so the result can hold fewer than two entries. The
    // pointers refer into the caller's list and last only as long as its elements stay in place.
    for (const auto& c : list)
        if (selection_.contains(c.id))
            out.push_back(&c);
    return out;
}

} // namespace corvella::app
