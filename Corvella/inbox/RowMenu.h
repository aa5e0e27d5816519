#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/InboxOperations.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <vector>

// The entries of a row's context menu, decided from the row's conversation alone (never from the
// list's filter), and the drag preview's text. Each entry carries the action the list runs for it.
namespace corvella::app {

struct MenuEntry {
    enum class Kind { button, divider, submenu };
    Kind kind = Kind::button;
    QString title;
    QString action;    // "archive", "move", "snooze", "turn", ...
    MoveTarget target; // move
    QDateTime until;   // snooze
    std::optional<Turn> turn;
    bool enabled = true;
    std::vector<MenuEntry> children;
};

std::vector<MenuEntry> rowMenuEntries(const Conversation& c, const std::vector<FolderOption>& folders,
                                      const QDateTime& now);
// For QML: {kind, title, enabled, path, children}; `path` indexes the entry for `entryAt`.
QVariantList menuToVariant(const std::vector<MenuEntry>& entries, const QString& prefix = {});
const MenuEntry* entryAt(const std::vector<MenuEntry>& entries, const QString& path);

struct DragPreviewText {
    QString symbol;
    QString text;
};
DragPreviewText dragPreview(const Conversation& c, int count);

} // namespace corvella::app
