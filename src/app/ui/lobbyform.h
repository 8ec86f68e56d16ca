#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include "app/SoundRequests.h"
#include "app/ui/ChatPanes.h"
#include "games/IconLists.h"
#include "lobby/LobbyState.h"
#include "lobby/ui/LobbyMenus.h"
#include "protocol/VexaConnection.h"
#include "settings/OptionsState.h"
#include "settings/SettingsStore.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSplitter;
class QStringListModel;
class QTextBrowser;
class QTimer;
class QToolButton;
class QTreeView;

namespace marlix {

class NamedLock;
class Prompter;
class TfrmConnectionInfo;

// What the main window needs from the program's start: where the lobby server is and where the
// settings live.
struct LobbyConfig
{
    static constexpr int DefaultPort = 9020;

    QString serverHost;     // the login box's server address
    QStringList otherHosts; // offered in the login box's server list
    int serverPort = DefaultPort;
    SettingsFolders settingsFolders = SettingsFolders::system();
};

// The main window: the frame of the lobby, the connection `vexa`, and the road from the login box
// to a logged-in lobby and back.
class Tlobby : public QMainWindow
{
    Q_OBJECT
public:
    // Shows the login box and gives its result; the default runs it as a modal dialog. Tests fill
    // and accept the box without a modal loop.
    using LoginBoxRunner = std::function<int(TfrmConnectionInfo& box)>;

    static constexpr const char* Caption = "The Lobby";
    static constexpr int TimerIntervalMs = 500;
    // The login fields are fixed-capacity texts in the wire protocol's tradition.
    static constexpr int LoginFieldCapacity = 20;

    // prompter: the message boxes, or null for real ones over this window.
    explicit Tlobby(LobbyConfig config, Prompter* prompter = nullptr, LoginBoxRunner runLoginBox = {},
                    QWidget* parent = nullptr);
    ~Tlobby() override;

    TVexaConnection& connection() { return *vexa; }
    const QString& settingsPath() const { return m_settings.path(); }
    // The user's own name, for the windows that need it (private messages).
    const QByteArray& ownName() const { return m_ownName; }
    // True while the login box is on the screen.
    bool loginBoxOpen() const { return m_loginBoxOpen; }
    // The lobby the window shows: its lists, trees and handlers.
    LobbyState& lobbyState() { return *lobby; }

    void SetEnabledButtons();
    void FormActivate();

    void showloginbox();
    void button_connectClick();
    void button_disconnectClick();
    void disconnected();

    void vexaConnected();
    void vexaLoginSuccess(const TVexaUser& user);
    void vexaLoginFailed(QByteArrayView text);
    void vexaNewSuccess();
    void vexaServerError(QByteArrayView text);
    void vexafinished(QByteArrayView text);
    void vexaDisconnected();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void buildMenus();
    QWidget* buildTopBar();
    QWidget* buildLeftSide();
    QWidget* buildRightSide();
    QWidget* buildGamePanel();
    QWidget* buildGameRoomPanel();
    QWidget* buildBeginningPanel();
    void wireLobby();
    void bindConnection();
    // The controls that follow the room the client is in.
    void showRoomView();
    // The counters of the player lists and the games placeholder.
    void showLobbyLabels();
    void showListCounts();
    void showWelcome();
    void connectTo(const QString& hostAddress);
    void applyLayout(const WindowLayout& layout);
    // The font and sizes of the chat panes and lists, as the options give them.
    void applyTextOptions(const OptionsState& options);
    WindowLayout currentLayout() const;
    void setOuterBounds(const QRect& bounds);
    // The width and height of the window system's sizing frame, as the on-screen rule allows them.
    QSize sizingFrame() const;
    // A settings write that failed tells the user why.
    void reportFailure(const IniWriteResult& written);
    void vexaEncryptString(QByteArray& line);
    void vexaDecryptString(QByteArray& line);

    LobbyConfig m_config;
    std::unique_ptr<Prompter> m_ownPrompter;
    Prompter* m_prompter;
    LoginBoxRunner m_runLoginBox;
    std::unique_ptr<TVexaConnection> vexa;
    SettingsStore m_settings;
    std::unique_ptr<NamedLock> m_lobbyLock;

    QByteArray m_loginName;
    QByteArray m_loginPassword;
    bool m_newAccount = false;
    TVexaUser m_newAccountRecord;
    QByteArray m_ownName;
    bool m_loginBoxOpen = false;
    int m_hostLookupId = -1;
    bool m_shown = false;
    bool m_startServed = false;
    bool m_activatedBefore = false;
    // Outer bounds asked for before the window system knew the frame; applied again once it does.
    std::optional<QRect> m_boundsAwaitingFrame;
    PmPositions m_pmPositions;
    // What the lobby reads at the moment it needs an option; loaded at login.
    OptionsState m_options;
    IconLists icons;
    SoundRequests m_sound;
    std::unique_ptr<ChatPanes> m_chat;
    std::unique_ptr<LobbyState> lobby;
    std::unique_ptr<ui::LobbyMenus> menus;

    QTimer* Timer1;
    QAction* m_menuConnect;
    QAction* m_menuDisconnect;
    QPushButton* button_connect;
    QPushButton* button_disconnect;
    QPushButton* button_download;
    QSplitter* Splitter1;
    QSplitter* Splitter2;
    QWidget* panel_top;
    QWidget* panel_leftside1;
    QToolButton* button_gameslist;
    QToolButton* button_lobbylist;
    QTreeView* lbsubjects;
    QListView* lbnames;
    QListView* listbox_friends;
    QListView* listbox_ignored;
    QLabel* label_playerslist;
    QLabel* label_friendslist;
    QLabel* label_ignorelist;
    QTextBrowser* listbox_alerts;
    QTextBrowser* tourneychat;
    QLabel* label_status;
    QLabel* label_ingame;
    QLabel* image_select;
    QWidget* panel_news;
    QTextBrowser* memo_news;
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
    QTextBrowser* mainchat_gameroom;
    QListView* listbox_gameroom;
    QTreeView* TreeView_gamelist;
    QLineEdit* mychat_gameroom;
    QPushButton* button_host;
    QLabel* image_connection;
    QWidget* panel_create;
    QWidget* panel_beginning;
    QStringListModel* m_gamesLines;
    QStringListModel* m_favs;
};

} // namespace marlix
