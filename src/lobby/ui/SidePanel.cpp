#include "lobby/ui/SidePanel.h"

#include <QButtonGroup>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "lobby/LobbyState.h"
#include "lobby/ui/ChatInput.h"
#include "lobby/ui/ChatView.h"
#include "lobby/ui/ChatWindows.h"
#include "lobby/ui/LobbyViews.h"
#include "lobby/ui/NewsWindows.h"
#include "platform/ObjectNames.h"
#include "settings/WindowLayout.h"
#include "widgets/Panels.h"
#include "widgets/ViewFonts.h"

namespace marlix::ui {

SidePanel::SidePanel(LobbyState& lobby, ChatController& chat, NewsController& news, LobbyMenus& menus,
                     const IconLists& icons, QWidget* parent)
    : QWidget(parent), m_lobby(lobby)
{
    setObjectName(QStringLiteral("panel_leftside1"));
    setMinimumWidth(kMinPanelLeftside1Width);
    Splitter2 = named(new QSplitter(Qt::Vertical), "Splitter2");
    Splitter2->setChildrenCollapsible(false);

    auto* upperTabs = new QButtonGroup(this);
    button_gameslist = tabButton("button_gameslist", QStringLiteral("Games"), upperTabs);
    lbsubjects = named(new LobbyTreeView, "lbsubjects");
    lbsubjects->setAccessibleName(QStringLiteral("Games"));
    listbox_alerts = named(new ChatView, "listbox_alerts");
    listbox_alerts->setAccessibleName(QStringLiteral("Lobby Chat"));
    mychat = named(new ChatInput, "mychat");
    mychat->setAccessibleName(QStringLiteral("Lobby Chat message"));
    auto* alerts = panel("panel_alerts");
    auto* alertsLayout = new QVBoxLayout(alerts);
    alertsLayout->setContentsMargins(0, 0, 0, 0);
    alertsLayout->addWidget(listbox_alerts, 1);
    alertsLayout->addWidget(mychat);
    tourney = new TourneyPanel(news);
    button_tourney = tabButton("button_tourney", QStringLiteral("Tourney"), upperTabs);
    auto* topStack = named(new QStackedWidget, "stack_top");
    panel_top = tabbedPanels("panel_top", topStack,
                             {{button_gameslist, singleViewPanel("panel_gameslist", lbsubjects)},
                              {button_tourney, tourney},
                              {tabButton("button_alerts", QStringLiteral("Lobby Chat"), upperTabs), alerts}});
    panel_top->setMinimumHeight(kMinPanelTopHeight);

    auto* lowerTabs = new QButtonGroup(this);
    button_lobbylist = tabButton("button_lobbylist", QStringLiteral("Online"), lowerTabs);
    lbnames = named(new LobbyListView, "lbnames");
    listbox_friends = named(new LobbyListView, "listbox_friends");
    listbox_ignored = named(new LobbyListView, "listbox_ignored");
    label_playerslist = headingLabel("label_playerslist");
    label_friendslist = headingLabel("label_friendslist");
    label_ignorelist = headingLabel("label_ignorelist");
    // The headings count the players as well; a list tells its number of rows by itself.
    lbnames->setAccessibleName(QStringLiteral("Players Online"));
    listbox_friends->setAccessibleName(QStringLiteral("Friends List"));
    listbox_ignored->setAccessibleName(QStringLiteral("Ignored List"));
    auto* bottomStack = named(new QStackedWidget, "stack_bottom");
    auto* panel_bottom =
        tabbedPanels("panel_bottom", bottomStack,
                     {{button_lobbylist, singleViewPanel("panel_lobbylist", lbnames, label_playerslist)},
                      {tabButton("button_Friendslist", QStringLiteral("Friends"), lowerTabs),
                       singleViewPanel("panel_friendslist", listbox_friends, label_friendslist)},
                      {tabButton("button_ignorelist", QStringLiteral("Ignored"), lowerTabs),
                       singleViewPanel("panel_ignorelist", listbox_ignored, label_ignorelist)}});
    panel_bottom->setMinimumHeight(kMinPanelBottomHeight);

    Splitter2->addWidget(panel_top);
    Splitter2->addWidget(panel_bottom);
    // The upper pane keeps its height as the window grows; the lower one takes the rest.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter2);

    attachRoomsTree(lbsubjects, lobby, icons, menus);
    attachPlayerList(lbnames, lobby, lobby.lbnames(), icons, menus);
    attachFriendsList(listbox_friends, lobby, icons, menus);
    attachIgnoreList(listbox_ignored, lobby, menus);
    attachLobbyChat(listbox_alerts, mychat, chat);
    tourney->attachTabs(button_tourney, button_gameslist);
    connect(&lobby, &LobbyState::labelsChanged, label_playerslist,
            [this] { label_playerslist->setText(m_lobby.playersOnlineText()); });
    for (QAbstractItemModel* list : {static_cast<QAbstractItemModel*>(&lobby.listbox_friends()),
                                     static_cast<QAbstractItemModel*>(&lobby.listbox_ignored())}) {
        connect(list, &QAbstractItemModel::rowsInserted, this, &SidePanel::showCounts);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &SidePanel::showCounts);
        connect(list, &QAbstractItemModel::modelReset, this, &SidePanel::showCounts);
    }
    label_playerslist->setText(lobby.playersOnlineText());
    showCounts();
}

void SidePanel::showFirstTabs()
{
    button_gameslist->click();
    button_lobbylist->click();
}

void SidePanel::applyViewFonts(const ViewFonts& fonts)
{
    tourney->applyViewFonts(fonts);
    marlix::applyViewFonts(fonts, {}, {listbox_friends, lbsubjects, lbnames, listbox_alerts});
}

void SidePanel::showCounts()
{
    label_friendslist->setText(m_lobby.friendsListText());
    label_ignorelist->setText(m_lobby.ignoredListText());
}

} // namespace marlix::ui
