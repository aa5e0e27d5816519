// The bill operations of the model: marking a conversation as a bill, the editor's draft and its
// save, and taking a bill off the list. Every change is an engine command whose reply is a fresh
// snapshot, so the bill lists redraw from the engine's state, never from local edits.

#include "model/AppModel.h"
#include "model/bills/BillTexts.h"
#include "model/bills/PDFPasswords.h"
#include "model/session/Commands.h"
#include "platform/Clock.h"

#include <QPointer>

namespace corvella::app {

namespace {

// Walks from the back and stops at the first message the user did not write, so it relies on the
// messages being held oldest first. Null when there are no messages or the user wrote them all.
// The result points into the conversation and is good only while its messages stay unchanged.
const ConversationMessage* newestIncoming(const Conversation& conversation) {
    for (auto it = conversation.messages.rbegin(); it != conversation.messages.rend(); ++it)
        if (!it->authorSelf)
            return &*it;
    return nullptr;
}

// Callbacks are optional throughout the model, and calling an empty std::function would throw.
void call(const std::function<void()>& then) {
    if (then)
        then();
}

} // namespace

QDateTime AppModel::now() const {
    return platform_.clock ? platform_.clock->now() : QDateTime::currentDateTime();
}

QStringList AppModel::savedPDFPasswordKeys() const {
    // The full qualification is needed: inside the member its own name hides the free function of
    // the same name.
    return corvella::app::savedPDFPasswordKeys(platform_.keychain);
}

void AppModel::deletePDFPassword(const QString& key) {
    corvella::app::deletePDFPassword(platform_.keychain, key);
}

void AppModel::setBillDraft(std::optional<BillDraft> draft) {
    // An equal value returns before the signal, so clearing a draft that is already clear
    // announces nothing.
    if (draft == billDraft_)
        return;
    billDraft_ = std::move(draft);
    Q_EMIT billDraftChanged();
}

void AppModel::setPDFPasswordRequest(std::optional<PDFPasswordRequest> request) {
    if (request == pdfPasswordRequest_)
        return;
    pdfPasswordRequest_ = std::move(request);
    Q_EMIT pdfPasswordRequestChanged();
}

void AppModel::setBillReading(const QString& conversationId, bool reading) {
    // True only when the set would really change: a start needs the id absent, an end needs it
    // present. Ending the same reading twice therefore signals once.
    const bool changed =
        reading ? !billReading_.contains(conversationId) : billReading_.contains(conversationId);
    if (!changed)
        return;
    if (reading)
        billReading_.insert(conversationId);
    else
        billReading_.remove(conversationId);
    Q_EMIT billReadingChanged();
}

void AppModel::addToBills(const Conversation& conversation, std::function<void()> then) {
    const ConversationMessage* message = newestIncoming(conversation);
    if (!message)
        return call(then);
    // Amount and due go as JSON null, so only the message is named. The result is dropped: the
    // callback runs whether or not the change was stored.
    saveChange(command::mail_bill_set(),
               {{QStringLiteral("accountId"), message->accountId},
                {QStringLiteral("messageId"), message->id},
                {QStringLiteral("amount"), QJsonValue(QJsonValue::Null)},
                {QStringLiteral("due"), QJsonValue(QJsonValue::Null)}},
               [then](bool) { call(then); });
}

void AppModel::editBill(const Conversation& conversation) {
    BillDraft draft;
    draft.accountId = conversation.accountId;
    draft.title = conversation.title;
    // A message that already carries an alert wins over a newer incoming one. With the alert on
    // the second of five messages, the draft edits the second and adding is false. Without any
    // alert the newest incoming message is taken and adding is true; with neither, an open draft
    // stays as it was.
    if (const ConversationMessage* alerted = conversation.latestAlertMessage()) {
        draft.messageId = alerted->id;
        draft.amount = alerted->alert->amount.value_or(QString());
        draft.due = alerted->alert->dueDate();
        draft.adding = false;
    } else if (const ConversationMessage* incoming = newestIncoming(conversation)) {
        draft.messageId = incoming->id;
        draft.adding = true;
    } else {
        return;
    }
    setBillDraft(std::move(draft));
}

// The outcome goes straight to the caller. This method leaves billDraft_ as it is, so clearing the
// draft after a successful save is not done here.
void AppModel::saveBill(const BillDraft& draft, std::function<void(bool)> done) {
    saveChange(command::mail_bill_set(),
               {{QStringLiteral("accountId"), draft.accountId},
                {QStringLiteral("messageId"), draft.messageId},
                {QStringLiteral("amount"), billAmountArgument(draft.amount)},
                {QStringLiteral("due"), billDueArgument(draft.due)}},
               std::move(done));
}

void AppModel::dismissBill(const Conversation& conversation, std::function<void()> then) {
    const ConversationMessage* alerted = conversation.latestAlertMessage();
    if (!alerted)
        return call(then);
    // Copied now because the reply and the undo come later, when the conversation and the message
    // pointer may be gone.
    const QString accountId = conversation.accountId, messageId = alerted->id;
    // One builder serves both directions, so the undo names exactly the message that was
    // dismissed.
    const auto arguments = [accountId, messageId](bool dismissed) {
        return QJsonObject{{QStringLiteral("accountId"), accountId},
                           {QStringLiteral("messageId"), messageId},
                           {QStringLiteral("dismissed"), dismissed}};
    };
    QPointer<AppModel> self(this);
    saveChange(command::mail_bill_dismiss(), arguments(true), [self, arguments, then](bool stored) {
        // The undo is offered only for a dismissal that was stored; the callback runs in either
        // case, even when the model is gone.
        if (stored && self) {
            UndoAction undo;
            undo.text = QString::fromUtf8(billTexts::dismissedUndo);
            undo.seconds = 7;
            // The action holds the model weakly: a model gone meanwhile is left alone.
            undo.run = [self, arguments] {
                if (!self)
                    return;
                // The model is checked again inside, since it may go away between this call and
                // the moment the inner step runs.
                runOn(self, [self, arguments] {
                    if (self)
                        self->saveChange(command::mail_bill_dismiss(), arguments(false));
                });
            };
            self->setUndo(std::move(undo));
        }
        call(then);
    });
}

} // namespace corvella::app
