/*
 * Carries out the actions on the open conversation or on the selection, and opens conversations by
 * id. An action looks up its conversations in the model's list, copies what it needs, settles the
 * selection and only then calls the model, because the pointers it found lead into a list the
 * model may replace. Actions that take a conversation out of the list pick its neighbour from the
 * visible list before they change the selection. `open` works with what is loaded and otherwise
 * waits or goes through `reveal`, which finishes in a callback.
 */
#include "model/mail/InboxOperations.h"
#include "model/mail/InboxState.h"
#include "model/mail/MoveTargets.h"

#include <QPointer>
#include <memory>

namespace corvella::app {

namespace {

using FK = ConversationFolder::Kind;

bool inFolder(const Conversation& c, FK kind) {
    return c.folder && c.folder->kind == kind;
}

std::optional<size_t> indexOf(const std::vector<const Conversation*>& list, const QString& id) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->id == id)
            return i;
    return std::nullopt;
}

// The selection the actions work on: the selected conversations when two or more are selected,
// otherwise the open one.
std::vector<Conversation> actedOn(const InboxState& state, const std::vector<Conversation>& all) {
    // Copies, so the caller can loop over them while the model changes its own list.
    std::vector<Conversation> out;
    if (const auto many = state.selectedConversations(all)) {
        for (const Conversation* c : *many)
            out.push_back(*c);
    } else if (const Conversation* one = state.selectedConversation(all)) {
        out.push_back(*one);
    }
    return out;
}

// Stars the list one conversation after the other: the next is sent when the previous one answered.
void starEach(std::shared_ptr<std::vector<Conversation>> list, size_t index, bool on,
              InboxOperations& model) {
    // Passes over those already in the wanted state. With starred values true, false, true and
    // `on` true, only index 1 is sent; the answer resumes at 2, skips it and ends.
    while (index < list->size() && (*list)[index].starred == on)
        ++index;
    if (index >= list->size())
        return;
    // The shared pointer keeps the list alive between answers. The model is held by reference and
    // has to outlive the last one.
    model.star((*list)[index], on, [list, index, on, &model] { starEach(list, index + 1, on, model); });
}

} // namespace

// For three rows, index 1 gives row 2 and index 2 gives row 1. Adding to the index instead of
// subtracting from the size keeps an empty list from wrapping around.
const Conversation* neighbourOf(const std::vector<const Conversation*>& list, size_t index) {
    if (index + 1 < list.size())
        return list[index + 1];
    // Has to come before the subtraction below, which would wrap at zero.
    if (index == 0)
        return nullptr;
    return list[index - 1];
}

void InboxState::moveSelection(int by, InboxOperations& model) {
    const auto visible = visibleConversations(model.conversations(), model.now());
    if (visible.empty())
        return;
    const auto index = selectedId_ ? indexOf(visible, *selectedId_) : std::nullopt;
    // With nothing open, or the open one not in the visible list, either direction starts at the
    // first row.
    if (!index) {
        setSelectedId(visible.front()->id);
        return;
    }
    // Signed, so going up from row 0 gives -1 and is refused; at both ends the selection stays
    // where it is.
    const qsizetype j = qsizetype(*index) + by;
    if (j >= 0 && j < qsizetype(visible.size()))
        setSelectedId(visible[size_t(j)]->id);
}

void InboxState::archiveSelection(InboxOperations& model) {
    const auto& all = model.conversations();
    if (const auto many = selectedConversations(all)) {
        std::vector<Conversation> list;
        // One conversation with a folder or a hidden state is enough to send the whole selection
        // to the inbox; only when none has either is it archived.
        bool allInInbox = true;
        for (const Conversation* c : *many) {
            list.push_back(movingPart(*c));
            allInInbox = allInInbox && !c->folder && !c->hidden;
        }
        const MoveTarget target = moveTo(allInInbox ? MoveTarget::Kind::archive : MoveTarget::Kind::inbox);
        // Comes after the list is built, because `selectedConversations` reads the selection, and
        // before the model is called, so the moved rows are no longer selected when it acts.
        setSelection({});
        model.moveConversations(list, target);
        return;
    }
    const Conversation* open = selectedConversation(all);
    if (!open || inFolder(*open, FK::found))
        return;
    const Conversation c = *open;
    // The same test as for many: no folder and not hidden means archive, anything else goes back
    // to the inbox.
    const bool toArchive = !c.folder && !c.hidden;
    move(c, moveTo(toArchive ? MoveTarget::Kind::archive : MoveTarget::Kind::inbox), model);
}

void InboxState::trashSelection(InboxOperations& model) {
    const auto& all = model.conversations();
    if (const auto many = selectedConversations(all)) {
        std::vector<Conversation> list;
        for (const Conversation* c : *many)
            list.push_back(movingPart(*c));
        setSelection({});
        model.moveConversations(list, moveTo(MoveTarget::Kind::trash));
        return;
    }
    const Conversation* open = selectedConversation(all);
    // Nothing to do for one already in the trash, whether its folder says so or, without a folder,
    // its hidden state. One in a found folder is left alone too.
    if (!open || inFolder(*open, FK::trash) || inFolder(*open, FK::found) ||
        (!open->folder && open->hidden == ConversationHidden::trash))
        return;
    const Conversation c = *open;
    move(c, moveTo(MoveTarget::Kind::trash), model);
}

void InboxState::markSelectionRead(InboxOperations& model) {
    for (const Conversation& c : actedOn(*this, model.conversations()))
        model.conversationOpened(c);
}

// Conversations with a folder take no star. For several, one unstarred is enough to star them all;
// only when all are starred are the stars removed. If every one has a folder the list is empty and
// `starEach` returns at once.
void InboxState::starSelection(InboxOperations& model) {
    const auto& all = model.conversations();
    if (const auto many = selectedConversations(all)) {
        auto list = std::make_shared<std::vector<Conversation>>();
        for (const Conversation* c : *many)
            if (!c->folder)
                list->push_back(*c);
        const bool on =
            std::any_of(list->begin(), list->end(), [](const Conversation& c) { return !c.starred; });
        starEach(list, 0, on, model);
        return;
    }
    const Conversation* open = selectedConversation(all);
    if (open && !open->folder)
        model.toggleStar(*open);
}

// Acts only on a selection of two or more; a single conversation goes through `snooze`.
void InboxState::snoozeSelection(const QDateTime& until, InboxOperations& model) {
    const auto many = selectedConversations(model.conversations());
    if (!many)
        return;
    std::vector<Conversation> list;
    for (const Conversation* c : *many)
        if (!c->folder)
            list.push_back(*c);
    // Clears the whole selection, also the conversations with a folder that were skipped above.
    setSelection({});
    for (const Conversation& c : list)
        model.snooze(c, until);
}

void InboxState::snooze(const Conversation& conversation, const QDateTime& until, InboxOperations& model) {
    if (conversation.folder)
        return;
    const Conversation c = conversation; // the argument may live in the list the model replaces
    const auto visible = visibleConversations(model.conversations(), model.now());
    const auto index = indexOf(visible, c.id);
    // Found while the conversation is still in the visible list: once it is closed, `includes` no
    // longer keeps it there and its index could be lost.
    const Conversation* next = index ? neighbourOf(visible, *index) : nullptr;
    // Snoozing again one that is already snoozed keeps it open.
    if (selectedId_ == c.id && !c.snoozedUntil)
        setSelectedId(next ? std::optional<QString>(next->id) : std::nullopt);
    model.snooze(c, until);
}

void InboxState::move(const Conversation& conversation, const MoveTarget& target, InboxOperations& model) {
    const Conversation c = conversation;
    const auto visible = visibleConversations(model.conversations(), model.now());
    const auto index = indexOf(visible, c.id);
    const Conversation* next = index ? neighbourOf(visible, *index) : nullptr;
    // Another open conversation stays open. If the moved one was not in the visible list there is
    // no neighbour, and nothing is open afterwards.
    if (selectedId_ == c.id)
        setSelectedId(next ? std::optional<QString>(next->id) : std::nullopt);
    model.move(c, target);
}

void InboxState::open(const QString& id, InboxOperations& model) {
    for (const Conversation& c : model.conversations()) {
        if (c.id != id)
            continue;
        // A copy: `id` may be the waiting one itself (its opener hands `waitingOpen` back), which
        // the reset below destroys.
        const QString chosen = c.id;
        // The filter first: a change of filter clears the selection.
        if (filter_.isView(InboxView::tasks) || filter_.isView(InboxView::subscriptions) ||
            !matchesFilter(c, filter_, model.now()))
            setFilter(InboxFilter::of(InboxView::inbox));
        // Needed because `setSelectedId` leaves `waitingOpen_` alone when it equals the id being
        // opened.
        waitingOpen_.reset();
        setSelectedId(chosen);
        return;
    }
    // A conversation made from an outgoing new message is never on the server: it comes with the
    // snapshot that the send asked for, a moment after the send answered.
    if (id.contains(QLatin1String(":new:"))) {
        // The selection and filter stay as they are while waiting.
        waitingOpen_ = id;
        return;
    }
    // Splits at the last colon, so an account id may contain colons but a thread id may not:
    // "a:b:42" gives account "a:b" and thread "42". An id without a colon is ignored.
    const qsizetype colon = id.lastIndexOf(u':');
    if (colon < 0)
        return;
    reveal(id.left(colon), id.mid(colon + 1), std::nullopt, false, model);
}

void InboxState::reveal(const QString& accountId, const QString& threadId, std::optional<QString> focus,
                        bool asFound, InboxOperations& model) {
    // The answer can come after this object is gone; the pointer is then null and the callback
    // stops.
    QPointer<InboxState> self(this);
    model.loadThread(accountId, threadId, asFound, [self, accountId, threadId, focus, &model] {
        if (!self)
            return;
        const QString id = accountId + u':' + threadId;
        // A reference to the live filter, so after `setFilter` it reads as the inbox.
        const InboxFilter& f = self->filter();
        if (f.isView(InboxView::tasks) || f.isView(InboxView::agenda) || f.isView(InboxView::subscriptions)) {
            self->setFilter(InboxFilter::of(InboxView::inbox));
        } else {
            for (const Conversation& c : model.conversations())
                if (c.id == id) {
                    if (!matchesFilter(c, f, model.now()))
                        self->setFilter(InboxFilter::of(InboxView::inbox));
                    break;
                }
        }
        // Follows the filter, whose change would clear it. The id is selected even if the loaded
        // list lacks it; `selectedConversation` then gives null.
        self->setSelectedId(id);
        // Set on every reveal, so one without a focus clears the message left by an earlier one.
        self->setFocusMessage(focus);
    });
}

} // namespace corvella::app
