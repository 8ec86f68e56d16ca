#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QList>
#include <QMetaObject>

namespace marlix::ui {

// An item view whose rows, one model column each, share one height and are placed by their
// position alone, so that a change of the model costs no work in the rows it leaves alone: a row's
// place is its position times the height, only the rows in sight are drawn, and the scroll bar
// counts rows (its value is the top row). Subclasses map positions to model indexes.
class UniformRowsView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit UniformRowsView(QWidget* parent = nullptr);

    // Rows to show, those out of sight included.
    virtual int shownRows() const = 0;
    // The index shown at a position, or an invalid one past the last.
    virtual QModelIndex indexAtRow(int row) const = 0;
    // The position an index is shown at, or -1 when it is not shown.
    virtual int rowOfIndex(const QModelIndex& index) const = 0;

    // Taken from the first row's size, as the delegate gives it.
    int rowHeight() const;
    int topRow() const;
    // Rows that fit into the viewport whole.
    int pageRows() const;
    // Counts the changes that may have moved rows, for those who keep rows by position.
    int changeCount() const { return m_changes; }

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    // Where a row's item starts: the tree keeps the room before it for its branches.
    virtual int itemIndent(const QModelIndex& index) const;
    // Draws a row; option.rect spans the whole row and option.state is the item's.
    virtual void drawRow(QPainter& painter, QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Connections to a model beyond the base class's; made before the base class connects its own.
    virtual QList<QMetaObject::Connection> connectModel(QAbstractItemModel* model);
    // Rows from a shown position on moved by delta rows (rows came or went there; -1: nothing in
    // sight changed): the rows in sight that moved are scrolled, those that came are painted with the
    // row before (it may show its children's coming and going), and the scroll range follows.
    void rowsShifted(int fromRow, int delta);
    // Any row may have moved, as after a reordering.
    void rowsReordered();
    // Repaints the shown rows from first to last that are in sight.
    void updateRows(int first, int last);

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void updateScrollRange();
    // Tells assistive technology about a row.
    void announce(const QModelIndex& index, QAccessible::Event event);

    mutable int m_rowHeight = 0;
    int m_changes = 0;
    QList<QMetaObject::Connection> m_modelConnections;
};

} // namespace marlix::ui
