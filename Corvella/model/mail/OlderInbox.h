#pragma once

#include "model/mail/InboxFilter.h"
#include "model/mail/InboxVocabulary.h"
#include "model/session/MailRecords.h"

#include <QString>
#include <optional>

// The snapshot carries an account's newest conversations and, for the inbox beyond them, counts
// alone: what the inbox's counts (the sidebar, the heading, the category segments, the badge) add to
// those of the conversations the model holds, so that they count the whole mailbox.
namespace corvella::app {

// The older inbox of one account, or of every account (an empty id).
OlderInbox olderInbox(const std::optional<Snapshot>& snapshot, const QString& accountId = {});
// What a filter's counts add: the whole older inbox for the inbox view, an account's for its account
// filter, nothing for any other filter (no other view counts conversations it does not hold).
OlderInbox olderInboxOf(const std::optional<Snapshot>& snapshot, const InboxFilter& filter);
// The older unread messages of one category.
qint64 olderUnread(const OlderInbox& older, MailCategory category);

} // namespace corvella::app
