#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QRect>

#include "app/LobbySession.h"
#include "art/IconLists.h"
#include "lobby/ui/LobbyMenus.h"
#include "platform/SoundPlayer.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QToolButton;

namespace marlix {

namespace ui {
class ChatInput;
class ChatView;
class GameWindows;
class HostingPanel;
class LobbyListView;
class NewsIndicator;
class LobbyTreeView;
} // namespace ui

class AccountWindows;
class MailButton;
class NoticeWindows;
class Prompter;
class TfrmConnectionInfo;
class TAbout;
class Thelp;
class TOptions;

// The main window: the frame of the lobby. It builds the controls, places and sizes them, attaches
// the views to the session's models and forwards what the user does; the session decides.
class Tlobby : public QMainWindow
{
    Q_OBJECT
public:
    // Shows the login box and gives its result; the default runs it as a modal dialog. Tests fill
    // and accept the box without a modal loop.
    using LoginBoxRunner = std::function<int(TfrmConnectionInfo& box)>;

    static constexpr const char* Caption = "The Lobby";

    // prompter: the message boxes, or null for real ones over this window.
    explicit Tlobby(LobbyConfig config, Prompter* prompter = nullptr, LoginBoxRunner runLoginBox = {},
                    QWidget* parent = nullptr);
    ~Tlobby() override;

    LobbySession& session() { return *m_session; }
    AccountWindows& accounts() { return *m_accounts; }

    void SetEnabledButtons(bool active);
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void buildMenus();
    QWidget* buildTopBar();
    QWidget* buildLeftSide();
    QWidget* buildRightSide();
    QWidget* buildGamePanel();
    QWidget* buildGameRoomPanel();
    QWidget* buildBeginningPanel();
    void attachSession();
    void attachGames();
    // The login box, filled and run; what the user confirmed.
    std::optional<LoginAnswer> openLoginBox(const LoginBoxContents& contents);
    void showLoggedIn();
    // The panes whose content has no model of its own yet.
    void clearConnectionPanes();
    // The controls that follow the room the client is in.
    void showRoomView();
    // The counters of the player lists and the games placeholder.
    void showLobbyLabels();
    void showListCounts();
    void showWelcome();
    void applyLayout(const WindowLayout& layout);
    // The font and sizes of the chat panes and lists, as the options give them.
    void applyViewFonts(const ViewFonts& fonts);
    // Bounds and panes the options set at once.
    void applyOptionBounds(const QRect& bounds, std::optional<int> panelTop, std::optional<int> panelLeftside1);
    WindowLayout currentLayout() const;
    void setOuterBounds(const QRect& bounds);
    // The width and height of the window system's sizing frame, as the on-screen rule allows them.
    QSize sizingFrame() const;

    std::unique_ptr<Prompter> m_ownPrompter;
    Prompter* m_prompter;
    LoginBoxRunner m_runLoginBox;
    bool m_shown = false;
    bool m_startServed = false;
    bool m_activatedBefore = false;
    // Outer bounds asked for before the window system knew the frame; applied again once it does.
    std::optional<QRect> m_boundsAwaitingFrame;
    IconLists m_icons;
    SoundPlayer m_sound;
    std::unique_ptr<LobbySession> m_session;
    std::unique_ptr<ui::LobbyMenus> m_menus;
    AccountWindows* m_accounts = nullptr;
    ui::GameWindows* m_games = nullptr;
    ui::HostingPanel* m_hosting = nullptr;
    TOptions* m_options = nullptr;
    Thelp* m_help;
    TAbout* m_about;
    NoticeWindows* m_notices = nullptr;
    MailButton* button_mail;

    QAction* m_menuConnect;
    QAction* m_menuDisconnect;
    QAction* m_menuTurnOffPms;
    QAction* m_menuViewPmLog;
    QAction* m_menuClearChat;
    QAction* m_menuTurnOffChat;
    QAction* m_menuSettings;
    QAction* m_menuViewAlertList;
    QAction* m_menuLadderPage;
    QAction* m_menuAssisted;
    QAction* m_menuRestoreSockets;
    QPushButton* button_connect;
    QPushButton* button_disconnect;
    QPushButton* button_download;
    QSplitter* Splitter1;
    QSplitter* Splitter2;
    QWidget* panel_top;
    QWidget* panel_leftside1;
    QToolButton* button_gameslist;
    QToolButton* button_lobbylist;
    ui::LobbyTreeView* lbsubjects;
    ui::LobbyListView* lbnames;
    ui::LobbyListView* listbox_friends;
    ui::LobbyListView* listbox_ignored;
    QLabel* label_playerslist;
    QLabel* label_friendslist;
    QLabel* label_ignorelist;
    ui::ChatView* listbox_alerts;
    ui::ChatView* tourneychat;
    QToolButton* button_tourney;
    QPushButton* button_createannounce;
    QLabel* label_status;
    ui::NewsIndicator* animated_news;
    QLabel* image_select;
    QWidget* panel_news;
    ui::ChatView* memo_news;
    QWidget* panel_gameroom;
    QLabel* label_gamename;
    QLabel* image_roomimage;
    QCheckBox* checkbox_alert;
    QLabel* Label6;
    QPushButton* button_ladder;
    QPushButton* button_leavegameroom;
    QLabel* label_gamelist;
    QLabel* label_games;
    QLabel* memo_empty;
    ui::ChatView* mainchat_gameroom;
    ui::LobbyListView* listbox_gameroom;
    ui::LobbyTreeView* TreeView_gamelist;
    ui::ChatInput* mychat_gameroom;
    ui::ChatInput* mychat;
    // The hosting controls' row below the games tree.
    QBoxLayout* m_hostingRow;
    QBoxLayout* m_rightLayout;
    QWidget* panel_create;
    QWidget* panel_beginning;
};

} // namespace marlix
