#pragma once

#include <vector>

#include <QPersistentModelIndex>

#include "lobby/ui/OpenNodes.h"
#include "lobby/ui/UniformRowsView.h"

namespace marlix::ui {

// A tree of one-line rows with branch marks, made for big sorted models whose rows come and go one
// at a time (a room holds tens of thousands of players): it keeps only its open nodes with their
// row counts (OpenNodes), so a row that comes or goes, an open or a close costs time in the
// logarithm of the open nodes on its path and a repaint when it is above the bottom of the rows in
// sight. It shows the whole model from the invisible root, top-level rows decorated.
class LobbyTreeView : public UniformRowsView
{
    Q_OBJECT
public:
    explicit LobbyTreeView(QWidget* parent = nullptr);

    bool isExpanded(const QModelIndex& index) const;
    void setExpanded(const QModelIndex& index, bool wanted);
    int indentation() const;

    int shownRows() const override;
    QModelIndex indexAtRow(int row) const override;
    int rowOfIndex(const QModelIndex& index) const override;
    // The node whose branch mark is at a point of the viewport, or an invalid index.
    QModelIndex branchAt(const QPoint& point) const;
    // Opens the closed nodes above the index first.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

public slots:
    void expand(const QModelIndex& index);
    void collapse(const QModelIndex& index);
    void reset() override;

signals:
    void expanded(const QModelIndex& index);
    void collapsed(const QModelIndex& index);

protected slots:
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;

protected:
    QList<QMetaObject::Connection> connectModel(QAbstractItemModel* model) override;
    int itemIndent(const QModelIndex& index) const override;
    void drawRow(QPainter& painter, QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    RowPath pathOf(const QModelIndex& index) const;
    QModelIndex indexOf(const RowPath& path) const;
    static int depthOf(const QModelIndex& index);
    bool markOpen(const QModelIndex& index, bool wanted);
    // Rows from first on came or went below parent at the shown row from (-1: out of sight), changing
    // the shown rows by change; atEnd: they are (or were) its last rows.
    void rowsChanged(const QModelIndex& parent, const RowPath& parentPath, int first, int from, int change, bool atEnd);
    // The open nodes below parents (everywhere for none) are held as persistent indexes while the
    // model reorders rows, and opened again at their new rows afterwards.
    void holdOpenBelow(const QList<QPersistentModelIndex>& parents);
    void reopenBelow(const QList<QPersistentModelIndex>& parents);

    OpenNodes m_open;
    std::vector<QPersistentModelIndex> m_held;
};

} // namespace marlix::ui
