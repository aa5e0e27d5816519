#pragma once

#include "model/mail/BillGroup.h"
#include "model/mail/Conversation.h"
#include "model/mail/InboxState.h"
#include "model/mail/OlderInbox.h"
#include "model/session/MailRecords.h"

#include <QString>
#include <optional>
#include <vector>

// The rows of the mail sidebar, the workspace rail and the bill sidebar: what each shows, counts
// and whether it takes dropped conversations.
namespace corvella::app {

struct SidebarViewRow {
    InboxView view = InboxView::inbox;
    QString title;
    QString symbol;
    QString color; // palette name: "blue", "violet", "amber", "teal", or "secondary"
    qint64 count = 0;
    QString summary;
    bool selected = false;
    bool takesDrops = false;
    bool operator==(const SidebarViewRow&) const = default;
};

// The nine view rows, in order, whatever the data. The inbox row counts `older` (every account's
// inbox beyond the conversations held) besides the conversations.
std::vector<SidebarViewRow> sidebarViewRows(const std::vector<Conversation>& all, qsizetype accounts,
                                            const InboxFilter& filter, const QDateTime& now,
                                            const OlderInbox& older = {});
// Unread messages of the inbox conversations, of one account or (empty id) of all, with those of the
// inbox beyond them that the snapshot counts.
qint64 inboxUnread(const std::vector<Conversation>& all, const QString& accountId, const QDateTime& now,
                   const std::optional<Snapshot>& snapshot = std::nullopt);
// Views that take dropped conversations.
bool viewTakesDrops(InboxView view);
// "Pastas", or "Pastas · " and the account's name when there are two accounts or more.
QString folderSectionTitle(const QString& accountName, bool showsAccount);
// A folder section opens by itself with 8 folders or fewer; a stored choice wins.
bool folderSectionExpanded(std::optional<bool> stored, qsizetype folders);
// Conversations a tag row counts.
qint64 tagCount(const std::vector<Conversation>& all, const QString& name, const QDateTime& now);
// After the tag list changed: the inbox when the selected tag is gone; none to keep the filter.
std::optional<InboxFilter> filterAfterTags(const InboxFilter& filter, const std::vector<TagInfo>& tags);

// ---- the rail ----
qint64 railBillsCount(const std::vector<Conversation>& all, const QDateTime& now);
// The badge: empty under 1, the number up to 99, "99+" from 100.
QString railBadgeText(qint64 count);
// "N pendentes" from 1, else empty.
QString railAccessibilityValue(qint64 count);
QString railNavigationTitle(bool allColumns);

// ---- the bill sidebar ----
std::vector<const Conversation*> billConversations(const std::vector<Conversation>& all,
                                                   const QDateTime& now);
// The bill group of a sidebar row: -1 (and anything outside 0 to 4) is every group.
std::optional<BillGroup> billGroupOfRow(int row);
int rowOfBillGroup(const std::optional<BillGroup>& group);

} // namespace corvella::app
