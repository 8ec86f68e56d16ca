#pragma once

#include <QObject>

#include "app/ui/VexaUserInfoDialog.h"

namespace marlix {

class IconLists;
class LobbySession;
class Prompter;

namespace ui {
class LobbyMenus;
}

// The windows of accounts and profiles, attached to the session and to the lobby's menus.
class AccountWindows : public QObject
{
    Q_OBJECT
public:
    // owner: the main window, over which the windows open.
    AccountWindows(LobbySession& session, ui::LobbyMenus& menus, Prompter& prompter, const IconLists& icons,
                   QWidget* owner);

    // The profiles the server sends.
    TVexaUserInfoDialog dlgInfo;
    // The login box's, for a new account.
    TVexaUserInfoDialog dlgNewUser;
};

} // namespace marlix
