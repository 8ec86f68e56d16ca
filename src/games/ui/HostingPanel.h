#pragma once

#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

namespace marlix {

class GameHosting;
class IconLists;
class Invitations;
class TInvited;

namespace ui {

class SwitchButton;

// The game room's hosting controls over the hosting controller, in one row: the host and private
// buttons, the assisted-hosting picture and "Help - I Can't Host". Beside the row it keeps what
// else hosting shows: the line naming the game the player is in, the help panel floating over the
// main window, the games tree's join menu and the invitation window.
class HostingPanel : public QWidget
{
    Q_OBJECT
public:
    // mainWindow: the help panel floats over it and the invitation window belongs to it.
    HostingPanel(GameHosting& hosting, Invitations& invitations, const IconLists& icons, QWidget* mainWindow);

    // The menu items: "Lobby Assisted Hosting" (checkable) and "Restore Socket".
    void attachMenus(QAction* LobbyAssistedHosting1, QAction* RestoreSockets1);
    // The join menu `popup_joingame` at the position, when the game pressed last offers a join.
    void showJoinMenu(const QPoint& globalPosition);
    // The controls as the controller has them; entering a room shows the switch as the setting has it.
    void showView();

    // Not in the row: the frame places it with the room's status.
    QLabel* label_ingame;
    QPushButton* button_host;
    QPushButton* button_private;
    // Gives up a game on its way: a join waiting for its answer, a program that has not arrived.
    QPushButton* button_cancelgame;
    SwitchButton* image_connection;
    QPushButton* button_cannothost;
    QFrame* panel_hosting;
    QPushButton* button_Hosting;
    QMenu* popup_joingame;
    QAction* JoinGame1;
    TInvited* invited;

signals:
    // "HOST A GAME": the room to host in is the lobby's to say.
    void hostRequested();

private:
    GameHosting& m_hosting;
    const IconLists& m_icons;
    QAction* m_assistedItem = nullptr;
};

} // namespace ui
} // namespace marlix
