#pragma once

#include "lobby/ui/LobbyListView.h"
#include "lobby/ui/LobbyMenus.h"
#include "lobby/ui/LobbyTreeView.h"

namespace marlix {

class GameHosting;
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
// TreeView_gamelist, with its ways to join a game: a double-click on a game and the menu
// `popup_joingame`.
void attachGamesTree(LobbyTreeView* view, LobbyState& state, const IconLists& icons, LobbyMenus& menus,
                     GameHosting& hosting);
// listbox_friends, with the friends menu `popup_friends`.
void attachFriendsList(LobbyListView* view, LobbyState& state, const IconLists& icons, LobbyMenus& menus);
// listbox_ignored, with the ignore menu `popup_ignorelist`.
void attachIgnoreList(LobbyListView* view, LobbyState& state, LobbyMenus& menus);

} // namespace ui
} // namespace marlix
