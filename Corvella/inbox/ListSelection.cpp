/*
 * Computes the next selection from the current one and a click or key step, returning a new value
 * and leaving the given one untouched. Extensions measure from the anchor, which stays put while
 * the cursor moves.
 */
#include "inbox/ListSelection.h"

namespace corvella::app {

namespace {

QSet<QString> range(const QStringList& order, const QString& from, const QString& to) {
    qsizetype a = order.indexOf(from);
    qsizetype b = order.indexOf(to);
    // A missing `from` shrinks the range to `to` alone. A missing `to` leaves -1 as the lower end
    // after the swap, so the loop adds nothing.
    if (a < 0)
        a = b;
    if (a > b)
        std::swap(a, b);
    QSet<QString> out;
    for (qsizetype i = a; i <= b && i >= 0; ++i)
        out.insert(order[i]);
    return out;
}

} // namespace

ListSelection clickedRow(const ListSelection& current, const QStringList& order, const QString& id, bool ctrl,
                         bool shift) {
    ListSelection next = current;
    if (shift && !current.anchor.isEmpty() && order.contains(current.anchor)) {
        next.selected = range(order, current.anchor, id);
        if (ctrl)
            next.selected.unite(current.selected);
    } else if (ctrl) {
        if (next.selected.contains(id))
            next.selected.remove(id);
        else
            next.selected.insert(id);
        next.anchor = id;
    } else {
        next.selected = {id};
        next.anchor = id;
    }
    next.cursor = id;
    return next;
}

ListSelection steppedRow(const ListSelection& current, const QStringList& order, int by, bool extend) {
    if (order.isEmpty())
        return current;
    qsizetype at = order.indexOf(current.cursor);
    // A cursor no longer shown enters at the first row going down and at the last going up;
    // otherwise the step stops at the ends.
    qsizetype to = at < 0 ? (by > 0 ? 0 : order.size() - 1) : qBound<qsizetype>(0, at + by, order.size() - 1);
    const QString id = order[to];
    ListSelection next = current;
    next.cursor = id;
    if (extend && !current.anchor.isEmpty() && order.contains(current.anchor)) {
        next.selected = range(order, current.anchor, id);
    } else {
        next.selected = {id};
        next.anchor = id;
    }
    return next;
}

} // namespace corvella::app
