#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>

#include "app/LoginController.h"
#include "app/PrivateMessages.h"
#include "app/ProfileController.h"
#include "games/GameCatalogue.h"
#include "games/GameDownloads.h"
#include "games/GameHosting.h"
#include "games/GameRelay.h"
#include "games/Invitations.h"
#include "games/LobbyUpdate.h"
#include "lobby/ChatController.h"
#include "lobby/LobbyState.h"
#include "lobby/Moderation.h"
#include "lobby/NewsController.h"
#include "platform/ClientSocket.h"
#include "platform/GamePorts.h"
#include "platform/Port.h"
#include "platform/ProcessExitWatch.h"
#include "protocol/VexaConnection.h"
#include "settings/OptionsController.h"
#include "settings/OptionsState.h"
#include "settings/SettingsStore.h"
#include "settings/TrayController.h"

class QTimer;

namespace marlix {

class NamedLock;

// Where the lobby server is and where the settings live.
struct LobbyConfig
{
    static constexpr int DefaultPort = LoginController::DefaultPort;

    QString serverHost;     // the login box's server address
    QStringList otherHosts; // offered in the login box's server list
    int serverPort = DefaultPort;
    SettingsFolders settingsFolders = SettingsFolders::system();
    QUrl site = {};                      // the lobby web site, ending in "/"
    QByteArray version = MARLIX_VERSION; // this lobby's own, which the catalogue's may be newer than
    // Where this lobby meets its game programs; each lobby on one machine needs a pair of its own.
    GamePorts gamePorts = {};
    // How long a game may take to reach this lobby after the click before it is given up.
    int gameStartWaitMs = GameHosting::kGameStartWaitMs;
    // Installed by the system's package manager: it never updates itself.
    bool packaged = false;
    bool tls = false; // the server given is reached over TLS
    // Trusted beside the system's authorities for the server's certificate.
    QList<QSslCertificate> tlsAuthorities = {};
};

// What the session needs of the windows: the boxes, the sounds, the login box, the profile window
// and the desktop's handler of links.
struct SessionPorts
{
    Prompter& prompter;
    SoundPort& sound;
    Port<std::optional<LoginAnswer>(const LoginBoxContents& contents)> runLoginBox{};
    // Shows a profile modally; true when the user confirmed an edit, which the record then holds.
    Port<bool(TVexaUser& record, bool editable)> runProfile{};
    // The desktop's "open" of an address: web pages, mail, links in chat.
    Port<void(const QUrl& address)> openUrl{};
    // Writes the updater program out and starts it detached; false when that failed.
    Port<bool()> startUpdater{};
};

// One run of the lobby without its windows: the connection `vexa`, the settings store, the
// housekeeping timer `Timer1` and one controller per part of the lobby. bindConnection() is the one
// place where the connection's events meet the controllers; the steps that span several controllers
// (what a login starts, what a lost connection empties, what a tick does) are written here once.
class LobbySession : public QObject
{
    Q_OBJECT
public:
    static constexpr int TimerIntervalMs = 500;

    // socket: the connection's socket; a TCP socket when none is given.
    LobbySession(LobbyConfig config, SessionPorts ports, std::unique_ptr<ClientSocket> socket = nullptr,
                 QObject* parent = nullptr);
    ~LobbySession() override;

    const LobbyConfig& config() const { return m_config; }
    TVexaConnection& connection() { return *vexa; }
    SettingsStore& settings() { return m_settings; }
    LoginController& login() { return *m_login; }
    ProfileController& profiles() { return *m_profiles; }
    PrivateMessages& messages() { return *m_messages; }
    LobbyState& lobby() { return *m_lobby; }
    ChatController& chat() { return *m_chat; }
    NewsController& news() { return *m_news; }
    Moderation& moderation() { return *m_moderation; }
    GameCatalogue& catalogue() { return *m_catalogue; }
    GameDownloads& downloads() { return *m_downloads; }
    LobbyUpdate& lobbyUpdate() { return *m_update; }
    GameHosting& hosting() { return *m_hosting; }
    GameRelay& relay() { return *m_relay; }
    Invitations& invitations() { return *m_invitations; }
    // What the lobby reads at the moment it needs an option; loaded at login.
    const OptionsState& options() const { return m_optionsController->options(); }
    OptionsController& optionsController() { return *m_optionsController; }
    TrayController& tray() { return *m_tray; }
    QTimer& timer() { return *Timer1; }

    // Options as the settings file gives them take effect at once.
    void applyOptions(const OptionsState& options);
    // "PM's Sent with "Enter" key" as a sending window leaves it: saved, and the options follow.
    void setSentWithEnter(bool on);

    // The housekeeping tick of `Timer1`, while connected: the chat's flood counter, the tray's
    // signal, then the end of the quiet period after entering a room.
    void tick();

    void button_disconnectClick();
    // The common reset after the user's own disconnect or a lost connection.
    void disconnected();
    // The window closes: the timer stops, the connection closes and the settings are written.
    void FormClose(const WindowLayout& layout);

    void vexaConnected();
    void vexaLoginSuccess();
    void vexaDisconnected();

signals:
    // The login went through: the lobby's own panels come to the front.
    void loggedIn();
    // The connection is gone and every part has let go of it.
    void connectionClosed();
    // The server closed the connection or it broke (not the user's own disconnect).
    void connectionLost();
    // The lobby is to close: it is updating itself.
    void closeRequested();

private:
    void bindConnection();
    void buildGames();
    void loadSettings();
    // The user's own name, empty before the first login.
    QByteArray ownName() const;
    // Every settings write ends here: the first that fails tells the user which file and why.
    void reportFailure(const IniWriteResult& written);

    class ConnectionPrompter;

    LobbyConfig m_config;
    SessionPorts m_ports;
    std::unique_ptr<ConnectionPrompter> m_connectionPrompter;
    std::unique_ptr<TVexaConnection> vexa;
    SettingsStore m_settings;
    // Whether the user has been told that the settings cannot be saved; a write that works ends it.
    bool m_settingsFailureTold = false;
    std::unique_ptr<NamedLock> m_lobbyLock;
    QTimer* Timer1;
    QTimer* m_reconnectTimer;
    OptionsController* m_optionsController;
    GameCatalogue* m_catalogue;
    ChatController* m_chat;
    NewsController* m_news;
    Moderation* m_moderation;
    GameDownloads* m_downloads;
    LobbyUpdate* m_update;
    GameRelay* m_relay = nullptr;
    GameHosting* m_hosting = nullptr;
    // The game program last started, watched until it ends.
    std::unique_ptr<ProcessExitWatch> m_gameProgram;
    Invitations* m_invitations = nullptr;
    LobbyState* m_lobby;
    LoginController* m_login = nullptr;
    ProfileController* m_profiles;
    PrivateMessages* m_messages;
    TrayController* m_tray;
};

} // namespace marlix
