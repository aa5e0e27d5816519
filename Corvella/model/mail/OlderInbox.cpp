/*
 * Adds up the snapshot's per-account counts of older inbox conversations: olderInboxOf chooses the
 * accounts from the filter, olderInbox sums them, and olderUnread picks one category from the sum.
 */
#include "model/mail/OlderInbox.h"

namespace corvella::app {

OlderInbox olderInbox(const std::optional<Snapshot>& snapshot, const QString& accountId) {
    OlderInbox sum;
    // Before the first snapshot the counts are simply the defaults of OlderInbox.
    if (!snapshot)
        return sum;
    for (const Coverage& c : snapshot->coverage) {
        if (!accountId.isEmpty() && c.accountId != accountId)
            continue;
        sum.conversations += c.olderInbox.conversations;
        sum.unread += c.olderInbox.unread;
        sum.unreadPrimary += c.olderInbox.unreadPrimary;
        sum.unreadUpdates += c.olderInbox.unreadUpdates;
        sum.unreadPromotions += c.olderInbox.unreadPromotions;
    }
    return sum;
}

OlderInbox olderInboxOf(const std::optional<Snapshot>& snapshot, const InboxFilter& filter) {
    if (filter.isView(InboxView::inbox))
        return olderInbox(snapshot);
    // An empty identifier means every account to olderInbox, so an account filter without one must
    // not reach it; it adds nothing instead.
    if (filter.kind == InboxFilter::Kind::account && !filter.id.isEmpty())
        return olderInbox(snapshot, filter.id);
    return {};
}

qint64 olderUnread(const OlderInbox& older, MailCategory category) {
    switch (category) {
    case MailCategory::primary:
        return older.unreadPrimary;
    case MailCategory::updates:
        return older.unreadUpdates;
    case MailCategory::promotions:
        return older.unreadPromotions;
    }
    return 0;
}

} // namespace corvella::app
