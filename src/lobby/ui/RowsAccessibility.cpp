#include "RowsAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

#include "lobby/ui/LobbyListView.h"
#include "lobby/ui/LobbyTreeView.h"

namespace marlix::ui {

namespace {

// One shown row. It holds its model index, so it stays with its entry while rows around it come
// and go, and is gone when the entry goes.
class RowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    RowAccessible(UniformRowsView* view, const QModelIndex& index, QAccessible::Role role)
        : m_view(view), m_index(index), m_role(role)
    {}

    const QPersistentModelIndex& index() const { return m_index; }

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return m_role; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        if (kind == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        if (kind != QAccessible::Name)
            return {};
        const QString reading = m_index.data(Qt::AccessibleTextRole).toString();
        return reading.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : reading;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_view->visualRect(m_index);
        return {m_view->viewport()->mapToGlobal(local.topLeft()), local.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QRect local = m_view->visualRect(m_index);
        state.offscreen = !local.isValid() || !m_view->viewport()->rect().intersects(local);
        state.selectable = true;
        state.selected = isSelected();
        state.focusable = true;
        state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        if (const auto* tree = qobject_cast<const LobbyTreeView*>(m_view.data());
            tree && m_view->model()->hasChildren(m_index)) {
            state.expandable = true;
            state.expanded = tree->isExpanded(m_index);
            state.collapsed = !state.expanded;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override { return isValid() && m_view->selectionModel()->isSelected(m_index); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return isValid() ? m_view->rowOfIndex(m_index) : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<UniformRowsView> m_view;
    QPersistentModelIndex m_index;
    QAccessible::Role m_role;
};

// A view as a list or a tree whose children are its shown rows, one column each.
class RowsViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    RowsViewAccessible(UniformRowsView* view, QAccessible::Role role, QAccessible::Role rowRole)
        : QAccessibleWidget(view, role), m_rowRole(rowRole)
    {}

    ~RowsViewAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    UniformRowsView* view() const { return static_cast<UniformRowsView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return view()->shownRows(); }

    QAccessibleInterface* child(int row) const override
    {
        // Rows may have moved since without a word to assistive technology, when it was not listening.
        if (m_seenChanges != view()->changeCount())
            rekey();
        const auto kept = m_rows.constFind(row);
        if (kept != m_rows.cend())
            return QAccessible::accessibleInterface(*kept);
        const QModelIndex index = view()->indexAtRow(row);
        if (!index.isValid())
            return nullptr;
        auto* made = new RowAccessible(view(), index, m_rowRole);
        m_rows.insert(row, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        return row && row->isValid() ? view()->rowOfIndex(row->index()) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        if (!view()->viewport()->rect().contains(local))
            return nullptr;
        const QModelIndex index = view()->indexAt(local);
        return index.isValid() ? child(view()->rowOfIndex(index)) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const int row = view()->hasFocus() ? view()->rowOfIndex(view()->currentIndex()) : -1;
        return row >= 0 ? child(row) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override { return column == 0 ? child(row) : nullptr; }
    int columnCount() const override { return 1; }
    int rowCount() const override { return view()->shownRows(); }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    int selectedCellCount() const override { return static_cast<int>(selectedRows().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }

    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (const int row : selectedRows()) {
            if (QAccessibleInterface* cell = child(row))
                cells.append(cell);
        }
        return cells;
    }

    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (const QModelIndex& index : view()->selectionModel()->selectedIndexes()) {
            const int row = view()->rowOfIndex(index);
            if (row >= 0)
                rows.append(row);
        }
        return rows;
    }

    bool isRowSelected(int row) const override
    {
        const QModelIndex index = view()->indexAtRow(row);
        return index.isValid() && view()->selectionModel()->isSelected(index);
    }

    bool selectRow(int row) override { return choose(row, QItemSelectionModel::ClearAndSelect); }
    bool unselectRow(int row) override { return choose(row, QItemSelectionModel::Deselect); }

    // Rows moved: each row already handed out is filed under its new place, or let go when its
    // entry is gone.
    void modelChange(QAccessibleTableModelChangeEvent*) override { rekey(); }

private:
    bool choose(int row, QItemSelectionModel::SelectionFlags command)
    {
        const QModelIndex index = view()->indexAtRow(row);
        if (!index.isValid())
            return false;
        view()->selectionModel()->select(index, command | QItemSelectionModel::Rows);
        return true;
    }

    void rekey() const
    {
        QHash<int, QAccessible::Id> kept;
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            const auto* row = static_cast<RowAccessible*>(QAccessible::accessibleInterface(it.value()));
            const int now = row && row->isValid() ? view()->rowOfIndex(row->index()) : -1;
            if (now >= 0 && !kept.contains(now))
                kept.insert(now, it.value());
            else
                QAccessible::deleteAccessibleInterface(it.value());
        }
        m_rows.swap(kept);
        m_seenChanges = view()->changeCount();
    }

    QAccessible::Role m_rowRole;
    // The rows handed out so far by their shown row; they are registered with the accessibility
    // cache, which gives them their ids, and deleted with the view.
    mutable QHash<int, QAccessible::Id> m_rows;
    mutable int m_seenChanges = 0;
};

QAccessibleInterface* rowsViewInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String(LobbyListView::staticMetaObject.className()))
        return new RowsViewAccessible(static_cast<LobbyListView*>(object), QAccessible::List, QAccessible::ListItem);
    if (className == QLatin1String(LobbyTreeView::staticMetaObject.className()))
        return new RowsViewAccessible(static_cast<LobbyTreeView*>(object), QAccessible::Tree, QAccessible::TreeItem);
    return nullptr;
}

} // namespace

void installRowsAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(rowsViewInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace marlix::ui
