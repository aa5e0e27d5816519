#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/InboxState.h"
#include "model/mail/OlderInbox.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The bars above the list and the texts of an empty list: the category segments with their unread
// counts, the tab chips, the empty-state presentation and the server folder's status line.
namespace corvella::app {

// A category segment's name and its unread count as written after it, empty when the count is 0.
struct SegmentTitle {
    QString name;
    QString count;
    bool operator==(const SegmentTitle&) const = default;
};
// "Todas", "Principal", "Atualizações", "Promoções", each with its number of unread messages.
// The conversations' and, in the inbox or an account's, those of the older inbox (`older`).
std::vector<SegmentTitle> segmentParts(const std::vector<const Conversation*>& inFilter,
                                       const OlderInbox& older = {});
// The same as one text each, the count after a blank when above 0 ("Principal 3").
QStringList segmentTitles(const std::vector<const Conversation*>& inFilter, const OlderInbox& older = {});
// The widths of a row's pieces (the segments, the chips) within `room`: each its natural width while
// they all fit; otherwise the pieces narrower than an equal share keep theirs and the wider ones
// share what is left equally, so the row ends inside its column and only the longest names are cut
// (a segment's count stays whole beside its cut name).
QList<qreal> sharedWidths(const QList<qreal>& natural, qreal room);
// The chips shown: unread and files always, alerts when on or when a newest message carries an alert.
std::vector<ListTab> visibleTabChips(ListTab current, const std::vector<const Conversation*>& inFilter);
QString tabTitle(ListTab tab);
// Pressing a chip: the lit one turns off, any other turns on.
ListTab toggledTab(ListTab current, ListTab pressed);

struct EmptyState {
    enum class Kind { none, folderLoading, firstFetch, noResult, nothing };
    Kind kind = Kind::none;
    QString title;
    QString detail;
    QString symbol;
    bool operator==(const EmptyState&) const = default;
};

struct InboxSyncState;

// The first rule that applies: a folder being read, the accounts' first fetch, a search without
// result, then "Nada por aqui" with the state's own reason.
EmptyState emptyState(const InboxState& state, bool isEmpty, const std::optional<InboxSyncState>& loading,
                      bool folderLoading);
// Where a folder's messages are read from: "o Arquivo", "a Lixeira", "a busca", “Clientes”.
QString folderPlace(const ConversationFolder& folder);

struct FolderStatusLine {
    enum class Kind { reading, failed, explanation };
    Kind kind = Kind::explanation;
    QString text;
    bool reloadEnabled = true;
    bool operator==(const FolderStatusLine&) const = default;
};

// `failedNames` are the names of the failed accounts that still exist, in stored order.
FolderStatusLine folderStatus(const ConversationFolder& folder, bool loading, const QStringList& failedNames);

} // namespace corvella::app
