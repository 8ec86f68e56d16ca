#include "AccountWindows.h"

#include "app/LobbySession.h"
#include "lobby/ui/LobbyMenus.h"

namespace marlix {

AccountWindows::AccountWindows(LobbySession& session, ui::LobbyMenus& menus, Prompter& prompter, const IconLists& icons,
                               QWidget* owner)
    : QObject(owner), dlgInfo(prompter, icons, owner), dlgNewUser(prompter, icons, owner)
{
    dlgInfo.Title = QStringLiteral("Marlix Lobby User Info");
    ProfileController& profiles = session.profiles();
    LobbyState& lobby = session.lobby();
    // Both menus act on the target player, which the friends list sets too.
    for (QAction* viewProfile : {menus.ViewProfile1, menus.ViewProfile2})
        connect(viewProfile, &QAction::triggered, &profiles,
                [&profiles, &lobby] { profiles.ViewProfileClick(lobby.targetPlayer()); });
}

} // namespace marlix
