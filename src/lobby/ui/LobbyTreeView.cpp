#include "LobbyTreeView.h"

#include <algorithm>
#include <utility>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace marlix::ui {

namespace {

// A change of layout without parents may have moved any row.
QList<QPersistentModelIndex> orRoot(const QList<QPersistentModelIndex>& parents)
{
    return parents.isEmpty() ? QList<QPersistentModelIndex>{QPersistentModelIndex()} : parents;
}

} // namespace

LobbyTreeView::LobbyTreeView(QWidget* parent) : UniformRowsView(parent) {}

int LobbyTreeView::indentation() const
{
    return style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
}

RowPath LobbyTreeView::pathOf(const QModelIndex& index) const
{
    RowPath path;
    for (QModelIndex at = index; at.isValid(); at = at.parent())
        path.push_back(at.row());
    std::reverse(path.begin(), path.end());
    return path;
}

QModelIndex LobbyTreeView::indexOf(const RowPath& path) const
{
    QModelIndex at;
    for (const int row : path) {
        at = model()->index(row, 0, at);
        if (!at.isValid())
            break;
    }
    return at;
}

int LobbyTreeView::depthOf(const QModelIndex& index)
{
    int depth = 0;
    for (QModelIndex at = index.parent(); at.isValid(); at = at.parent())
        ++depth;
    return depth;
}

int LobbyTreeView::shownRows() const
{
    return m_open.shownRows();
}

QModelIndex LobbyTreeView::indexAtRow(int row) const
{
    return model() ? indexOf(m_open.nodeAt(row)) : QModelIndex();
}

int LobbyTreeView::rowOfIndex(const QModelIndex& index) const
{
    return index.isValid() && index.model() == model() ? m_open.shownRow(pathOf(index)) : -1;
}

bool LobbyTreeView::isExpanded(const QModelIndex& index) const
{
    return index.isValid() && index.model() == model() && m_open.isOpen(pathOf(index));
}

bool LobbyTreeView::markOpen(const QModelIndex& index, bool wanted)
{
    if (!index.isValid() || index.model() != model() || (wanted && (index.flags() & Qt::ItemNeverHasChildren)))
        return false;
    RowPath path;
    std::vector<int> rowCounts;
    for (QModelIndex at = index; at.isValid(); at = at.parent()) {
        path.push_back(at.row());
        rowCounts.push_back(model()->rowCount(at));
    }
    std::reverse(path.begin(), path.end());
    std::reverse(rowCounts.begin(), rowCounts.end());
    return m_open.setOpen(path, wanted, rowCounts);
}

void LobbyTreeView::setExpanded(const QModelIndex& index, bool wanted)
{
    const int before = shownRows();
    if (!markOpen(index, wanted))
        return;
    const int row = rowOfIndex(index);
    const int change = shownRows() - before;
    rowsShifted(row < 0 ? -1 : row + 1, change);
    if (row >= 0 && change != 0 && QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, wanted ? QAccessibleTableModelChangeEvent::RowsInserted
                                                            : QAccessibleTableModelChangeEvent::RowsRemoved);
        event.setFirstRow(row + 1);
        event.setLastRow(row + std::abs(change));
        QAccessible::updateAccessibility(&event);
    }
    if (wanted)
        emit expanded(index);
    else
        emit collapsed(index);
}

void LobbyTreeView::expand(const QModelIndex& index)
{
    setExpanded(index, true);
}

void LobbyTreeView::collapse(const QModelIndex& index)
{
    setExpanded(index, false);
}

void LobbyTreeView::reset()
{
    m_open.reset(model() ? model()->rowCount() : 0);
    m_held.clear();
    UniformRowsView::reset();
}

void LobbyTreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (index.isValid() && state() == NoState) {
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            expand(parent);
    }
    UniformRowsView::scrollTo(index, hint);
}

void LobbyTreeView::rowsInserted(const QModelIndex& parent, int first, int last)
{
    const RowPath parentPath = pathOf(parent);
    const int before = shownRows();
    m_open.insertRows(parentPath, first, last - first + 1);
    RowPath firstPath = parentPath;
    firstPath.push_back(first);
    rowsChanged(parent, parentPath, first, m_open.shownRow(firstPath), shownRows() - before,
                last + 1 == model()->rowCount(parent));
    UniformRowsView::rowsInserted(parent, first, last);
}

void LobbyTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    // The base class moves the current index off the rows first, while they can still be found.
    UniformRowsView::rowsAboutToBeRemoved(parent, first, last);
    const RowPath parentPath = pathOf(parent);
    const int before = shownRows();
    RowPath firstPath = parentPath;
    firstPath.push_back(first);
    const int from = m_open.shownRow(firstPath);
    m_open.removeRows(parentPath, first, last - first + 1);
    rowsChanged(parent, parentPath, first, from, shownRows() - before, last + 1 == model()->rowCount(parent));
}

void LobbyTreeView::rowsChanged(const QModelIndex& parent, const RowPath& parentPath, int first, int from, int change,
                                bool atEnd)
{
    // Rows under a closed node are out of sight, but the node may have got or lost its branch mark.
    if (from < 0) {
        rowsShifted(parent.isValid() ? m_open.shownRow(parentPath) : -1, 0);
        return;
    }
    rowsShifted(from, change);
    // A node's last rows end the lines that some styles draw down from the sibling before them.
    if (atEnd && first > 0) {
        RowPath previous = parentPath;
        previous.push_back(first - 1);
        updateRows(m_open.shownRow(previous), from);
    }
}

QList<QMetaObject::Connection> LobbyTreeView::connectModel(QAbstractItemModel* model)
{
    const auto hold = [this](const QModelIndex& from, int, int, const QModelIndex& to) { holdOpenBelow({from, to}); };
    const auto reopen = [this](const QModelIndex& from, int, int, const QModelIndex& to) { reopenBelow({from, to}); };
    return {connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &LobbyTreeView::holdOpenBelow),
            connect(model, &QAbstractItemModel::layoutChanged, this, &LobbyTreeView::reopenBelow),
            connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, hold),
            connect(model, &QAbstractItemModel::rowsMoved, this, reopen)};
}

void LobbyTreeView::holdOpenBelow(const QList<QPersistentModelIndex>& parents)
{
    for (const QPersistentModelIndex& parent : orRoot(parents)) {
        for (const RowPath& open : m_open.openBelow(pathOf(parent)))
            m_held.emplace_back(indexOf(open));
    }
}

void LobbyTreeView::reopenBelow(const QList<QPersistentModelIndex>& parents)
{
    for (const QPersistentModelIndex& parent : orRoot(parents))
        m_open.resetBelow(pathOf(parent), model()->rowCount(parent));
    for (const QPersistentModelIndex& index : std::exchange(m_held, {}))
        markOpen(index, true);
    rowsReordered();
}

int LobbyTreeView::itemIndent(const QModelIndex& index) const
{
    return indentation() * (depthOf(index) + 1);
}

void LobbyTreeView::drawRow(QPainter& painter, QStyleOptionViewItem& option, const QModelIndex& index) const
{
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
    const int indent = indentation();
    const int depth = depthOf(index);
    QStyleOptionViewItem branch = option;
    QStyle::State common = option.state & (QStyle::State_Enabled | QStyle::State_Active);
    if (option.showDecorationSelected)
        common |= option.state & QStyle::State_Selected;
    // The item's own mark, then the lines of its ancestors to the left.
    QModelIndex at = index;
    for (int level = depth; level >= 0; --level) {
        const QModelIndex parent = at.parent();
        QStyle::State state = common;
        if (at.row() + 1 < model()->rowCount(parent))
            state |= QStyle::State_Sibling;
        if (level == depth) {
            state |= QStyle::State_Item;
            if (model()->hasChildren(at))
                state |= QStyle::State_Children;
            if (isExpanded(at))
                state |= QStyle::State_Open;
        }
        branch.rect = QRect(option.rect.left() + level * indent, option.rect.top(), indent, option.rect.height());
        branch.state = state;
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &painter, this);
        at = parent;
    }
    option.rect.setLeft(option.rect.left() + (depth + 1) * indent);
    UniformRowsView::drawRow(painter, option, index);
}

QModelIndex LobbyTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || (action != MoveLeft && action != MoveRight))
        return UniformRowsView::moveCursor(action, modifiers);
    const bool open = isExpanded(current);
    if (action == MoveLeft) {
        if (open) {
            collapse(current);
            return current;
        }
        return current.parent().isValid() ? current.parent() : current;
    }
    if (!model()->hasChildren(current))
        return current;
    if (!open) {
        expand(current);
        return current;
    }
    return model()->index(0, 0, current);
}

QModelIndex LobbyTreeView::branchAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !model()->hasChildren(index))
        return {};
    const int indent = indentation();
    const int depth = depthOf(index);
    return point.x() >= depth * indent && point.x() < (depth + 1) * indent ? index : QModelIndex();
}

void LobbyTreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex branch = branchAt(event->position().toPoint());
        if (branch.isValid()) {
            setExpanded(branch, !isExpanded(branch));
            return;
        }
    }
    UniformRowsView::mousePressEvent(event);
}

void LobbyTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // On a branch mark the press has opened or closed the node already.
    if (branchAt(point).isValid())
        return;
    const QPersistentModelIndex index = indexAt(point);
    UniformRowsView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid() && index == currentIndex() && state() == NoState &&
        model()->hasChildren(index))
        setExpanded(index, !isExpanded(index));
}

void LobbyTreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->key() == Qt::Key_Plus)
        expand(current);
    else if (current.isValid() && event->key() == Qt::Key_Minus)
        collapse(current);
    UniformRowsView::keyPressEvent(event);
}

} // namespace marlix::ui
