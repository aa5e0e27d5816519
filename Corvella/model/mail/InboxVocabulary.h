#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The small values with which the main window names what it shows: the views of the workspace,
// the list tabs, the mail categories and the areas of the rail. Raw values are the case names;
// building one from text is an exact, case-sensitive match of the whole text.
namespace corvella::app {

// The inbox tab of a conversation.
enum class MailCategory { primary, updates, promotions };

// Exact, case-sensitive match of the raw value ("primary", "updates", "promotions").
inline std::optional<MailCategory> mailCategoryFromRaw(QStringView raw) {
    if (raw == u"primary")
        return MailCategory::primary;
    if (raw == u"updates")
        return MailCategory::updates;
    if (raw == u"promotions")
        return MailCategory::promotions;
    return std::nullopt;
}
QString mailCategoryName(MailCategory category);

// The views of the workspace, in the order in which the menus and the rail list them.
enum class InboxView {
    inbox,
    yourTurn,
    theirTurn,
    starred,
    snoozed,
    tasks,
    agenda,
    subscriptions,
    archive,
    trash,
    bills,
    assistant
};
inline constexpr int inboxViewCount = 12;
QString inboxViewName(InboxView view);
std::optional<InboxView> inboxViewFromName(QStringView name);
QString inboxViewTitle(InboxView view);
QString inboxViewSymbol(InboxView view);
QString inboxViewEmptyText(InboxView view);
// Only the inbox and the two turn views show how many conversations they hold.
bool inboxViewShowsCount(InboxView view);

// The tabs above the list.
enum class ListTab { all, unread, files, alerts };
QString listTabName(ListTab tab);
std::optional<ListTab> listTabFromName(QStringView name);

// The four areas of the workspace rail.
enum class WorkspaceArea { mail, tasks, agenda, bills };
QString workspaceAreaName(WorkspaceArea area);
std::optional<WorkspaceArea> workspaceAreaFromName(QStringView name);
// The view an area opens when the rail switches to it.
InboxView ownView(WorkspaceArea area);

} // namespace corvella::app
