#pragma once

#include "model/mail/Conversation.h"

#include <QDateTime>
#include <optional>

// Which message may hold a bill in a PDF, and when a bill is due: the reading view's card and the
// bills feature read the same answers.
namespace corvella::app {

// The message's attachments that are not inline and are PDFs by type or by name.
QList<MailAttachment> pdfAttachments(const ConversationMessage& message);
// The newest message not written by the user that has PDF attachments and either an alert of a kind
// other than usage or the engine's bill-PDF hint.
const ConversationMessage* billPDFMessage(const Conversation& conversation);
// The alert's due day when it is not a usage alert and the day is today or later.
std::optional<QDateTime> upcomingDueDate(const MailAlert& alert, const QDateTime& now);
// The key of a message's set of bill PDFs ("a1|m7|2:512|3:96"): a set is read automatically once.
QString billPDFKey(const ConversationMessage& message);

} // namespace corvella::app
