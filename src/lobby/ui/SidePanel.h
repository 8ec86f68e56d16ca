#pragma once

#include <QWidget>

class QLabel;
class QSplitter;
class QToolButton;

namespace marlix {

class ChatController;
class IconLists;
class LobbyState;
class NewsController;
struct ViewFonts;

namespace ui {

class ChatInput;
class ChatView;
class LobbyListView;
class LobbyMenus;
class LobbyTreeView;
class TourneyPanel;

// `panel_leftside1`: the rooms, the tournament pane and the lobby chat on tabs above, the players
// online, the friends and the ignored players on tabs below, split by `Splitter2`.
class SidePanel : public QWidget
{
    Q_OBJECT
public:
    SidePanel(LobbyState& lobby, ChatController& chat, NewsController& news, LobbyMenus& menus, const IconLists& icons,
              QWidget* parent = nullptr);

    // After a login: the rooms and the players online come to the front.
    void showFirstTabs();
    void applyViewFonts(const ViewFonts& fonts);

    QSplitter* Splitter2;
    QWidget* panel_top;
    QToolButton* button_gameslist;
    QToolButton* button_tourney;
    QToolButton* button_lobbylist;
    LobbyTreeView* lbsubjects;
    LobbyListView* lbnames;
    LobbyListView* listbox_friends;
    LobbyListView* listbox_ignored;
    QLabel* label_playerslist;
    QLabel* label_friendslist;
    QLabel* label_ignorelist;
    ChatView* listbox_alerts;
    ChatInput* mychat;
    TourneyPanel* tourney;

private:
    void showCounts();

    LobbyState& m_lobby;
};

} // namespace ui
} // namespace marlix
