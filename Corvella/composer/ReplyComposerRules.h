#pragma once

#include "composer/ReplyDraft.h"
#include "model/compose/ComposeLater.h"
#include "model/session/MailRecords.h"
#include "model/session/SendRequests.h"

#include <QString>
#include <optional>
#include <vector>

// The choices of the reply composer that have a rule in them: who the header names, when it opens,
// whether it may send and why not, what the button and status line say, and the request it sends.
namespace corvella::app::ReplyComposerRules {

// "—" for nobody, "Ana, Bia" for two, "Ana, Bia e mais 3" for five: names found among the
// conversation's senders, To and Cc (ignoring case), else the address.
QString recipientSummary(const std::vector<MailMessage>& messages, const std::vector<QString>& to);
QString editorPlaceholder(const QString& summary, const QString& accountName);
// Any character counts, spaces too.
bool isOpen(bool focused, bool expanded, const QString& body, int files, bool hasError);
// Reply to all is offered from two addresses on.
bool modePickerEnabled(int replyAllCount);

// Why the send button is off, tested in this order.
enum class SendBlock { none, sending, imageBusy, accountBlocked, adding, noTarget, emptyBody };
struct SendInputs {
    bool sending = false;
    bool imageBusy = false;
    std::optional<QString> blockedReason;
    int adding = 0;
    bool hasTarget = false;
    QString body;
};
SendBlock sendBlock(const SendInputs& inputs);

// "Enviar via Trabalho", or "Agendar via Trabalho" with a send time.
QString sendButtonLabel(const QString& accountName, bool scheduled);
// Two line breaks, "-- ", a line break, then the signature.
QString signatureBlock(const QString& signature);
QString draftStatusText(ReplyDraft::Status status);
// The send failure, else why the account cannot send, else the offline note.
std::optional<QString> statusLine(const std::optional<QString>& error,
                                  const std::optional<QString>& blockedReason, bool retrying);
// A template goes after the text with a blank line, or replaces a body of white space.
QString withTemplate(const QString& body, const QString& templateText);

struct RequestInputs {
    QString operationId;
    QString accountId;
    QString threadId;
    QString replyToMessageId;
    ReplyMode mode = ReplyMode::reply;
    std::vector<QString> to;
    std::vector<QString> cc;
    std::optional<QStringList> bcc;
    std::optional<QString> subject;
    QString conversationSubject;
    QString body;
    std::optional<QString> signature; // added when present
    std::vector<QString> attachments;
    ComposeLater later;
    std::optional<QString> fromAlias;
};
ReplyRequest replyRequest(const RequestInputs& inputs, const QDateTime& now);

} // namespace corvella::app::ReplyComposerRules
