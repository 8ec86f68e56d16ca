#include "LobbyListView.h"

namespace marlix::ui {

int LobbyListView::shownRows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QModelIndex LobbyListView::indexAtRow(int row) const
{
    return model() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

int LobbyListView::rowOfIndex(const QModelIndex& index) const
{
    return index.isValid() && index.model() == model() && index.parent() == rootIndex() ? index.row() : -1;
}

void LobbyListView::rowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent == rootIndex())
        rowsShifted(first, last - first + 1);
    UniformRowsView::rowsInserted(parent, first, last);
}

QList<QMetaObject::Connection> LobbyListView::connectModel(QAbstractItemModel* model)
{
    // Rows going are counted once they are gone.
    return {
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent, int first, int last) {
            if (parent == rootIndex())
                rowsShifted(first, first - last - 1);
        })};
}

} // namespace marlix::ui
