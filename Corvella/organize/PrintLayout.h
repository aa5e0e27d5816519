#pragma once

#include "model/mail/Conversation.h"
#include "model/session/MailRecords.h"

#include <optional>

class QTextDocument;

// A conversation laid out for paper: the subject, the account, then every message read from the
// mailbox or sent, with its sender, recipients, date, text and attachments, each followed by a rule.
namespace corvella::app {

class Printing;

// Whether a message is printed: read from the mailbox, or sent.
bool isPrintable(const ConversationMessage& message);
// "Ana <ana@x.com>, bob@y.com".
QString printedRecipients(const QList<MailAddress>& to);
void layOutForPrint(QTextDocument& document, const Conversation& conversation,
                    const std::optional<MailAccount>& account);
// The printing the window's commands use: the print dialog unless a test sets another.
Printing& printing();
void setPrinting(Printing* printing);
// Lays the conversation out and prints it under its subject; false when nothing was printed.
bool printConversation(Printing& printing, const Conversation& conversation,
                       const std::optional<MailAccount>& account);

} // namespace corvella::app
