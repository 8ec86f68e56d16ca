#pragma once

#include "lobby/ui/LobbyMenus.h"

class QListView;
class QTreeView;

namespace marlix {

class IconLists;
class LobbyState;
class PlayerListModel;

namespace ui {

// Each call gives one of the window's views its model, its drawing, its mouse handling and its
// menu; the view must outlive nothing it is given (state, icons and menus outlive the view).

// lbnames or listbox_gameroom, with the player menu `popup_player`. The list keeps its top row and
// its selected row, by number, across every update.
void attachPlayerList(QListView* view, LobbyState& state, PlayerListModel& list, const IconLists& icons,
                      LobbyMenus& menus);
// lbsubjects, with the room menu `popup_rooms`.
void attachRoomsTree(QTreeView* view, LobbyState& state, const IconLists& icons, LobbyMenus& menus);
// TreeView_gamelist.
void attachGamesTree(QTreeView* view, LobbyState& state, const IconLists& icons);
// listbox_friends, with the friends menu `popup_friends`.
void attachFriendsList(QListView* view, LobbyState& state, const IconLists& icons, LobbyMenus& menus);
// listbox_ignored, with the ignore menu `popup_ignorelist`.
void attachIgnoreList(QListView* view, LobbyState& state, LobbyMenus& menus);

} // namespace ui
} // namespace marlix
