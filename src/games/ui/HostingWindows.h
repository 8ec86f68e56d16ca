#pragma once

#include <QObject>

class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace marlix {

class GameHosting;
class IconLists;
class Invitations;
class LobbyState;
class TInvited;

namespace ui {

class LobbyMenus;

// The game panel's hosting controls over the hosting controller: the host and private buttons, the
// assisted-hosting picture, the "cannot host" help panel, the invite items of the player menus and
// the invitation window. The frame places the controls; this keeps them as the controller says.
class HostingWindows : public QObject
{
    Q_OBJECT
public:
    // label_ingame: the frame's status label for the game the player is in. mainWindow: the help
    // panel floats over it and the invitation window belongs to it.
    HostingWindows(GameHosting& hosting, Invitations& invitations, LobbyState& lobby, LobbyMenus& menus,
                   const IconLists& icons, QLabel* label_ingame, QWidget* mainWindow);

    // The menu items: "Lobby Assisted Hosting" (checkable) and "Restore Socket".
    void attachMenus(QAction* LobbyAssistedHosting1, QAction* RestoreSockets1);

    QPushButton* button_host;
    QPushButton* button_private;
    QToolButton* image_connection;
    QPushButton* button_cannothost;
    QFrame* panel_hosting;
    QPushButton* button_Hosting;
    TInvited* invited;

private:
    void showView();

    GameHosting& m_hosting;
    const IconLists& m_icons;
    LobbyMenus& m_menus;
    QLabel* label_ingame;
    QAction* m_assistedItem = nullptr;
};

} // namespace ui
} // namespace marlix
