/*
 * Passes each operation on to the part that carries it out. Those that change what the window
 * shows go to its InboxState together with inbox_, which links that state to the model; those on a
 * conversation alone go straight to the model.
 */
#include "shell/MailOperations.h"

#include "model/AppModel.h"
#include "model/mail/InboxState.h"
#include "organize/PrintLayout.h"

namespace corvella::app {

void ModelMailOperations::moveSelection(InboxState& state, int by) {
    state.moveSelection(by, inbox_);
}

void ModelMailOperations::archiveSelection(InboxState& state) {
    state.archiveSelection(inbox_);
}

void ModelMailOperations::trashSelection(InboxState& state) {
    state.trashSelection(inbox_);
}

void ModelMailOperations::starSelection(InboxState& state) {
    state.starSelection(inbox_);
}

void ModelMailOperations::moveToSpam(InboxState& state, const Conversation& c) {
    // Works on the conversation given, not on the selection as archiving and trashing do.
    state.move(c, moveTo(MoveTarget::Kind::spam), inbox_);
}

void ModelMailOperations::print(const Conversation& c) {
    printConversation(printing(), c, model_.mailAccount(c.accountId));
}

void ModelMailOperations::forward(const Conversation& c) {
    model_.forward(c);
}

void ModelMailOperations::mute(const Conversation& c) {
    model_.mute(c);
}

void ModelMailOperations::unmute(const Conversation& c) {
    model_.unmute(c);
}

void ModelMailOperations::open(InboxState& state, const QString& conversationId) {
    // A conversation the model does not hold is fetched and revealed.
    state.open(conversationId, inbox_);
}

void ModelMailOperations::setTurn(const Conversation& c, std::optional<Turn> turn) {
    // An empty turn and Turn::none are different: the first goes back to automatic, the second
    // says nothing is pending.
    model_.setTurn(c, turn);
}

} // namespace corvella::app

namespace corvella::app {

void ModelMailOperations::blockSender(const Conversation& c) {
    model_.blockSender(c);
}

} // namespace corvella::app
