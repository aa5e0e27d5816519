#pragma once

#include "model/mail/Conversation.h"
#include "model/tasks/TaskDates.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// What one message card shows: its rows, its bubble, the task made from its alert, its recipients
// line, its folded quote, its attachment rows, its footer and its send state. Pure: the card binds
// to the answers; the model's state it depends on (the file job, the send being resolved, now) is
// passed in.
namespace corvella::app::reading {

// The deep value of an account colour, which fills the user's own bubbles in both appearances.
QString bubbleFill(const QString& accountColor);
// Window background for other people's messages, the account's deep colour for the user's own.
QString bubbleFill(const ConversationMessage& message, const QString& accountColor,
                   const QString& background);

// An outgoing copy whose markup refers to its own inline images.
bool usesComposedText(const ConversationMessage& message);

// Whether this message holds the conversation's latest alert (usage alerts never do).
bool holdsLatestAlert(const ConversationMessage& message, const Conversation& conversation);

struct CardRows {
    bool recipients = false;
    bool signIn = false;
    bool invite = false;
    bool alert = false;
    bool pdfBill = false;
    bool deadline = false;
    bool rich = false;            // designed mail: the rich card instead of the text bubble
    std::vector<int> attachments; // indexes of the listed (not inline) attachments
    // Alert card inputs
    bool alertEarlier = false; // the conversation's earlier alerts go to this card
    bool alertActions = false; // paid date, paid and edit actions
    bool alertReadPDF = false;
};
CardRows cardRows(const ConversationMessage& message, const Conversation& conversation);

// The line a text bubble shows when the message has no text at all (no body, signature or quote) but
// lists files: what it carries is a part this view cannot show (an unknown type), which the rows
// below let the user save. Empty otherwise, and for designed mail, whose rich card shows the message.
QString contentElsewhereNote(const ConversationMessage& message, const CardRows& rows);

// "Pagar a fatura · <title>" and its kin.
QString alertTaskTitle(MailAlert::Kind kind, const QString& conversationTitle);
// The task offered from an alert: due on its upcoming day, reminding the day before (at the due time
// today); without an upcoming day no due date.
TaskEditorTarget alertTaskTarget(const Conversation& conversation, const ConversationMessage& message,
                                 const QDateTime& now);

struct RecipientsLine {
    bool shown = false;
    QString to; // "para ..." or empty
    QString cc; // "cc ..." or empty
    QString tooltip;
};
RecipientsLine recipientsLine(const ConversationMessage& message, const Conversation& conversation);

// The quoted text with one quoting level taken off each line.
QString unquote(const QString& quoted);

// Attachments
QString attachmentTypeLabel(const MailAttachment& attachment);
QString attachmentName(const MailAttachment& attachment);
QString fileJobKey(const ConversationMessage& message, const MailAttachment& attachment);
QString originalKey(const ConversationMessage& message);
// `sizeText` writes a byte count (decimal units).
QString attachmentDetail(const MailAttachment& attachment, const ConversationMessage& message,
                         const std::optional<QString>& pendingFile,
                         const std::function<QString(qint64)>& sizeText);
struct AttachmentActions {
    bool preview = false; // "Visualizar" and "Abrir"
    bool save = false;
    bool enabled = true;
};
AttachmentActions attachmentActions(const MailAttachment& attachment, const ConversationMessage& message,
                                    const std::optional<QString>& pendingFile);

// Footer: the seal's help text when the provider confirmed the sender.
std::optional<QString> verifiedSealHelp(const ConversationMessage& message);

// Send state
enum class SendAction { undo, retry, verify, discard };
struct SendButton {
    QString title;
    SendAction action = SendAction::undo;
    bool enabled = true;
};
struct SendStateContent {
    bool shown = false;
    bool progress = false; // the small progress indicator of a send under way
    QString title;
    QString symbol;
    QString tone; // "", "orange" or "red"
    std::vector<SendButton> buttons;
};
// `later` writes a scheduled time relative to now.
SendStateContent sendStateContent(const ConversationMessage& message, const QDateTime& now,
                                  const std::optional<QString>& busySend,
                                  const std::function<QString(const QDateTime&)>& later);

} // namespace corvella::app::reading
