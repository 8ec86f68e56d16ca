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
class QLabel;
class QSplitter;

namespace marlix {

namespace ui {
class AnnouncementPanel;
class GameRoomPanel;
class GameWindows;
class HostingPanel;
class NewsPanel;
class SidePanel;
} // namespace ui

class AccountWindows;
class ButtonBar;
class GamePanel;
class NoticeWindows;
class Prompter;
class TfrmConnectionInfo;
class TAbout;
class Thelp;
class TOptions;
class WelcomePanel;

// The main window: the frame of the lobby. Each part's panel builds its own controls and attaches
// to its part of the session; the frame places the panels, keeps the menus, the splitters and the
// window's geometry, and connects what one part's panel asks of another part.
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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void buildMenus();
    // Builds each part's panel and places it.
    void buildPanels();
    void attachSession();
    void attachGames();
    // The login box, filled and run; what the user confirmed.
    std::optional<LoginAnswer> openLoginBox(const LoginBoxContents& contents);
    void showLoggedIn();
    void showWelcome();
    void applyLayout(const WindowLayout& layout);
    // The font and sizes of the chat panes and lists, as the options give them, in every panel.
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
    // Whether the window system has framed the window; until then the frame's width is unknown.
    bool m_framed = false;
    // Outer bounds asked for before the window was framed; applied again once it is.
    std::optional<QRect> m_boundsAwaitingFrame;
    IconLists m_icons;
    SoundPlayer m_sound;
    std::unique_ptr<LobbySession> m_session;
    std::unique_ptr<ui::LobbyMenus> m_menus;
    AccountWindows* m_accounts = nullptr;
    TOptions* m_options = nullptr;
    Thelp* m_help;
    TAbout* m_about;
    NoticeWindows* m_notices = nullptr;

    ButtonBar* m_buttons;
    ui::SidePanel* m_side;
    ui::GameRoomPanel* m_gameRoom;
    ui::NewsPanel* m_news;
    ui::AnnouncementPanel* m_announcement;
    ui::GameWindows* m_games;
    ui::HostingPanel* m_hosting;
    GamePanel* m_gamePanel;
    WelcomePanel* m_welcome;
    QLabel* label_status;
    QSplitter* Splitter1;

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
};

} // namespace marlix
