#pragma once

#include "model/mail/Conversation.h"
#include "model/session/JsonReader.h"
#include "model/session/SendRequests.h"

#include <QLocale>

// Forwarding a message: the subject and the quoted block of the new mail, the preparation the model
// keeps for the pane, and the engine's answer when it copies the message's files for it.
namespace corvella::app {

struct ForwardSeed {
    QString accountId;
    QString messageId;
    QString subject;
    QString quoted;
    bool hasAttachments = false;
    bool operator==(const ForwardSeed&) const = default;
};

// The answer of "mail_forward_files": the copies staged for the new mail and the names of the files
// the engine left out. Both keys are required.
struct ForwardFiles {
    std::vector<StagedFile> attachments;
    std::vector<QString> skipped;
    bool operator==(const ForwardFiles&) const = default;
};
Decoded<ForwardFiles> decodeForwardFiles(QByteArrayView reply);

// "Fwd: " in front, unless the subject already begins with a forward prefix (any case).
QString forwardSubject(const QString& subject);
// "name <address>", or the bare address without a name, joined with ", ".
QString forwardRecipients(const QList<MailAddress>& addresses);
// The header lines of the forwarded message, a blank line, then its body, signature and earlier
// conversation (each left out when empty). Dates in the locale's long date and short time.
QString forwardQuote(const ConversationMessage& message, const QString& conversationSubject,
                     const QLocale& locale = QLocale::system());
ForwardSeed forwardSeed(const ConversationMessage& message, const Conversation& conversation,
                        const QLocale& locale = QLocale::system());
// The newest message that came from the mailbox (not an outbox entry), when there is one.
const ConversationMessage* forwardedMessage(const Conversation& conversation);

} // namespace corvella::app
