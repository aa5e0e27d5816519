/*
 * Turns each new list into at most one removed block and one inserted block between the head and
 * tail the two lists share, then announces the kept rows whose content differs. Keys decide which
 * rows stay and whole values decide which are refreshed, so changed text alone moves no rows.
 */
#include "palette/PaletteRowModel.h"

#include <QVariantMap>

namespace corvella::app {

namespace {

// The prefix keeps a header from matching an item whose id equals the header's title.
QString keyOf(const QVariant& row) {
    const QVariantMap map = row.toMap();
    if (map.value(QStringLiteral("kind")).toString() == QLatin1String("header"))
        return QStringLiteral("header:") + map.value(QStringLiteral("title")).toString();
    return map.value(QStringLiteral("id")).toString();
}

} // namespace

int PaletteRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PaletteRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || (role != RowRole && role != Qt::DisplayRole))
        return {};
    return rows_.at(index.row());
}

QHash<int, QByteArray> PaletteRowModel::roleNames() const {
    return {{RowRole, QByteArrayLiteral("modelData")}};
}

void PaletteRowModel::update(const QVariantList& next) {
    const qsizetype oldSize = rows_.size();
    const qsizetype newSize = next.size();
    qsizetype prefix = 0;
    while (prefix < oldSize && prefix < newSize && keyOf(rows_[prefix]) == keyOf(next[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    // Only rows the prefix left over are counted, so head and tail never overlap: from A B to A B
    // B the prefix is 2, the suffix 0, and one row is inserted at 2.
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           keyOf(rows_[oldSize - 1 - suffix]) == keyOf(next[newSize - 1 - suffix]))
        ++suffix;
    if (oldSize - suffix > prefix) {
        beginRemoveRows({}, int(prefix), int(oldSize - suffix - 1));
        rows_.remove(prefix, oldSize - suffix - prefix);
        endRemoveRows();
    }
    if (newSize - suffix > prefix) {
        beginInsertRows({}, int(prefix), int(newSize - suffix - 1));
        for (qsizetype i = prefix; i < newSize - suffix; ++i)
            rows_.insert(i, next[i]);
        endInsertRows();
    }
    // Both lists now have equal length and matching keys, and freshly inserted rows already
    // compare equal.
    for (qsizetype i = 0; i < newSize; ++i)
        if (rows_[i] != next[i]) {
            rows_[i] = next[i];
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {RowRole});
        }
}

} // namespace corvella::app
