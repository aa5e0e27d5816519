/*
 * Turns the window's multiple selection into a count, an inbox flag and snooze labels, and runs
 * actions on it. Nothing is cached: count and allInInbox match the inbox state's selection against
 * the model's conversations at each call, so one changed signal, raised by either object or by a
 * new binding, refreshes every property. Actions do nothing until both objects are set, except
 * clear, which needs only the inbox state.
 */
#include "organize/SelectionPane.h"

#include "model/AppModel.h"
#include "model/mail/InboxState.h"
#include "model/mail/LaterChoices.h"
#include "model/mail/MoveTargets.h"
#include "platform/Clock.h"

namespace corvella::app {

SelectionPane::SelectionPane(QObject* parent) : QObject(parent) {}

QObject* SelectionPane::appModelObject() const {
    return model_;
}

void SelectionPane::setAppModelObject(QObject* model) {
    if (!model_.take(model, [this](AppModel& m) {
            model_.connect(&m, &AppModel::conversationsChanged, this, &SelectionPane::changed);
        }))
        return;
    Q_EMIT changed();
}

QObject* SelectionPane::inboxObject() const {
    return inbox_;
}

void SelectionPane::setInboxObject(QObject* inbox) {
    // An object of another type casts to null and so unbinds the inbox, just as null does.
    auto* state = qobject_cast<InboxState*>(inbox);
    if (state == inbox_)
        return;
    if (inbox_)
        disconnect(inbox_, nullptr, this, nullptr);
    inbox_ = state;
    if (inbox_)
        connect(inbox_, &InboxState::selectionChanged, this, &SelectionPane::changed);
    Q_EMIT changed();
}

int SelectionPane::count() const {
    if (!model_ || !inbox_)
        return 0;
    // The selection may match no set of conversations at all; that counts as 0, which also makes
    // shown false.
    const auto many = inbox_->selectedConversations(model_->conversationValues());
    return many ? int(many->size()) : 0;
}

bool SelectionPane::allInInbox() const {
    if (!model_ || !inbox_)
        return true;
    // No selection leaves the answer true; a single conversation with a folder or the hidden flag
    // turns it false.
    if (const auto many = inbox_->selectedConversations(model_->conversationValues()))
        for (const Conversation* c : *many)
            if (c->folder || c->hidden)
                return false;
    return true;
}

QVariantList SelectionPane::snoozeEntries() const {
    const QDateTime now =
        model_ && model_->platform().clock ? model_->platform().clock->now() : QDateTime::currentDateTime();
    QVariantList out;
    for (const auto& choice : LaterChoices::snooze(now))
        out << choice.title + QStringLiteral(" · ") + LaterChoices::label(choice.date, now);
    return out;
}

void SelectionPane::archive() {
    if (model_ && inbox_) {
        AppModelInboxOperations ops(*model_);
        inbox_->archiveSelection(ops);
    }
}

void SelectionPane::trash() {
    if (model_ && inbox_) {
        AppModelInboxOperations ops(*model_);
        inbox_->trashSelection(ops);
    }
}

void SelectionPane::spam() {
    if (!model_ || !inbox_)
        return;
    // The list holds values rather than pointers into the model's conversations, and it is filled
    // before the selection that names them is cleared.
    std::vector<Conversation> list;
    if (const auto many = inbox_->selectedConversations(model_->conversationValues()))
        for (const Conversation* c : *many)
            list.push_back(movingPart(*c));
    // The pane leaves at once; the moves follow.
    inbox_->setSelection({});
    model_->moveConversations(list, moveTo(MoveTarget::Kind::spam));
}

void SelectionPane::markRead() {
    if (model_ && inbox_) {
        AppModelInboxOperations ops(*model_);
        inbox_->markSelectionRead(ops);
    }
}

void SelectionPane::star() {
    if (model_ && inbox_) {
        AppModelInboxOperations ops(*model_);
        inbox_->starSelection(ops);
    }
}

void SelectionPane::snooze(int index) {
    if (!model_ || !inbox_)
        return;
    const QDateTime now =
        model_->platform().clock ? model_->platform().clock->now() : QDateTime::currentDateTime();
    // The presets are computed from the time of the click. With four presets, 0 to 3 are accepted,
    // while -1 or 4 does nothing.
    const auto choices = LaterChoices::snooze(now);
    if (index < 0 || index >= int(choices.size()))
        return;
    AppModelInboxOperations ops(*model_);
    inbox_->snoozeSelection(choices[size_t(index)].date, ops);
}

void SelectionPane::clear() {
    if (inbox_)
        inbox_->setSelection({});
}

} // namespace corvella::app
