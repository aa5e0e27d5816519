#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/InboxVocabulary.h"
#include "model/mail/OperationRecords.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Where conversations can go and where they are, as the move popover, the batch moves and the
// drops on the sidebar decide it.
namespace corvella::app {

// The conversation's place as a move target: its location, with a conversation hidden as spam or
// after a folder move not yet confirmed counted as spam, and one found on the server as no place.
std::optional<MoveTarget> currentMoveTarget(const Conversation& conversation);
// What a move keeps of a conversation while it runs: all of it but the messages before the newest,
// whose identifier is the move's anchor. A batch holds one for each conversation it moves; copying
// every message of a large selection stalled the click that starts it.
Conversation movingPart(const Conversation& conversation);
// "Caixa", "Arquivo", "Lixeira", "Spam" or the folder's title.
QString moveTargetTitle(const MoveTarget& target);
// The symbol shown beside the title.
QString moveTargetSymbol(const MoveTarget& target);
// The key that recognises the conversation's own folder among its account's folder options:
// "archive", "trash", "found" or a custom folder's target; none without a folder.
std::optional<QString> conversationFolderKey(const Conversation& conversation);

// The move popover's rows: the inbox, the archive and the trash (without the current place), then
// the account's folder options (without the conversation's own folder), narrowed to the titles that
// contain the filter (trimmed of spaces and tabs, case and accents folded away).
std::vector<MoveTarget> visibleMoveTargets(const Conversation& conversation,
                                           const std::vector<FolderOption>& options, const QString& filter);
// The search field shows for 9 folders or more.
inline bool showsFolderSearch(qsizetype folderCount) {
    return folderCount > 8;
}

// ---- dragging conversations onto the sidebar ----
namespace ConversationDrop {
inline const QString prefix = QStringLiteral("corvella-conversations:");
// The drag text of a row: every selected identifier (the set's own order) when the row is one of
// two or more selected, the row alone otherwise.
QString payload(const QString& id, const QSet<QString>& selection);
// The identifiers the dropped texts name, in order; texts without the prefix and empty pieces left out.
QStringList conversationIds(const QStringList& texts);
// The model's conversations named by the texts, in the model's order, without those found on the
// server by a search.
std::vector<Conversation> matched(const std::vector<Conversation>& all, const QStringList& texts);
// Of a drop on an account's folder row: the conversations of that account not already there.
std::vector<Conversation> forFolder(const std::vector<Conversation>& list, const QString& account,
                                    const MoveTarget& target);
// Of a drop on the starred row: those in no folder and not yet starred.
std::vector<Conversation> toStar(const std::vector<Conversation>& list);
// Of a drop on the bills row: those that show no alert yet.
std::vector<Conversation> toBills(const std::vector<Conversation>& list);
// Of a drop on a tag row: those in no folder.
std::vector<Conversation> toTag(const std::vector<Conversation>& list);
// The move of a view row, for the inbox, the archive and the trash; none for every other view.
std::optional<MoveTarget> viewMove(InboxView view);
} // namespace ConversationDrop

// Whether a view row of the sidebar takes dropped conversations.
bool acceptsConversationDrop(InboxView view);

} // namespace corvella::app
