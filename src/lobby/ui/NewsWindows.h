#pragma once

class QAbstractButton;
class QWidget;

namespace marlix {
class Moderation;
class NewsController;
class LobbyState;
} // namespace marlix

namespace marlix::ui {

class ChatView;
class LobbyMenus;
class NewsIndicator;

// The news, tournament and announcement controls as the main window places them.
struct NewsControls
{
    QWidget* panel_news;
    ChatView* memo_news;
    NewsIndicator* animated_news;
    ChatView* tourneychat;
    QAbstractButton* button_tourney;
    QAbstractButton* button_gameslist;
    QAbstractButton* button_createannounce;
    // The announcement form: a panel the window places; its inputs are made here.
    QWidget* panel_create;
};

// Fills the announcement form, shows the news and tournament lines and views, and hands the
// form's buttons, its dragging and the tabs to the news.
void attachNews(const NewsControls& controls, NewsController& news);

// The moderator items of the player menu act on the target player.
void attachModeration(LobbyMenus& menus, LobbyState& lobby, Moderation& moderation);

} // namespace marlix::ui
