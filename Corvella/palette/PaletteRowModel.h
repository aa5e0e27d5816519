#pragma once

#include <QAbstractListModel>
#include <QVariantList>

// The palette's listed rows (section headers and items, each a map) as a list model that changes
// only what changed: a keystroke that keeps most rows keeps their view items, and a row whose
// content changed is updated in place. Rows are matched by their key: an item's "id", a header's
// "title". Main thread only.
namespace corvella::app {

class PaletteRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The delegate's `modelData`: the row's map.
    enum Role { RowRole = Qt::UserRole + 1 };

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the new rows: the rows before and after the first and last rows whose keys differ are
    // kept, the ones between are removed and the new ones inserted; kept rows whose content
    // differs announce a change of their data.
    void update(const QVariantList& rows);
    const QVariantList& rows() const { return rows_; }

private:
    QVariantList rows_;
};

} // namespace corvella::app
