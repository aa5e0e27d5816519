/*
 * Passes the reader's actions on conversations, messages and attachments to the app model. Moves
 * and archiving meet in moveAway, which goes through inbox_ when there is one, and task requests
 * end at the openEditor_ callback. A single pointer shared by the program holds the default
 * operations, null until one is set.
 */
#include "conversation/ReadingOperations.h"

#include "model/AppModel.h"
#include "model/mail/InboxOperations.h"
#include "model/mail/InboxState.h"
#include "model/mail/OperationRecords.h"

namespace corvella::app::reading {

namespace {

// Nothing here deletes the object, so whoever sets it must keep it alive until it is replaced or
// cleared with null.
ReadingOperations* override_ = nullptr;

MoveTarget targetOf(const MoveDestination& to) {
    if (to.kind == QLatin1String("folder"))
        return MoveTarget::folder(to.target, to.title);
    if (to.kind == QLatin1String("archive"))
        return {MoveTarget::Kind::archive, {}, {}};
    if (to.kind == QLatin1String("trash"))
        return {MoveTarget::Kind::trash, {}, {}};
    if (to.kind == QLatin1String("spam"))
        return {MoveTarget::Kind::spam, {}, {}};
    // Any kind not matched above ends here, so a misspelt or new kind moves the conversation to
    // the inbox instead of failing.
    return {MoveTarget::Kind::inbox, {}, {}};
}

} // namespace

ReadingOperations* defaultReadingOperations() {
    return override_;
}

void setDefaultReadingOperations(ReadingOperations* operations) {
    override_ = operations;
}

// The reading view hands over the conversation it shows and parts of it, all of which it rebuilds
// whenever the model announces a change: the model is given copies, alive until it returns.
void ModelReadingOperations::conversationOpened(const Conversation& c) {
    model_.conversationOpened(Conversation(c));
}

void ModelReadingOperations::trustSender(const Conversation&, const QString& accountId,
                                         const QString& domain) {
    // Without a client the request is dropped silently, and the caller gets no sign of it.
    if (model_.client())
        model_.trustSender(*model_.client(), QString(accountId), QString(domain));
}

void ModelReadingOperations::move(const Conversation& c, const MoveDestination& to) {
    moveAway(c, targetOf(to));
}

void ModelReadingOperations::archive(const Conversation& c) {
    // The window's archive key: archives a conversation of the inbox, brings any other back.
    const bool inInbox = !c.folder && !c.hidden;
    // Both conditions must hold: a hidden conversation goes to the inbox even when it has no
    // folder.
    moveAway(c, {inInbox ? MoveTarget::Kind::archive : MoveTarget::Kind::inbox, {}, {}});
}

void ModelReadingOperations::moveAway(const Conversation& c, const MoveTarget& target) {
    if (!inbox_)
        return model_.move(Conversation(c), target);
    // The adapter lets inbox_ act on the model. It is a local object that ends with this call, so
    // nothing may hold on to it afterwards.
    AppModelInboxOperations operations(model_);
    inbox_->move(c, target, operations);
}

void ModelReadingOperations::mute(const Conversation& c, bool on) {
    if (on)
        model_.mute(Conversation(c));
    else
        model_.unmute(Conversation(c));
}

void ModelReadingOperations::createRule(const Conversation& c) {
    // This only sets a draft built from the conversation; it does not create the rule itself.
    model_.setRuleDraft(AppModel::ruleFrom(c));
}

void ModelReadingOperations::previewAttachment(const ConversationMessage& m, const MailAttachment& a) {
    model_.previewAttachment(MailAttachment(a), ConversationMessage(m));
}

void ModelReadingOperations::toggleStar(const Conversation& c) {
    model_.toggleStar(Conversation(c));
}

void ModelReadingOperations::blockSender(const Conversation& c) {
    model_.blockSender(Conversation(c));
}

void ModelReadingOperations::openAttachment(const ConversationMessage& m, const MailAttachment& a,
                                            bool save) {
    // The model takes the attachment before its message, the reverse of this method's order.
    model_.openAttachment(MailAttachment(a), ConversationMessage(m), save);
}

void ModelReadingOperations::saveOriginal(const ConversationMessage& m) {
    model_.saveOriginal(ConversationMessage(m));
}

void ModelReadingOperations::resolveSend(int action, const QString& operationId) {
    // The number is converted without a range check, so callers must pass a value that
    // SendResolution defines.
    model_.resolveSend(SendResolution(action), operationId);
}

void ModelReadingOperations::undoSend(const QString& operationId) {
    model_.undoSend(operationId);
}

void ModelReadingOperations::dismissFolderSuggestion(const Conversation& c) {
    model_.dismissFolderSuggestion(Conversation(c));
}

void ModelReadingOperations::acceptFolderSuggestion(const Conversation& c) {
    model_.acceptFolderSuggestion(Conversation(c));
}

void ModelReadingOperations::forward(const Conversation& c) {
    model_.forward(Conversation(c));
}

void ModelReadingOperations::forwardMessage(const Conversation& c, const ConversationMessage& m) {
    // Passing a message as well selects the model's overload for a single message, which takes the
    // message first.
    model_.forward(ConversationMessage(m), Conversation(c));
}

void ModelReadingOperations::newTask(const Conversation& c, const ConversationMessage* m) {
    editTask(TaskEditorTarget::fromConversation(c, m));
}

void ModelReadingOperations::editTask(const TaskEditorTarget& target) {
    // With no editor callback set, this does nothing, and newTask, which ends here, does nothing
    // visible either.
    if (openEditor_)
        openEditor_(target);
}

void ModelReadingOperations::setBillPaid(const Conversation& c, bool paid) {
    model_.setBillPaid(Conversation(c), paid);
}

void ModelReadingOperations::readBillFromPDF(const Conversation& c, const QString& messageId) {
    model_.readBillFromPDF(Conversation(c), true, QString(messageId), std::nullopt, false);
}

void ModelReadingOperations::editBill(const Conversation& c) {
    model_.editBill(Conversation(c));
}

} // namespace corvella::app::reading
