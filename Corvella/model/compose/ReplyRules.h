#pragma once

#include "model/session/MailRecords.h"
#include "model/session/SendRequests.h"

#include <QString>
#include <optional>
#include <vector>

// Whom a reply answers, whom it goes to and what its subject is. Every place that answers a
// conversation (the reply composer, the turn alerts' inline reply) uses these, so they answer alike.
// Addresses compare ignoring letter case, as written: no trimming, no display names.
namespace corvella::app {

struct ReplyRecipients {
    std::vector<QString> to;
    std::vector<QString> cc;
    bool operator==(const ReplyRecipients&) const = default;
};

// The latest message somebody else wrote; the latest message when the user wrote them all.
std::optional<MailMessage> replyTarget(const std::vector<MailMessage>& messages);
// The first list without empty texts, repeats and the excluded addresses; first spellings kept.
std::vector<QString> mergedAddresses(const std::vector<QString>& addresses,
                                     const std::vector<QString>& excluding);
std::vector<QString> mergedAddresses(const std::vector<QString>& addresses, const QString& excluding);
ReplyRecipients replyRecipients(const std::vector<MailMessage>& messages, const QString& me, ReplyMode mode);
// "Re: " before the subject unless it already starts with a reply prefix (re, res, aw, sv).
QString replySubject(const QString& subject);

} // namespace corvella::app
