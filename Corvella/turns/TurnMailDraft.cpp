/*
 * Turns a card's message into an editable draft and the edited draft into a send request. seed
 * fills the fields from the conversation and the received message; submission reads them back and
 * picks the request type from the stored action. The signature block is built separately and
 * handed to submission as ready text, so its leading blank line has to be in it already.
 */
#include "turns/TurnMailDraft.h"

#include "model/compose/Forwarding.h"
#include "model/compose/ReplyRules.h"

#include <QUuid>

namespace corvella::app {

namespace {

// The order of `aliases` decides, not that of the recipients: with aliases A, B and a mail sent to
// B and A, the answer is A. Case is ignored in the comparison, but the alias comes back in its own
// spelling. Nothing is returned when neither To nor Cc names one, as when the alias was only in
// Bcc.
std::optional<QString> matchingAlias(const MailMessage& received, const std::vector<MailAlias>& aliases) {
    QSet<QString> addressed;
    for (const auto& list : {received.to, received.cc})
        for (const auto& a : list)
            addressed.insert(a.address.toLower());
    for (const auto& alias : aliases)
        if (addressed.contains(alias.address.toLower()))
            return alias.address;
    return std::nullopt;
}

} // namespace

TurnMailDraft TurnMailDraft::seed(TurnAlertComposeAction action, const Conversation& conversation,
                                  const MailMessage& received, const ConversationMessage& shown,
                                  const MailAccount& account, const std::vector<MailAlias>& aliases,
                                  const QLocale& locale) {
    TurnMailDraft d;
    d.action = action;
    d.sourceAccount = account.id;
    d.from = account.id;
    d.thread = conversation.threadId;
    d.message = received.id;
    // Filled for each action, though submission adds it only to a forward.
    d.original = forwardQuote(shown, conversation.subject, locale);
    switch (action) {
    case TurnAlertComposeAction::reply:
        d.to = replyRecipients({received}, account.address, ReplyMode::reply).to;
        d.subject = replySubject(conversation.subject);
        // Only a reply picks an alias; the other actions start with none.
        d.alias = matchingAlias(received, aliases);
        break;
    case TurnAlertComposeAction::forward:
        d.subject = forwardSubject(conversation.subject);
        break;
    case TurnAlertComposeAction::newMail:
        break;
    }
    return d;
}

TurnMailDraft::Submission TurnMailDraft::submission(const std::vector<QString>& attachments,
                                                    const QString& signature) const {
    QString text = body + signature;
    if (action == TurnAlertComposeAction::forward)
        text += QStringLiteral("\n\n") + original;
    const QString operationId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // A reply leaves from `sourceAccount`, the account holding the thread, so changing `from` has
    // no effect on it. The new mail below uses `from` and carries no thread or message id.
    if (action == TurnAlertComposeAction::reply) {
        ReplyRequest r;
        r.operationId = operationId;
        r.accountId = sourceAccount;
        r.threadId = thread;
        r.replyToMessageId = message;
        r.mode = ReplyMode::reply;
        r.to = to;
        r.cc = cc;
        r.bcc = bcc;
        r.subject = subject;
        r.body = text;
        r.attachments = attachments;
        r.from = alias;
        return r;
    }
    NewMailRequest r;
    r.operationId = operationId;
    r.accountId = from;
    r.to = to;
    r.cc = cc;
    r.bcc = bcc;
    r.subject = subject;
    r.body = text;
    r.attachments = attachments;
    r.from = alias;
    return r;
}

// Only an absent signature gives an empty block; a present but empty one still yields the
// separator. With body "Hi" and signature "Sales", submission's text starts "Hi\n\n-- \nSales".
QString turnSignatureBlock(const std::optional<QString>& signatureText) {
    if (!signatureText)
        return {};
    return QStringLiteral("\n\n-- \n") + *signatureText;
}

} // namespace corvella::app
