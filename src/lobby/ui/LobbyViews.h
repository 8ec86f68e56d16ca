#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>

#include "lobby/ui/LobbyListView.h"
#include "lobby/ui/LobbyMenus.h"
#include "lobby/ui/LobbyTreeView.h"

namespace marlix {

class IconLists;
class LobbyState;
class PlayerListModel;

namespace ui {

// Each call gives one of the window's views its model, its drawing, its mouse handling and its
// menu; the view must outlive nothing it is given (state, icons and menus outlive the view).

// lbnames or listbox_gameroom, with the player menu `popup_player`. The list keeps its top row and
// its selected row, by number, across every update.
void attachPlayerList(LobbyListView* view, LobbyState& state, PlayerListModel& list, const IconLists& icons,
                      LobbyMenus& menus);
// lbsubjects, with the room menu `popup_rooms`.
void attachRoomsTree(LobbyTreeView* view, LobbyState& state, const IconLists& icons, LobbyMenus& menus);
// What the user does to the games tree, told as the game entry concerned ("host - room", or empty
// for a press beside every game): joining is the games' business, not the tree's.
class GameRows : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void gamePressed(const QByteArray& entry);
    void gameActivated(const QByteArray& entry);
    void gameMenuRequested(const QByteArray& entry, const QPoint& globalPosition);
};

// TreeView_gamelist: a game's players open below it; presses, double-clicks and menu requests on
// a game's row come out of the returned object, which the view owns.
GameRows* attachGamesTree(LobbyTreeView* view, LobbyState& state, const IconLists& icons);
// listbox_friends, with the friends menu `popup_friends`.
void attachFriendsList(LobbyListView* view, LobbyState& state, const IconLists& icons, LobbyMenus& menus);
// listbox_ignored, with the ignore menu `popup_ignorelist`.
void attachIgnoreList(LobbyListView* view, LobbyState& state, LobbyMenus& menus);

} // namespace ui
} // namespace marlix
