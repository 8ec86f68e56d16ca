#pragma once

#include <QAction>
#include <QByteArray>
#include <QMenu>
#include <QObject>

#include "lobby/LobbyState.h"

namespace marlix::ui {

// The pop-up menus of the lobby's lists and trees, each item named as the window names it. The
// items the lobby state carries out are connected to it here; those that belong to other parts
// (messages, profiles, moderation, the game description and the favourites) are left for the
// program to connect; the invite items tell whom to invite.
class LobbyMenus : public QObject
{
    Q_OBJECT
public:
    explicit LobbyMenus(LobbyState& state, QObject* parent = nullptr);

    // Shows or hides and enables or greys out the items as a menu state says.
    void prepare(const PlayerMenuState& state);
    void prepare(const FriendsMenuState& state);
    void prepare(const RoomMenuState& state);

    QMenu popup_player;
    QAction* SendPrivateMessage1;
    QAction* ViewProfile1;
    QAction* InviteToJoin1;
    QAction* AddFriend1;
    QAction* Ignore1;
    QMenu Silence1;
    QAction* N5Minutes1;
    QAction* N30Minutes1;
    QAction* N60Minutes1;
    QAction* RemoveSilence1;
    QAction* Kick1;

    QMenu popup_rooms;
    QAction* JoinGameRoom1;
    QAction* ViewGameDescription1;
    QAction* menu_favs;

    QMenu popup_friends;
    QAction* SendPrivateMessage2;
    QAction* ViewProfile2;
    QAction* JoinSameGameLobby1;
    QAction* invitetojoin2;
    QAction* RemoveFriend1;

    QMenu popup_ignorelist;
    QAction* DeleteFromIgnoreList1;

    // The two invite items read as the game the player hosts ("Invite to Join Plonk").
    void setInviteCaption(const QString& caption);

signals:
    // A double-click in a player list or the friends list, decided for the target player.
    void playerDoubleClicked(DoubleClickAction action, const QByteArray& target);
    // An invite item of the player menu or the friends menu, for the target player.
    void inviteRequested(const QByteArray& name);
};

} // namespace marlix::ui
