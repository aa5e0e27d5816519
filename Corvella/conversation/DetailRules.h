#pragma once

#include "model/mail/Conversation.h"
#include "model/session/MailRecords.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

// What the reading view of one conversation decides from the conversation alone: which warning
// banner, which footer, where the day dividers go, the Gmail web link, the breadcrumb and the folder
// bar. Pure: the view binds to the answers.
namespace corvella::app::reading {

enum class WarningBanner { none, phishing, senderAuth };
// The look-alike verdict wins; an unconfirmed sender warns only for mail kept here (a server search
// result is not the user's mail yet).
WarningBanner warningBanner(const Conversation& conversation);
// The domain the sender-check banner names: the counterpart's text after its last "@", or "quem diz".
QString bannerDomain(const Conversation& conversation);
// The look-alike banner's sentence after the bold domain.
QString phishingExplanation(const Lookalike& lookalike);

enum class FooterChoice { folderBar, composer, none };
// `modelMessages`: how many messages the model's snapshot holds for the conversation.
FooterChoice footerChoice(const Conversation& conversation, bool hasClient, qsizetype modelMessages);

std::optional<QString> latestMessageId(const Conversation& conversation);
// The last message when it is the user's own outgoing copy (it has a send state).
std::optional<QString> outgoingMessageId(const Conversation& conversation);
// The messages' dates in local time, in their order. Each conversion asks the C library for the
// zone again (it looks at the zone file each time): a conversation's cards convert each date once
// and read its day, time and labels from the local value.
std::vector<QDateTime> localDates(const std::vector<ConversationMessage>& messages);
// Whether message `index` opens a new calendar day, given the messages' `localDates`: the first
// always does.
bool startsDay(const std::vector<QDateTime>& localDates, size_t index);

// An unsigned 64-bit decimal thread number: optional "+", digits, no overflow; "-" only before zeros.
std::optional<quint64> threadNumber(const QString& threadId);
// The conversation's page in Gmail's web interface; none for other providers, an unreadable thread
// number or an unusable base address.
std::optional<QUrl> gmailURL(const MailAccount& account, const QString& threadId, const QString& baseAddress);

// Changes whenever the opening work must run again: another conversation, a new unread count, or the
// window going from inactive to active.
QString openingKey(const Conversation& conversation, bool windowInactive);

// The header's place name and breadcrumb.
QString placeName(const Conversation::Location& location);
QString breadcrumb(const Conversation::Location& location);

struct FolderBarContent {
    QString symbol;
    QString text;
    bool restore = false;
};
FolderBarContent folderBar(const Conversation::Location& location);

} // namespace corvella::app::reading
