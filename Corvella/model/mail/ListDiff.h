#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

// Brings a list model's rows to a new list by identifier: rows that left are removed from the bottom
// up in runs, then each wanted row is kept, moved up or inserted in turn, and a kept row whose
// content differs is reported changed. Never a reset, so views keep selection and scroll position
// and redraw only what changed. `Sink` wraps the model's protected begin/end calls. `same` tells a
// kept row from its new content (by default every field is compared): a caller that knows which rows
// can differ spares the comparison of the others.
namespace corvella::app {

template <class T, class IdOf, class Sink, class Same = std::equal_to<T>>
void applyById(std::vector<T>& rows, const std::vector<T>& next, IdOf idOf, Sink& sink, Same same = {}) {
    QSet<QString> wanted;
    wanted.reserve(qsizetype(next.size()));
    for (const auto& r : next)
        wanted.insert(idOf(r));
    for (int row = int(rows.size()) - 1; row >= 0;) {
        if (wanted.contains(idOf(rows[size_t(row)]))) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !wanted.contains(idOf(rows[size_t(first - 1)])))
            --first;
        sink.beginRemove(first, row);
        rows.erase(rows.begin() + first, rows.begin() + row + 1);
        sink.endRemove();
        row = first - 1;
    }
    QSet<QString> present;
    present.reserve(qsizetype(rows.size()));
    for (const auto& r : rows)
        present.insert(idOf(r));
    for (int i = 0; i < int(next.size()); ++i) {
        const T& wantedRow = next[size_t(i)];
        const QString id = idOf(wantedRow);
        if (i < int(rows.size()) && idOf(rows[size_t(i)]) == id) {
            if (!same(rows[size_t(i)], wantedRow)) {
                rows[size_t(i)] = wantedRow;
                sink.changed(i);
            }
            continue;
        }
        // Further down (rows above i are already in place): move it up to i. A list that names one
        // identifier twice is not what callers mean to give, but it must not run the search past the
        // end: a second row of an identifier whose rows are all placed is inserted.
        int from = -1;
        if (present.contains(id))
            for (int r = i + 1; r < int(rows.size()) && from < 0; ++r)
                if (idOf(rows[size_t(r)]) == id)
                    from = r;
        if (from >= 0) {
            sink.beginMove(from, i);
            auto moved = std::move(rows[size_t(from)]);
            rows.erase(rows.begin() + from);
            rows.insert(rows.begin() + i, std::move(moved));
            sink.endMove();
            if (!same(rows[size_t(i)], wantedRow)) {
                rows[size_t(i)] = wantedRow;
                sink.changed(i);
            }
        } else {
            sink.beginInsert(i);
            rows.insert(rows.begin() + i, wantedRow);
            sink.endInsert();
        }
    }
    // Only a list that named an identifier twice leaves rows below the last wanted one.
    if (rows.size() > next.size()) {
        sink.beginRemove(int(next.size()), int(rows.size()) - 1);
        rows.erase(rows.begin() + std::ptrdiff_t(next.size()), rows.end());
        sink.endRemove();
    }
}

// The sink for a QAbstractListModel: its protected begin/end calls, so a model declares
// `template <class> friend struct ListModelSink;` and brings its rows over with applyById(*this, ...).
template <class Model> struct ListModelSink {
    Model& m;
    void beginRemove(int first, int last) { m.beginRemoveRows({}, first, last); }
    void endRemove() { m.endRemoveRows(); }
    void beginMove(int from, int to) { m.beginMoveRows({}, from, from, {}, to); }
    void endMove() { m.endMoveRows(); }
    void beginInsert(int at) { m.beginInsertRows({}, at, at); }
    void endInsert() { m.endInsertRows(); }
    void changed(int row) { Q_EMIT m.dataChanged(m.index(row), m.index(row)); }
};

template <class Model, class T, class IdOf, class Same = std::equal_to<T>>
void applyById(Model& model, std::vector<T>& rows, const std::vector<T>& next, IdOf idOf, Same same = {}) {
    ListModelSink<Model> sink{model};
    applyById(rows, next, idOf, sink, same);
}

} // namespace corvella::app
