#pragma once

#include <QByteArrayList>

#include "lobby/SortedNodeModel.h"

namespace marlix::test {

// A tree model as text: its nodes in row order, indented by level (categories, rooms, players).
inline QByteArrayList treeRows(SortedNodeModel& model, const QModelIndex& parent = {}, const QByteArray& indent = {})
{
    model.flush();
    QByteArrayList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex at = model.index(row, 0, parent);
        rows.append(indent + at.data(SortedNodeModel::TextRole).toByteArray());
        rows += treeRows(model, at, indent + "  ");
    }
    return rows;
}

} // namespace marlix::test
