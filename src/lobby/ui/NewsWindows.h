#pragma once

#include <QFrame>
#include <QWidget>

class QAbstractButton;
class QPushButton;

namespace marlix {
class Moderation;
class NewsController;
class LobbyState;
struct ViewFonts;
} // namespace marlix

namespace marlix::ui {

class ChatView;
class LobbyMenus;
class NewsIndicator;

// `panel_news`: the heading "CURRENT NEWS" over the news pane `memo_news`, shown and brought to the
// front when news arrives, wherever the user is; "Close News" hides it again. Beside it the news
// indicator `animated_news`, which the frame places with the status line; a click on it opens the
// news.
class NewsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit NewsPanel(NewsController& news, QWidget* parent = nullptr);

    void applyViewFonts(const ViewFonts& fonts);

    ChatView* memo_news;
    NewsIndicator* animated_news;
};

// `panel_tourney`: the tournament pane `tourneychat` under its heading, with "Announce a
// Tournament".
class TourneyPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TourneyPanel(NewsController& news, QWidget* parent = nullptr);

    // The tab buttons of the tournament pane and of the rooms: the tournament tab's highlight
    // and which of the two the user chose.
    void attachTabs(QAbstractButton* button_tourney, QAbstractButton* button_gameslist);
    void applyViewFonts(const ViewFonts& fonts);

    ChatView* tourneychat;
    QPushButton* button_createannounce;

private:
    NewsController& m_news;
};

// `panel_create`: the tournament announcement form, floating over its parent, dragged by its title
// and kept inside the parent when dropped.
class AnnouncementPanel : public QFrame
{
    Q_OBJECT
public:
    AnnouncementPanel(NewsController& news, QWidget* parent);
};

// The moderator items of the player menu act on the target player.
void attachModeration(LobbyMenus& menus, LobbyState& lobby, Moderation& moderation);

} // namespace marlix::ui
