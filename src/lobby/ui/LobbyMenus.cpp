#include "LobbyMenus.h"

namespace marlix::ui {

namespace {

QAction* item(QMenu& menu, const char* name, const QString& caption)
{
    QAction* action = menu.addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void separator(QMenu& menu, const char* name)
{
    menu.addSeparator()->setObjectName(QString::fromLatin1(name));
}

} // namespace

LobbyMenus::LobbyMenus(LobbyState& state, QObject* parent) : QObject(parent)
{
    popup_player.setObjectName(QStringLiteral("popup_player"));
    SendPrivateMessage1 = item(popup_player, "SendPrivateMessage1", QStringLiteral("Send Private Message"));
    ViewProfile1 = item(popup_player, "ViewProfile1", QStringLiteral("View Profile"));
    InviteToJoin1 = item(popup_player, "InviteToJoin1", QStringLiteral("Invite To Join"));
    separator(popup_player, "N3");
    AddFriend1 = item(popup_player, "AddFriend1", QStringLiteral("Add Friend"));
    Ignore1 = item(popup_player, "Ignore1", QStringLiteral("Ignore"));
    separator(popup_player, "N5");
    Silence1.setObjectName(QStringLiteral("Silence1"));
    Silence1.setTitle(QStringLiteral("Silence"));
    N5Minutes1 = item(Silence1, "N5Minutes1", QStringLiteral("5 Minutes"));
    N30Minutes1 = item(Silence1, "N30Minutes1", QStringLiteral("30 Minutes"));
    N60Minutes1 = item(Silence1, "N60Minutes1", QStringLiteral("60 Minutes"));
    popup_player.addMenu(&Silence1);
    RemoveSilence1 = item(popup_player, "RemoveSilence1", QStringLiteral("Remove Silence"));
    Kick1 = item(popup_player, "Kick1", QStringLiteral("Kick"));

    popup_rooms.setObjectName(QStringLiteral("popup_rooms"));
    JoinGameRoom1 = item(popup_rooms, "JoinGameRoom1", QStringLiteral("Join Game Room"));
    separator(popup_rooms, "N9");
    ViewGameDescription1 = item(popup_rooms, "ViewGameDescription1", QStringLiteral("View Game Description"));
    menu_favs = item(popup_rooms, "menu_favs", QStringLiteral("Move to Favorite Games List"));

    popup_friends.setObjectName(QStringLiteral("popup_friends"));
    SendPrivateMessage2 = item(popup_friends, "SendPrivateMessage2", QStringLiteral("Send Private Message"));
    ViewProfile2 = item(popup_friends, "ViewProfile2", QStringLiteral("View Profile"));
    separator(popup_friends, "N11");
    JoinSameGameLobby1 = item(popup_friends, "JoinSameGameLobby1", QStringLiteral("Join Same Game Lobby"));
    invitetojoin2 = item(popup_friends, "invitetojoin2", QStringLiteral("Invite to"));
    separator(popup_friends, "N10");
    RemoveFriend1 = item(popup_friends, "RemoveFriend1", QStringLiteral("Remove Friend"));

    popup_ignorelist.setObjectName(QStringLiteral("popup_ignorelist"));
    DeleteFromIgnoreList1 = item(popup_ignorelist, "DeleteFromIgnoreList1", QStringLiteral("Delete From Ignore List"));

    connect(AddFriend1, &QAction::triggered, &state, &LobbyState::AddFriend1Click);
    connect(Ignore1, &QAction::triggered, &state, &LobbyState::Ignore1Click);
    connect(JoinGameRoom1, &QAction::triggered, &state, &LobbyState::JoinGameRoom1Click);
    connect(JoinSameGameLobby1, &QAction::triggered, &state, &LobbyState::JoinSameGameLobby1Click);
    connect(RemoveFriend1, &QAction::triggered, &state, &LobbyState::RemoveFriend1Click);
    connect(DeleteFromIgnoreList1, &QAction::triggered, &state, &LobbyState::DeleteFromIgnoreList1Click);
    for (QAction* invite : {InviteToJoin1, invitetojoin2})
        connect(invite, &QAction::triggered, this, [this, &state] { emit inviteRequested(state.targetPlayer()); });
}

void LobbyMenus::setInviteCaption(const QString& caption)
{
    InviteToJoin1->setText(caption);
    invitetojoin2->setText(caption);
}

void LobbyMenus::prepare(const PlayerMenuState& state)
{
    for (QAction* moderation : {Silence1.menuAction(), RemoveSilence1, Kick1})
        moderation->setVisible(state.moderatorItemsVisible);
    for (QAction* towardOthers : {SendPrivateMessage1, AddFriend1, Ignore1})
        towardOthers->setEnabled(!state.targetIsSelf);
    ViewProfile1->setEnabled(true);
    InviteToJoin1->setVisible(state.inviteVisible);
}

void LobbyMenus::prepare(const FriendsMenuState& state)
{
    for (QAction* online : {SendPrivateMessage2, ViewProfile2, JoinSameGameLobby1, invitetojoin2})
        online->setEnabled(state.friendOnline);
    invitetojoin2->setVisible(state.inviteVisible);
}

void LobbyMenus::prepare(const RoomMenuState& state)
{
    // A request on no node keeps the caption of the last one.
    if (!state.favsCaption.isEmpty())
        menu_favs->setText(state.favsCaption);
}

} // namespace marlix::ui
