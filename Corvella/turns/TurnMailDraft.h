#pragma once

#include "model/accounts/Identities.h"
#include "model/mail/Conversation.h"
#include "model/session/MailRecords.h"
#include "model/session/SendRequests.h"
#include "model/turns/TurnAlerts.h"

#include <QLocale>
#include <QSet>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

// What the panel's inline composer edits when a "Sua vez" card is answered without the main window:
// a reply to the card's message, a forward of it or a new message. A plain value; the composer keeps
// one copy untouched to tell whether anything was written.
namespace corvella::app {

struct TurnMailDraft {
    TurnAlertComposeAction action = TurnAlertComposeAction::reply;
    QString sourceAccount; // the account holding the card's conversation
    QString thread;
    QString message;  // the received message the card is about
    QString original; // its quoted block, as a forward carries it
    QString from;     // the account the mail leaves from
    std::optional<QString> alias;
    std::vector<QString> to;
    std::vector<QString> cc;
    std::vector<QString> bcc;
    QString subject;
    QString body;                   // in the composer's light markup
    QSet<QString> selectedSections; // received attachments chosen to go along

    bool operator==(const TurnMailDraft&) const = default;

    // A reply goes into the conversation; a forward or a new message is a new mail.
    using Submission = std::variant<ReplyRequest, NewMailRequest>;

    // The starting values for the action. `aliases` in the engine's order.
    static TurnMailDraft seed(TurnAlertComposeAction action, const Conversation& conversation,
                              const MailMessage& received, const ConversationMessage& shown,
                              const MailAccount& account, const std::vector<MailAlias>& aliases,
                              const QLocale& locale = QLocale::system());

    // The request to send: the body, then `signature` as given, then for a forward two line feeds and
    // the quoted block. Every call takes a new operation id.
    Submission submission(const std::vector<QString>& attachments, const QString& signature) const;
};

// The block added under the text: empty, or two line feeds, "-- " and a line feed before the text.
QString turnSignatureBlock(const std::optional<QString>& signatureText);

} // namespace corvella::app
