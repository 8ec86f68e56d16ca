#include "LobbyViews.h"

#include <functional>

#include <QMouseEvent>
#include <QScrollBar>

#include "art/IconLists.h"
#include "lobby/LobbyState.h"
#include "lobby/ui/LobbyDelegates.h"

namespace marlix::ui {

namespace {

// Hands a view's mouse presses (any button) and double-clicks to the lobby state.
class MouseHook : public QObject
{
public:
    using Handler = std::function<void(const QPoint& position)>;

    MouseHook(QAbstractItemView* view, Handler press, Handler doubleClick)
        : QObject(view), m_press(std::move(press)), m_doubleClick(std::move(doubleClick))
    {
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            m_press(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::MouseButtonDblClick && m_doubleClick)
            m_doubleClick(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    }

private:
    Handler m_press;
    Handler m_doubleClick;
};

constexpr int kIgnoreRowHeight = 14;
// Rows of the trees hold their picture with a pixel to spare above and below.
constexpr int kRoomRowHeight = IconLists::kSmallIconSize + 2;
constexpr int kGameRowHeight = IconLists::kLevelIconSize + 2;

void prepareView(QAbstractItemView* view, QAbstractItemModel* model, QAbstractItemDelegate* delegate)
{
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
}

// Calls opened with the rows a tree's top level gained. Many new rows come as one change of the
// model's layout, after which any top-level row may be new.
void onNewTopLevelRows(QAbstractItemModel& model, QObject* context, std::function<void(int first, int last)> opened)
{
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, context,
                     [opened](const QModelIndex& parent, int first, int last) {
                         if (!parent.isValid())
                             opened(first, last);
                     });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, context,
                     [&model, opened](const QList<QPersistentModelIndex>& parents) {
                         if (parents.isEmpty())
                             opened(0, model.rowCount() - 1);
                     });
}

// Keeps a list's top row and selected row by number across every change of its model: the players
// in those rows change, the user's place in the list does not.
class RowKeeper : public QObject
{
public:
    // Made before the view gets its model: the place must be taken before the view's own
    // reactions to a removal move the selection.
    RowKeeper(LobbyListView* view, QAbstractItemModel& model) : QObject(view), m_view(view)
    {
        connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, &RowKeeper::remember);
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &RowKeeper::remember);
        connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this, &RowKeeper::remember);
    }

    // Called once the view shows the model: the place is put back after the view and its
    // selection have followed a change.
    void followChanges()
    {
        QAbstractItemModel* model = m_view->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &RowKeeper::restore);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &RowKeeper::restore);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RowKeeper::restore);
    }

private:
    void remember()
    {
        m_top = m_view->verticalScrollBar()->value();
        const QModelIndex current = m_view->currentIndex();
        m_selected = m_view->selectionModel()->isSelected(current) ? current.row() : -1;
    }

    void restore()
    {
        if (m_selected >= 0) {
            QItemSelectionModel* selection = m_view->selectionModel();
            const QModelIndex selected = m_view->model()->index(m_selected, 0);
            if (!selected.isValid()) {
                selection->clear();
            } else if (selected != m_view->currentIndex() || !selection->isSelected(selected)) {
                // The row is put back in place, not scrolled to.
                const bool autoScroll = m_view->hasAutoScroll();
                m_view->setAutoScroll(false);
                selection->setCurrentIndex(selected, QItemSelectionModel::ClearAndSelect);
                m_view->setAutoScroll(autoScroll);
            }
        }
        // The scroll bar counts rows, so its value is the top row.
        m_view->verticalScrollBar()->setValue(m_top);
    }

    LobbyListView* m_view;
    int m_top = 0;
    int m_selected = -1;
};

// Calls popup with the menu's global position when the view asks for a context menu.
void onContextMenu(QAbstractItemView* view, std::function<void(const QPoint& local, const QPoint& global)> popup)
{
    QObject::connect(view, &QWidget::customContextMenuRequested, view,
                     [view, popup](const QPoint& pos) { popup(pos, view->viewport()->mapToGlobal(pos)); });
}

// A list of players (the player lists, the friends list): a press sets the row and the target, a
// double-click asks the state what to do with the target, and the menu opens as the state decides.
template <class MenuState>
void hookPlayerRows(QAbstractItemView* view, LobbyState& state, LobbyMenus& menus, std::function<void(int row)> press,
                    std::function<MenuState()> decide, QMenu& menu)
{
    new MouseHook(
        view, [view, press](const QPoint& pos) { press(view->indexAt(pos).row()); },
        [&state, &menus](const QPoint&) {
            emit menus.playerDoubleClicked(state.lbnamesDblClick(), state.targetPlayer());
        });
    onContextMenu(view, [&menus, &menu, decide](const QPoint&, const QPoint& global) {
        const MenuState decided = decide();
        if (!decided.open)
            return;
        menus.prepare(decided);
        menu.popup(global);
    });
}

} // namespace

void attachPlayerList(LobbyListView* view, LobbyState& state, PlayerListModel& list, const IconLists& icons,
                      LobbyMenus& menus)
{
    auto* keeper = new RowKeeper(view, list);
    prepareView(view, &list, new PlayerListDelegate(state, icons, view));
    keeper->followChanges();
    hookPlayerRows<PlayerMenuState>(
        view, state, menus, [&state, &list](int row) { state.lbnamesMouseDown(list, row); },
        [&state] { return state.lbnamesContextPopup(); }, menus.popup_player);
}

void attachRoomsTree(LobbyTreeView* view, LobbyState& state, const IconLists& icons, LobbyMenus& menus)
{
    RoomsTreeModel& tree = state.lbsubjects();
    prepareView(view, &tree,
                new TreeIconDelegate([&icons](int icon) { return icons.gameIcon(icon); }, kRoomRowHeight, view));
    new MouseHook(
        view, [](const QPoint&) {}, [view, &state](const QPoint&) { state.lbsubjectsDblClick(view->currentIndex()); });
    QObject::connect(view, &LobbyTreeView::expanded, &state, &LobbyState::lbsubjectsExpanded);
    QObject::connect(view, &LobbyTreeView::collapsed, &state, &LobbyState::lbsubjectsCollapsed);
    QObject::connect(&state, &LobbyState::expandRoomNode, view, &LobbyTreeView::expand);
    // Categories open as they were left, unless they were left collapsed.
    onNewTopLevelRows(tree, view, [view, &tree](int first, int last) {
        for (int row = first; row <= last; ++row) {
            const QModelIndex category = tree.index(row, 0);
            if (tree.isCategoryExpanded(category.data(SortedNodeModel::TextRole).toByteArray()))
                view->expand(category);
        }
    });
    onContextMenu(view, [view, &state, &menus](const QPoint& local, const QPoint& global) {
        const QModelIndex pressed = view->indexAt(local);
        if (pressed.isValid())
            view->setCurrentIndex(pressed);
        const RoomMenuState menu = state.lbsubjectsContextPopup(view->currentIndex());
        menus.prepare(menu);
        if (menu.open)
            menus.popup_rooms.popup(global);
    });
}

GameRows* attachGamesTree(LobbyTreeView* view, LobbyState& state, const IconLists& icons)
{
    GamesTreeModel& games = state.TreeView_gamelist();
    // A game's own row has no picture, its players' rows have their level's.
    prepareView(view, &games,
                new TreeIconDelegate([&icons](int level) { return icons.levelIcon(level); }, kGameRowHeight, view));
    // A game shows its players at once.
    onNewTopLevelRows(games, view, [view, &games](int first, int last) {
        for (int row = first; row <= last; ++row)
            view->expand(games.index(row, 0));
    });
    // A game's entry is a top-level row; its players below it join nothing.
    const auto gameText = [](const QModelIndex& index) {
        const SortedNodeModel::Node* node = SortedNodeModel::nodeAt(index);
        return node && !index.parent().isValid() ? node->text : QByteArray();
    };
    auto* rows = new GameRows(view);
    new MouseHook(
        view,
        [view, rows, gameText](const QPoint& pos) {
            emit rows->gamePressed(view->branchAt(pos).isValid() ? QByteArray() : gameText(view->indexAt(pos)));
        },
        [view, rows, gameText](const QPoint&) { emit rows->gameActivated(gameText(view->currentIndex())); });
    onContextMenu(view, [view, rows, gameText](const QPoint&, const QPoint& global) {
        emit rows->gameMenuRequested(gameText(view->currentIndex()), global);
    });
    return rows;
}

void attachFriendsList(LobbyListView* view, LobbyState& state, const IconLists& icons, LobbyMenus& menus)
{
    prepareView(view, &state.listbox_friends(), new FriendsListDelegate(state, icons, view));
    hookPlayerRows<FriendsMenuState>(
        view, state, menus, [&state](int row) { state.listbox_friendsMouseDown(row); },
        [&state] { return state.listbox_friendsContextPopup(); }, menus.popup_friends);
}

void attachIgnoreList(LobbyListView* view, LobbyState& state, LobbyMenus& menus)
{
    prepareView(view, &state.listbox_ignored(), new FixedHeightDelegate(kIgnoreRowHeight, view));
    new MouseHook(view, [view, &state](const QPoint& pos) { state.listbox_ignoredMouseDown(view->indexAt(pos).row()); },
                  {});
    onContextMenu(view, [&menus](const QPoint&, const QPoint& global) { menus.popup_ignorelist.popup(global); });
}

} // namespace marlix::ui
