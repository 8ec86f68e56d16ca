#include "UniformRowsView.h"

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include "lobby/ui/RowsAccessibility.h"

namespace marlix::ui {

namespace {

// A scroll bar that repaints when its looks change rather than at every change of its range: over
// tens of thousands of rows a row more or less moves the slider by less than a pixel, and a scroll
// bar costs more to paint than all the rows in sight.
class RowsScrollBar : public QScrollBar
{
public:
    RowsScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderValueChange && looks() == m_painted)
            return;
        QScrollBar::sliderChange(change);
    }

    void paintEvent(QPaintEvent* event) override
    {
        m_painted = looks();
        QScrollBar::paintEvent(event);
    }

private:
    struct Looks
    {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;

        bool operator==(const Looks& other) const
        {
            return slider == other.slider && atMinimum == other.atMinimum && atMaximum == other.atMaximum;
        }
    };

    Looks looks() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }

    Looks m_painted;
};

} // namespace

UniformRowsView::UniformRowsView(QWidget* parent) : QAbstractItemView(parent)
{
    installRowsAccessibility();
    auto* bar = new RowsScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(bar);
    // The base class connected the bar it made itself.
    connect(bar, &QScrollBar::actionTriggered, this, &UniformRowsView::verticalScrollbarAction);
    connect(bar, &QScrollBar::valueChanged, this, &UniformRowsView::verticalScrollbarValueChanged);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    // Rows span the viewport; a name longer than it is cut, as a row is one line.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void UniformRowsView::setModel(QAbstractItemModel* model)
{
    if (model == QAbstractItemView::model())
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    if (model) {
        m_modelConnections = connectModel(model);
        // Rows coming and going pass rowsShifted(); these move rows without it.
        const auto changed = [this] { ++m_changes; };
        m_modelConnections << connect(model, &QAbstractItemModel::rowsMoved, this, changed)
                           << connect(model, &QAbstractItemModel::layoutChanged, this, changed)
                           << connect(model, &QAbstractItemModel::modelReset, this, changed);
    }
    m_rowHeight = 0;
    QAbstractItemView::setModel(model);
}

QList<QMetaObject::Connection> UniformRowsView::connectModel(QAbstractItemModel*)
{
    return {};
}

int UniformRowsView::rowHeight() const
{
    if (m_rowHeight > 0)
        return m_rowHeight;
    const QModelIndex first = model() ? indexAtRow(0) : QModelIndex();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int height = std::max(1, itemDelegateForIndex(first)->sizeHint(option, first).height());
    // Until there is a row to measure, the height is asked for again.
    if (first.isValid())
        m_rowHeight = height;
    return height;
}

int UniformRowsView::topRow() const
{
    return verticalScrollBar()->value();
}

int UniformRowsView::pageRows() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

int UniformRowsView::itemIndent(const QModelIndex&) const
{
    return 0;
}

QRect UniformRowsView::visualRect(const QModelIndex& index) const
{
    const int row = index.isValid() && index.model() == model() ? rowOfIndex(index) : -1;
    if (row < 0)
        return {};
    const int indent = itemIndent(index);
    return {indent, (row - topRow()) * rowHeight(), std::max(0, viewport()->width() - indent), rowHeight()};
}

QModelIndex UniformRowsView::indexAt(const QPoint& point) const
{
    if (point.y() < 0 || !model())
        return {};
    return indexAtRow(topRow() + point.y() / rowHeight());
}

void UniformRowsView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const int row = index.isValid() ? rowOfIndex(index) : -1;
    if (row < 0)
        return;
    const int page = pageRows();
    int top = topRow();
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + page)
            top = row - page + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - page + 1;
        break;
    case PositionAtCenter:
        top = row - page / 2;
        break;
    }
    verticalScrollBar()->setValue(top);
}

void UniformRowsView::doItemsLayout()
{
    // A new font, style or delegate may give rows another height.
    m_rowHeight = 0;
    QAbstractItemView::doItemsLayout();
}

void UniformRowsView::rowsShifted(int fromRow, int delta)
{
    ++m_changes;
    const int topBefore = topRow();
    updateScrollRange();
    // A new top row has had every row repainted.
    const int top = topRow();
    if (fromRow < 0 || top != topBefore || fromRow > top + pageRows())
        return;
    if (std::abs(delta) >= pageRows()) {
        viewport()->update();
        return;
    }
    if (delta != 0) {
        const int y = (std::max(fromRow, top) - top) * rowHeight();
        viewport()->scroll(0, delta * rowHeight(), QRect(0, y, viewport()->width(), viewport()->height() - y));
    }
    updateRows(fromRow - 1, fromRow);
}

void UniformRowsView::rowsReordered()
{
    ++m_changes;
    updateScrollRange();
    viewport()->update();
}

void UniformRowsView::updateRows(int first, int last)
{
    const int top = topRow();
    const int from = std::max(first, top);
    const int to = std::min(last, top + pageRows());
    if (from <= to)
        viewport()->update(0, (from - top) * rowHeight(), viewport()->width(), (to - from + 1) * rowHeight());
}

void UniformRowsView::updateScrollRange()
{
    const int page = pageRows();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(page);
    bar->setRange(0, std::max(0, shownRows() - page));
}

QModelIndex UniformRowsView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int count = shownRows();
    if (count == 0)
        return {};
    const int current = rowOfIndex(currentIndex());
    int row = current;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = current < 0 ? 0 : current - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = current + 1;
        break;
    case MovePageUp:
        row = current - pageRows();
        break;
    case MovePageDown:
        row = current + pageRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return currentIndex();
    }
    return indexAtRow(std::clamp(row, 0, count - 1));
}

int UniformRowsView::horizontalOffset() const
{
    return 0;
}

int UniformRowsView::verticalOffset() const
{
    return topRow() * rowHeight();
}

bool UniformRowsView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void UniformRowsView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect area = rect.normalized();
    const int height = rowHeight();
    const int first = std::max(0, topRow() + area.top() / height);
    const int last = std::min(shownRows() - 1, topRow() + area.bottom() / height);
    // Neighbouring rows under one parent make one range.
    QItemSelection selection;
    QModelIndex rangeStart;
    QModelIndex rangeEnd;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = indexAtRow(row);
        if (rangeEnd.isValid() && index.parent() == rangeEnd.parent() && index.row() == rangeEnd.row() + 1) {
            rangeEnd = index;
            continue;
        }
        if (rangeStart.isValid())
            selection.append(QItemSelectionRange(rangeStart, rangeEnd));
        rangeStart = rangeEnd = index;
    }
    if (rangeStart.isValid())
        selection.append(QItemSelectionRange(rangeStart, rangeEnd));
    selectionModel()->select(selection, command);
}

QRegion UniformRowsView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int height = rowHeight();
    for (const QItemSelectionRange& range : selection) {
        const int first = rowOfIndex(range.topLeft());
        const int last = rowOfIndex(range.bottomRight());
        if (first < 0 && last < 0)
            continue;
        const int from = first < 0 ? last : first;
        const int to = last < 0 ? first : last;
        region += QRect(0, (from - topRow()) * height, viewport()->width(), (to - from + 1) * height)
                      .intersected(viewport()->rect());
    }
    return region;
}

void UniformRowsView::updateGeometries()
{
    updateScrollRange();
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void UniformRowsView::paintEvent(QPaintEvent* event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QStyle::State state = base.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const int height = rowHeight();
    const int top = topRow();
    const QRect dirty = event->rect();
    const int last = std::min(shownRows() - 1, top + dirty.bottom() / height);
    for (int row = top + std::max(0, dirty.top()) / height; row <= last; ++row) {
        const QModelIndex index = indexAtRow(row);
        if (!index.isValid())
            break;
        QStyleOptionViewItem option = base;
        option.rect = QRect(0, (row - top) * height, viewport()->width(), height);
        option.state = state;
        option.state.setFlag(QStyle::State_Selected, selectionModel()->isSelected(index));
        option.state.setFlag(QStyle::State_HasFocus, focus && index == current);
        if (state & QStyle::State_Enabled) {
            const bool enabled = model()->flags(index) & Qt::ItemIsEnabled;
            option.state.setFlag(QStyle::State_Enabled, enabled);
            option.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
        }
        drawRow(painter, option, index);
    }
}

void UniformRowsView::drawRow(QPainter& painter, QStyleOptionViewItem& option, const QModelIndex& index) const
{
    itemDelegateForIndex(index)->paint(&painter, option, index);
}

void UniformRowsView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void UniformRowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (hasFocus())
        announce(current, QAccessible::Focus);
}

void UniformRowsView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!selected.isEmpty())
        announce(selected.first().topLeft(), QAccessible::SelectionAdd);
    if (!deselected.isEmpty())
        announce(deselected.first().topLeft(), QAccessible::SelectionRemove);
}

void UniformRowsView::announce(const QModelIndex& index, QAccessible::Event event)
{
    if (!QAccessible::isActive() || !index.isValid())
        return;
    const int row = rowOfIndex(index);
    if (row < 0)
        return;
    QAccessibleEvent accessibleEvent(this, event);
    accessibleEvent.setChild(row);
    QAccessible::updateAccessibility(&accessibleEvent);
}

} // namespace marlix::ui
