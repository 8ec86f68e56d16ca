#pragma once

#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;

namespace marlix {

class ChatController;
class IconLists;
class LobbyState;
struct ViewFonts;

namespace ui {

class ChatInput;
class ChatView;
class GameRows;
class LobbyListView;
class LobbyMenus;
class LobbyTreeView;

// `panel_gameroom`: the room the player is in, with its name and picture, the "ALERT" box, the
// ladder and leave buttons, the room chat, the players and the games hosted in it. Shown in front
// while the player is in a game room.
class GameRoomPanel : public QWidget
{
    Q_OBJECT
public:
    GameRoomPanel(LobbyState& lobby, ChatController& chat, LobbyMenus& menus, const IconLists& icons,
                  QWidget* parent = nullptr);

    // What the user does to the games tree, for hosting and joining to act on.
    GameRows* gameRows() const { return m_gameRows; }
    // Hosting's controls go below the games tree.
    void placeHostingControls(QWidget* controls);
    void applyViewFonts(const ViewFonts& fonts);

    QLabel* label_gamename;
    QLabel* image_roomimage;
    QCheckBox* checkbox_alert;
    QLabel* Label6;
    QPushButton* button_ladder;
    QPushButton* button_leavegameroom;
    ChatView* mainchat_gameroom;
    ChatInput* mychat_gameroom;
    QLabel* label_gamelist;
    LobbyListView* listbox_gameroom;
    QLabel* label_games;
    LobbyTreeView* TreeView_gamelist;
    QLabel* memo_empty;

private:
    void showRoomView();
    void showLabels();
    void showAlertChecked(bool checked);

    LobbyState& m_lobby;
    const IconLists& m_icons;
    GameRows* m_gameRows;
    QBoxLayout* m_games;
};

} // namespace ui
} // namespace marlix
