#include "inbox/SidebarRows.h"

#include "inbox/ListHeadings.h"

namespace corvella::app {

namespace {

struct ViewLook {
    InboxView view;
    const char* color;
};

constexpr ViewLook sidebarViews[] = {
    {InboxView::assistant, "violet"},   {InboxView::inbox, "blue"},        {InboxView::yourTurn, "violet"},
    {InboxView::theirTurn, "amber"},    {InboxView::starred, "amber"},     {InboxView::snoozed, "amber"},
    {InboxView::subscriptions, "teal"}, {InboxView::archive, "secondary"}, {InboxView::trash, "secondary"},
};

} // namespace

bool viewTakesDrops(InboxView view) {
    return view == InboxView::inbox || view == InboxView::starred || view == InboxView::archive ||
           view == InboxView::trash || view == InboxView::bills;
}

qint64 inboxUnread(const std::vector<Conversation>& all, const QString& accountId, const QDateTime& now,
                   const std::optional<Snapshot>& snapshot) {
    qint64 sum = olderInbox(snapshot, accountId).unread;
    for (const auto& c : all)
        if ((accountId.isEmpty() || c.accountId == accountId) && c.isInInbox(now))
            sum += c.unread;
    return sum;
}

std::vector<SidebarViewRow> sidebarViewRows(const std::vector<Conversation>& all, qsizetype accounts,
                                            const InboxFilter& filter, const QDateTime& now,
                                            const OlderInbox& older) {
    std::vector<SidebarViewRow> out;
    for (const ViewLook& look : sidebarViews) {
        SidebarViewRow row;
        row.view = look.view;
        row.title = inboxViewTitle(look.view);
        row.symbol = inboxViewSymbol(look.view);
        row.color = QString::fromLatin1(look.color);
        if (inboxViewShowsCount(look.view))
            for (const auto& c : all)
                row.count += matchesView(c, look.view, now);
        if (look.view == InboxView::inbox) {
            row.count += older.conversations;
            row.summary = accountsLine(accounts, inboxUnread(all, {}, now) + older.unread);
        }
        row.selected = filter.isView(look.view);
        row.takesDrops = viewTakesDrops(look.view);
        out.push_back(row);
    }
    return out;
}

QString folderSectionTitle(const QString& accountName, bool showsAccount) {
    return showsAccount ? QStringLiteral("Pastas · ") + accountName : QStringLiteral("Pastas");
}

bool folderSectionExpanded(std::optional<bool> stored, qsizetype folders) {
    return stored.value_or(folders < 9);
}

qint64 tagCount(const std::vector<Conversation>& all, const QString& name, const QDateTime& now) {
    const InboxFilter f = InboxFilter::tag(name);
    qint64 n = 0;
    for (const auto& c : all)
        n += matchesFilter(c, f, now);
    return n;
}

std::optional<InboxFilter> filterAfterTags(const InboxFilter& filter, const std::vector<TagInfo>& tags) {
    if (filter.kind != InboxFilter::Kind::tag)
        return std::nullopt;
    for (const auto& t : tags)
        if (t.name == filter.name)
            return std::nullopt;
    return InboxFilter::of(InboxView::inbox);
}

qint64 railBillsCount(const std::vector<Conversation>& all, const QDateTime& now) {
    qint64 n = 0;
    for (const auto& c : all)
        n += matchesView(c, InboxView::bills, now) && !c.billPaidAt;
    return n;
}

QString railBadgeText(qint64 count) {
    if (count < 1)
        return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString railAccessibilityValue(qint64 count) {
    return count >= 1 ? QString::number(count) + QStringLiteral(" pendentes") : QString();
}

QString railNavigationTitle(bool allColumns) {
    return allColumns ? QStringLiteral("Recolher navegação") : QStringLiteral("Mostrar navegação");
}

std::vector<const Conversation*> billConversations(const std::vector<Conversation>& all,
                                                   const QDateTime& now) {
    std::vector<const Conversation*> out;
    for (const auto& c : all)
        if (matchesView(c, InboxView::bills, now))
            out.push_back(&c);
    return out;
}

std::optional<BillGroup> billGroupOfRow(int row) {
    if (row < 0 || row > 4)
        return std::nullopt;
    return BillGroup(row);
}

int rowOfBillGroup(const std::optional<BillGroup>& group) {
    return group ? int(*group) : -1;
}

} // namespace corvella::app
