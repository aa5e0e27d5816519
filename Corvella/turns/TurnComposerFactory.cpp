/*
 * Decides what answers a turn card: a seeded composer, or a fallback object holding the card.
 * turnAlertComposer looks up client, conversation, account and message in that order, and the
 * first one missing ends in the fallback. Both results go back to the model to close or move on,
 * through a QPointer, so a call that comes after the model is destroyed does nothing.
 */
#include "turns/TurnComposerFactory.h"

#include "model/AppModel.h"
#include "platform/UserDefaults.h"
#include "turns/TurnAlertComposer.h"

namespace corvella::app {

TurnComposerFallback::TurnComposerFallback(AppModel& model, TurnAlert card, QObject* parent)
    : QObject(parent), model_(&model), card_(std::move(card)) {}

void TurnComposerFallback::back() {
    if (model_)
        model_->closeTurnAlertComposer();
}

void TurnComposerFallback::openConversation() {
    if (model_)
        model_->openTurnAlertConversation(card_);
}

QObject* turnAlertComposer(AppModel& model, const TurnAlert& card, TurnAlertComposeAction action) {
    // Made without a QObject parent, so nothing here deletes it.
    auto fallback = [&] {
        return new TurnComposerFallback(model, card);
    };
    if (!model.client())
        return fallback();
    const Conversation* conversation = nullptr;
    for (const auto& c : model.conversationValues())
        if (c.id == card.conversation) {
            conversation = &c;
            break;
        }
    if (!conversation)
        return fallback();
    const auto account = model.mailAccount(conversation->accountId);
    if (!account)
        return fallback();
    std::optional<MailMessage> received;
    for (auto& m : model.messages(*conversation))
        if (m.id == card.message) {
            received = std::move(m);
            break;
        }
    // The same id must be found in both lists: `received` supplies addresses and attachments,
    // `shown` the text to quote.
    const ConversationMessage* shown = nullptr;
    for (const auto& m : conversation->messages)
        if (m.id == card.message) {
            shown = &m;
            break;
        }
    if (!received || !shown)
        return fallback();

    TurnAlertComposer::Start start{card, *model.client()};
    // Inline parts are not offered as files to send along.
    for (const auto& f : received->attachments)
        if (!f.isInline)
            start.availableFiles.push_back(f);
    QPointer<AppModel> weak(&model);
    start.onClose = [weak] {
        if (weak)
            weak->closeTurnAlertComposer();
    };
    // Seeded before the signature lookup, which needs the alias chosen here.
    start.draft =
        TurnMailDraft::seed(action, *conversation, *received, *shown, *account, model.aliases(account->id));
    // Forwards and new mails keep the default of `withSignature`; a reply with no signature found
    // sets it to false.
    if (action == TurnAlertComposeAction::reply) {
        const auto signature = model.signature(account->id, start.draft.alias);
        start.withSignature = signature && signature->inReplies;
    }
    // Without a settings store the visual editor is on, the same as for an unset key.
    const UserDefaults* defaults = model.platform().defaults;
    start.visualEditor = defaults ? defaults->flag(QStringLiteral("compose.visual"), true) : true;
    return new TurnAlertComposer(model, std::move(start));
}

} // namespace corvella::app
