#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The list's own selection by mouse and keys: a click selects one row, Ctrl+click toggles one,
// Shift+click extends from the anchor; Up and Down move, Shift+Up and Shift+Down extend. `order` is
// the rows' identifiers as shown.
namespace corvella::app {

struct ListSelection {
    QSet<QString> selected;
    QString anchor; // where a Shift extension starts
    QString cursor; // the row the keys move from
    bool operator==(const ListSelection&) const = default;
};

ListSelection clickedRow(const ListSelection& current, const QStringList& order, const QString& id, bool ctrl,
                         bool shift);
ListSelection steppedRow(const ListSelection& current, const QStringList& order, int by, bool extend);

} // namespace corvella::app
