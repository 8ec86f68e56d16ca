#pragma once

#include "lobby/ui/UniformRowsView.h"

namespace marlix::ui {

// A list of one-line rows, made for big sorted models whose rows come and go one at a time (the
// online list holds tens of thousands of players): a row that comes or goes costs a repaint of the
// rows in sight when it is above their bottom, and nothing else.
class LobbyListView : public UniformRowsView
{
    Q_OBJECT
public:
    using UniformRowsView::UniformRowsView;

    int shownRows() const override;
    QModelIndex indexAtRow(int row) const override;
    int rowOfIndex(const QModelIndex& index) const override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int first, int last) override;

protected:
    QList<QMetaObject::Connection> connectModel(QAbstractItemModel* model) override;
};

} // namespace marlix::ui
