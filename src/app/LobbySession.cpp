/*
 * Builds and wires the lobby's client session around one TVexaConnection (vexa) and the settings
 * file. Each controller gets a ports struct of lambdas that call back into the session or the
 * connection, so controllers do not hold each other. The constructor builds them one after
 * another, buildGames adds the relay, hosting and invitations, and bindConnection routes every
 * connection callback to its handlers. Connect, login, disconnect and close pass through the
 * session's methods, which call the controllers in a set order. Every settings write ends in
 * reportFailure.
 */
#include "LobbySession.h"

#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "platform/Cp1252.h"
#include "platform/NamedLock.h"
#include "platform/Prompter.h"
#include "platform/TcpClientSocket.h"
#include "wire/EncryptIt.h"

namespace marlix {

namespace {

// Name given to the NamedLock taken for the session; the game's lock name comes from
// gamePorts.lockName() instead.
constexpr const char* LobbyLockName = "lobby";

} // namespace

// The connection's boxes go to the login, which puts them on the status line and shows a box only
// where one helps: a server that is down would otherwise stop the user with a box every few
// seconds while the client logs in again by itself.
class LobbySession::ConnectionPrompter : public Prompter
{
public:
    ConnectionPrompter(Prompter& prompter, std::function<void(const QString&)> trouble)
        : m_prompter(prompter), m_trouble(std::move(trouble))
    {}

    // Only plain messages are diverted to the login's status line; yes/no questions and file
    // dialogs still reach the real prompter, since they need the user's answer.
    void showMessage(const QString& text) override { m_trouble(text); }
    bool askYesNo(const QString& text) override { return m_prompter.askYesNo(text); }
    bool askYesNoDefaultNo(const QString& text) override { return m_prompter.askYesNoDefaultNo(text); }
    QString askSaveFileName(const QString& caption, const QString& suggestedName, const QString& filter) override
    {
        return m_prompter.askSaveFileName(caption, suggestedName, filter);
    }

private:
    // Referenced, not owned by this class.
    Prompter& m_prompter;
    std::function<void(const QString&)> m_trouble;
};

// The connection gets the diverting prompter rather than m_ports.prompter, so its messages become
// connection trouble; a null socket argument means a real TcpClientSocket is used, otherwise the
// one passed in.
LobbySession::LobbySession(LobbyConfig config, SessionPorts ports, std::unique_ptr<ClientSocket> socket,
                           QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_ports(std::move(ports)),
      m_connectionPrompter(std::make_unique<ConnectionPrompter>(m_ports.prompter,
                                                                [this](const QString& text) {
                                                                    // Trouble reported while m_login is still null is
                                                                    // dropped; m_login is only set further down in this
                                                                    // constructor.
                                                                    if (m_login)
                                                                        m_login->connectionTrouble(text);
                                                                })),
      vexa(std::make_unique<TVexaConnection>(socket ? std::move(socket) : std::make_unique<TcpClientSocket>(),
                                             m_connectionPrompter.get())),
      m_settings(m_config.settingsFolders), Timer1(new QTimer(this)), m_reconnectTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("session"));
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TimerIntervalMs);

    // The settings file is read before any controller exists, since the readers used below (pm
    // positions, certificate pins, news id) go through m_settings.
    m_settings.getinifile();
    // Only held, never examined: a second copy of the program runs normally.
    m_lobbyLock = std::make_unique<NamedLock>(QLatin1String(LobbyLockName));

    OptionsPorts optionsPorts{m_ports.prompter};
    // "Connected" here means the socket is active, not that the user is logged in; the private
    // messages port further down asks for both.
    optionsPorts.connected = [this] { return vexa->Active(); };
    optionsPorts.saveOptions = [this](const OptionsState& options) { reportFailure(m_settings.saveOptions(options)); };
    optionsPorts.savePmPositions = [this](const PmPositions& positions) {
        reportFailure(m_settings.savePmPositions(positions));
    };
    optionsPorts.certificatePins = [this] { return m_settings.readCertificatePins(); };
    optionsPorts.saveCertificatePins = [this](const QByteArrayList& pins) {
        return m_settings.saveCertificatePins(pins);
    };
    optionsPorts.setPmPositions = [this](const PmPositions& positions) { m_messages->setPositions(positions); };
    optionsPorts.editOwnProfile = [this] {
        if (const TVexaUser* own = vexa->CurrentUser())
            m_profiles->ViewProfileClick(own->UserName);
    };
    // Built first because its options() reference is handed to the chat, news, lobby, private
    // message and tray ports below.
    m_optionsController = new OptionsController(optionsPorts, this);
    const OptionsState& options = m_optionsController->options();

    ChatPorts chatPorts{m_ports.prompter, options};
    chatPorts.sendChat = [this](QByteArrayView payload) { vexa->SendChat(payload); };
    chatPorts.sendGhat = [this](QByteArrayView payload) { vexa->SendGhat(payload); };
    chatPorts.connected = [this] { return vexa->Active(); };
    chatPorts.ownName = [this] { return ownName(); };
    // m_lobby does not exist yet; the lambda reads it only when called, after the constructor has
    // built it.
    chatPorts.isIgnored = [this](QByteArrayView name) { return m_lobby->listbox_ignored().isIgnored(name); };
    // Starts from the current options so only the lobby chat switch changes, and goes through
    // applyOptions like a loaded setting.
    chatPorts.showLobbyChat = [this](bool shown) {
        OptionsState changed = m_optionsController->options();
        changed.setOn(OptionSwitch::LobbyChat, shown);
        applyOptions(changed);
    };
    chatPorts.openUrl = m_ports.openUrl;
    chatPorts.showAnnouncement = [this](const QString& sender, const QString& text, const QColor& colour) {
        m_news->showAnnouncement(sender, text, colour);
    };
    m_chat = new ChatController(chatPorts, this);

    NewsPorts newsPorts{m_ports.prompter, m_ports.sound, options};
    newsPorts.sendGhat = [this](QByteArrayView payload) { vexa->SendGhat(payload); };
    newsPorts.connected = [this] { return vexa->Active(); };
    newsPorts.readNewsId = [this] { return m_settings.readNews(); };
    newsPorts.storeNewsId = [this](QByteArrayView id) { reportFailure(m_settings.saveNews(id)); };
    m_news = new NewsController(newsPorts, this);

    ModerationPorts moderationPorts{m_ports.prompter};
    moderationPorts.sendAdmin = [this](QByteArrayView payload) { vexa->SendAdmin(payload); };
    moderationPorts.ownName = [this] { return ownName(); };
    m_moderation = new Moderation(moderationPorts, this);

    CataloguePorts cataloguePorts{m_ports.prompter, m_config.site};
    cataloguePorts.resetRoomsTree = [this](const QByteArrayList& roots) {
        RoomsTreeModel& tree = m_lobby->lbsubjects();
        tree.clear();
        for (const QByteArray& root : roots)
            tree.addCategory(root);
    };
    cataloguePorts.addRoomNode = [this](QByteArrayView root, QByteArrayView room, int icon) {
        RoomsTreeModel& tree = m_lobby->lbsubjects();
        tree.addRoom(tree.FindRootNode(root), room, icon);
    };
    // The question waits for the turn of the event loop after the catalogue's line: no box opens
    // in the middle of the connection's lines.
    cataloguePorts.lobbyVersion = [this](QByteArrayView version) {
        // The view does not own its bytes, so a copy is captured for the call that runs later.
        QMetaObject::invokeMethod(
            m_update, [this, offered = version.toByteArray()] { m_update->versionOffered(offered); },
            Qt::QueuedConnection);
    };
    cataloguePorts.addAlertGame = [this](QByteArrayView room) { m_lobby->entryAlerts().addgame(room); };
    cataloguePorts.storeFavs = [this](const QByteArrayList& rooms) { reportFailure(m_settings.saveFavs(rooms)); };
    cataloguePorts.installRecord = [this](QByteArrayView baseName) {
        // Install records are kept in the folder holding the settings file.
        return InstallRecords(QFileInfo(m_settings.path()).path()).read(baseName);
    };
    cataloguePorts.openUrl = [this](const QUrl& page) {
        if (m_ports.openUrl)
            m_ports.openUrl(page);
    };
    m_catalogue = new GameCatalogue(cataloguePorts, this);

    // m_chat is passed by reference, not through a lambda, so it must already exist here.
    DownloadPorts downloadPorts{m_ports.prompter, *m_chat, m_config.site, QFileInfo(m_settings.path()).path()};
    // Returns false and leaves path untouched when the catalogue has no item of that name.
    downloadPorts.itemPath = [this](QByteArrayView itemName, QByteArray& path) {
        const DownloadItem* item = m_catalogue->downloadItem(itemName);
        if (item)
            path = item->path;
        return item != nullptr;
    };
    m_downloads = new GameDownloads(downloadPorts, this);

    LobbyUpdatePorts updatePorts{m_ports.prompter, m_config.version, m_config.site};
    updatePorts.automaticUpdates = [this] { return m_optionsController->options().isOn(OptionSwitch::Updates); };
    // A session without a startUpdater port reports failure without trying.
    updatePorts.startUpdater = [this] { return m_ports.startUpdater && m_ports.startUpdater(); };
    updatePorts.closeLobby = [this] { emit closeRequested(); };
    updatePorts.packaged = m_config.packaged;
    updatePorts.readAttempt = [this] { return UpdateAttempt::read(QFileInfo(m_settings.path()).path()); };
    updatePorts.writeAttempt = [this](const UpdateAttempt& attempt) {
        reportFailure(attempt.write(QFileInfo(m_settings.path()).path()));
    };
    // Reuses the catalogue's guarded opener, which does nothing when no openUrl port was given.
    updatePorts.openUrl = cataloguePorts.openUrl;
    m_update = new LobbyUpdate(updatePorts, this);
    // The update's panel takes the news panel's place when the update asks for it.
    connect(m_update, &LobbyUpdate::panelChanged, this, [this](bool, bool hideNews) {
        if (hideNews)
            m_news->hidePanel();
    });

    LobbyPorts lobbyPorts{m_ports.sound, *m_chat, m_ports.prompter, options};
    lobbyPorts.currentUser = [this] { return vexa->CurrentUser(); };
    lobbyPorts.joinSubject = [this](QByteArrayView room) { vexa->JoinSubject(room); };
    lobbyPorts.storeFriends = [this](const QByteArrayList& entries) { reportFailure(m_settings.saveFriends(entries)); };
    lobbyPorts.storeIgnored = [this](const QByteArrayList& names) { reportFailure(m_settings.saveIgnored(names)); };
    lobbyPorts.isFavourite = [this](QByteArrayView room) { return m_catalogue->isFavourite(room); };
    lobbyPorts.hasUnreadFrom = [this](QByteArrayView name) { return m_messages->hasUnreadFrom(name); };
    lobbyPorts.stopNewsIndicator = [this] { m_news->stopIndicator(); };
    // "Hosting" means a non-empty inviteGame; m_hosting is created later, in buildGames.
    lobbyPorts.hostingGame = [this] { return !m_hosting->view().inviteGame.isEmpty(); };
    m_lobby = new LobbyState(lobbyPorts, this);

    LoginPorts loginPorts{m_ports.prompter, m_settings};
    loginPorts.settingsWritten = [this](const IniWriteResult& written) { reportFailure(written); };
    loginPorts.runLoginBox = m_ports.runLoginBox;
    // They are loaded again with the settings after the login.
    loginPorts.clearStoredLists = [this] {
        m_lobby->listbox_friends().load({});
        m_lobby->listbox_ignored().load({});
        m_catalogue->loadFavs({});
    };
    loginPorts.active = [this] { return vexa->Active(); };
    // The TLS choice, host name and extra authorities are set on the socket before host, port and
    // activation, so the connection opened by SetActive uses them.
    loginPorts.open = [this](const QByteArray& address, int port, const QString& hostName, bool tls) {
        vexa->Socket().setTls({tls, hostName, m_config.tlsAuthorities});
        vexa->SetHost(address);
        vexa->SetPort(port);
        vexa->SetActive(true);
    };
    loginPorts.close = [this] { vexa->SetActive(false); };
    loginPorts.login = [this](QByteArrayView name, QByteArrayView password) { vexa->Login(name, password); };
    loginPorts.loginNew = [this](QByteArrayView name, QByteArrayView record) { vexa->LoginNew(name, record); };
    loginPorts.reconnectOn = [this] { return this->options().isOn(OptionSwitch::Reconnect); };
    loginPorts.scheduleReconnect = [this](int delayMs) { m_reconnectTimer->start(delayMs); };
    loginPorts.cancelReconnect = [this] { m_reconnectTimer->stop(); };
    // Single shot: each delay is started afresh through scheduleReconnect and stopped through
    // cancelReconnect.
    m_reconnectTimer->setSingleShot(true);
    m_login = new LoginController(loginPorts, m_config.serverHost, m_config.serverPort, this);
    m_login->setTls(m_config.tls);
    // Certificates the socket could not verify are decided by the login; its answer is returned to
    // the socket.
    vexa->Socket().onUnverifiedCertificate = [this](const UnverifiedCertificate& certificate) {
        return m_login->judgeCertificate(certificate);
    };
    connect(m_reconnectTimer, &QTimer::timeout, m_login, &LoginController::reconnectTimerFired);

    ProfilePorts profilePorts;
    profilePorts.currentUser = [this] { return vexa->CurrentUser(); };
    profilePorts.requestUserInfo = [this](QByteArrayView name) { vexa->RequestUserInfo(name); };
    profilePorts.sendUserUpdate = [this] { vexa->SendUserUpdate(); };
    profilePorts.execute = m_ports.runProfile;
    profilePorts.passwordChanged = [this](const QByteArray& password) { m_login->passwordChanged(password); };
    m_profiles = new ProfileController(profilePorts, this);

    PrivateMessagePorts messagePorts{m_ports.sound, *m_chat, m_ports.prompter, options};
    messagePorts.sendPmes = [this](QByteArrayView payload) { vexa->SendPmes(payload); };
    messagePorts.isIgnored = [this](QByteArrayView name) { return m_lobby->listbox_ignored().isIgnored(name); };
    messagePorts.moveToTop = [this](QByteArrayView name) { m_lobby->moveToTop(name); };
    messagePorts.redrawPlayer = [this](QByteArrayView name) { m_lobby->refreshPlayer(name); };
    messagePorts.setSentWithEnter = [this](bool on) { setSentWithEnter(on); };
    messagePorts.now = [] { return QDateTime::currentDateTime(); };
    // Private messages need a completed login, not just an open socket.
    messagePorts.connected = [this] { return vexa->Active() && vexa->LoggedIn(); };
    m_messages = new PrivateMessages(messagePorts, this);
    // Closing writes the private message window positions back; a close before any login must
    // write back what the file holds, not overwrite it with the defaults.
    m_messages->setPositions(m_settings.readPmPositions());

    TrayPorts trayPorts{options};
    trayPorts.alertsWaiting = [this] { return !m_lobby->entryAlerts().queue().isEmpty(); };
    trayPorts.firstWaitingSender = [this] { return m_messages->firstSender(); };
    trayPorts.waitingIndexOf = [this](QByteArrayView name) { return m_messages->waitingIndexOf(name); };
    m_tray = new TrayController(trayPorts, this);
    // Timer1 runs only from a successful login until FormClose; tick also skips work while the
    // socket is inactive.
    connect(Timer1, &QTimer::timeout, this, &LobbySession::tick);
    // Runs after the lobby, catalogue and download controllers exist, because it connects to their
    // signals directly.
    buildGames();
    // Last, since the callbacks it binds reach m_hosting, m_relay and m_invitations, which
    // buildGames creates.
    bindConnection();
}

void LobbySession::buildGames()
{
    const GamePorts& gamePorts = m_config.gamePorts;
    // The relay's outgoing text travels as datasend lines over the lobby connection; incoming ones
    // come back through OnDatasendReceived.
    m_relay = new GameRelay([this](const QByteArray& text) { vexa->SendDatasend(text); }, gamePorts.game, this);
    // One departure reaches both the relay and hosting; m_hosting is read when the signal fires,
    // after this function has set it.
    connect(m_lobby, &LobbyState::playerLeftServer, m_relay, [this](const QByteArray& name) {
        m_relay->playerLeft(name);
        m_hosting->playerLeftServer(name);
    });

    HostingPorts ports;
    ports.isConnected = [this] { return vexa->Active(); };
    ports.ownName = [this] { return ownName(); };
    ports.sendAddGame = [this](QByteArrayView entry) { vexa->SendAddGame(entry); };
    ports.sendAddAssisted = [this](QByteArrayView entry) { vexa->SendAddAssisted(entry); };
    ports.sendDeleteGame = [this](QByteArrayView name) { vexa->SendDeleteGame(name); };
    ports.sendPrivate = [this](QByteArrayView name) { vexa->SendPrivate(name); };
    // Makes a two-argument sender from a connection member: sendJoin("bob", "x") sends "bob|x"
    // through SendJoin.
    const auto relayed = [this](void (TVexaConnection::*send)(QByteArrayView)) {
        return [this, send](QByteArrayView to, QByteArrayView text) {
            (vexa.get()->*send)(to.toByteArray() + '|' + text.toByteArray());
        };
    };
    ports.sendJoin = relayed(&TVexaConnection::SendJoin);
    ports.sendIptj = relayed(&TVexaConnection::SendIPTJ);
    ports.sendIgno = relayed(&TVexaConnection::SendIGNO);
    ports.prompter = &m_ports.prompter;
    ports.checkregistry = [this](const QByteArray& base, QString& program) {
        if (!m_catalogue->checkregistry(base))
            return false;
        program = m_catalogue->gamepath();
        return true;
    };
    // Download items are keyed as "get_" plus the game's base name; a game without one counts as
    // InstalledCurrent.
    ports.updateState = [this](const QByteArray& base) {
        const DownloadItem* item = m_catalogue->downloadItem("get_" + base);
        return item ? item->UpdateState : int(InstalledCurrent);
    };
    ports.setUpdateState = [this](const QByteArray& base, int state) {
        if (DownloadItem* item = m_catalogue->downloadItem("get_" + base))
            item->UpdateState = state;
    };
    ports.autoupdate = [this](const QByteArray& base) { return m_downloads->autoupdate(base); };
    ports.downloadpopup = [this](const QByteArray& base) { m_downloads->downloadpopup("get_" + base); };
    ports.automaticUpdates = [this] { return options().isOn(OptionSwitch::Updates); };
    ports.isIgnored = [this](QByteArrayView lowerName) { return m_lobby->listbox_ignored().isIgnored(lowerName); };
    ports.writeAssistSetting = [this](QByteArrayView value) { reportFailure(m_settings.saveAssist(value)); };
    ports.addlinetoalerts = [this](const QString& line, const QColor& colour) {
        m_chat->addlinetoalerts(line, colour);
    };
    ports.writeHostingSetting = [this](const QString& room) { reportFailure(m_settings.saveHosting(toCp1252(room))); };
    ports.gameLockHeld = [this] { return NamedLock::isHeldAnywhere(m_config.gamePorts.lockName()); };
    ports.localAddress = [] { return localGameAddress(); };
    ports.startGame = [this](const QString& program, const QStringList& arguments) {
        // The game finds this lobby's presence listener where it really is.
        GamePorts handed = m_config.gamePorts;
        // A zero presencePort() keeps the configured presence port.
        handed.presence = m_hosting->presencePort() ? m_hosting->presencePort() : handed.presence;
        qint64 pid = 0;
        if (!handed.startProgram(program, arguments, &pid))
            return false;
        // Only the latest game program is watched; assigning a new watch destroys the previous
        // one.
        m_gameProgram = std::make_unique<ProcessExitWatch>(pid);
        connect(m_gameProgram.get(), &ProcessExitWatch::exited, m_hosting, &GameHosting::programExited);
        return true;
    };
    ports.startRelay = [this](const QByteArray& host) { return m_relay->startJoining(host); };
    ports.stopRelay = [this] { m_relay->stopListener(); };
    ports.endRelay = [this] { m_relay->endGame(); };
    ports.finishRelay = [this](std::function<void()> ended) { m_relay->finishGame(std::move(ended)); };
    m_hosting = new GameHosting(ports, gamePorts.presence, m_config.gameStartWaitMs, this);
    // The presence listener starts once, here, for the session's lifetime.
    m_hosting->startPresence();
    // What an installer did is known at once: the next host or join finds the game as it now is.
    connect(m_downloads, &GameDownloads::finished, this, [this](const QByteArray& game, bool installed) {
        m_catalogue->refreshInstallStates();
        m_hosting->downloadEnded(game, installed);
    });

    InvitationPorts invitationPorts;
    invitationPorts.sendInvite = [this](QByteArrayView text) { vexa->SendInvite(text); };
    invitationPorts.gameRunning = [this] { return m_hosting->gameRunning(); };
    invitationPorts.acceptInvitations = [this] { return options().isOn(OptionSwitch::AcceptInvites); };
    invitationPorts.joinit = [this](const QByteArray& entry) { m_hosting->joinit(entry); };
    m_invitations = new Invitations(invitationPorts, this);
}

LobbySession::~LobbySession() = default;

void LobbySession::bindConnection()
{
    // Both directions use the same call with the same key.
    vexa->OnEncryptString = [](TVexaConnection*, QByteArray& line) { EncryptIt(line, kLobbyKey); };
    vexa->OnDecryptString = [](TVexaConnection*, QByteArray& line) { EncryptIt(line, kLobbyKey); };
    vexa->OnConnected = [this](TVexaConnection*) { vexaConnected(); };
    // The user passed in is not used; the current user is read later through CurrentUser().
    vexa->OnLoginSuccess = [this](TVexaConnection*, const TVexaUser&) { vexaLoginSuccess(); };
    vexa->OnLoginFailed = [this](TVexaConnection*, QByteArrayView text) { m_login->vexaLoginFailed(text); };
    vexa->OnNewSuccess = [this](TVexaConnection*, QByteArrayView) { m_login->vexaNewSuccess(); };
    // A server error goes to the login and also to hosting, which gets it converted from CP1252.
    vexa->OnServerError = [this](TVexaConnection*, QByteArrayView text) {
        m_login->vexaServerError(text);
        m_hosting->serverError(fromCp1252(text));
    };
    vexa->Onfinished = [this](TVexaConnection*, QByteArrayView text) { m_login->vexafinished(text); };
    vexa->OnDisconnected = [this](TVexaConnection*) { vexaDisconnected(); };
    vexa->OnAddUser = [this](TVexaConnection*, QByteArrayView entry) { m_lobby->vexaAddUser(entry); };
    vexa->OnRemoveUser = [this](TVexaConnection*, QByteArrayView name) { m_lobby->vexaRemoveUser(name); };
    vexa->OnGRemoveUser = [this](TVexaConnection*, QByteArrayView name) { m_lobby->vexaGRemoveUser(name); };
    vexa->OnGames = [this](TVexaConnection*, QByteArrayView payload) { m_catalogue->vexaGames(payload); };
    vexa->OnJoinSubject = [this](TVexaConnection*, QByteArrayView room) { m_lobby->vexaJoinSubject(room); };
    vexa->OnUserInfo = [this](TVexaConnection*, const TVexaUser& user) { m_profiles->vexaUserInfo(user); };
    vexa->OnPmesReceived = [this](TVexaConnection*, QByteArrayView text, QByteArrayView id) {
        m_messages->vexaPmesReceived(text, id);
    };
    vexa->OnChatReceived = [this](TVexaConnection*, QByteArrayView text, QByteArrayView id) {
        m_chat->vexaChatReceived(text, id);
    };
    vexa->OnGhatReceived = [this](TVexaConnection*, QByteArrayView text, QByteArrayView id) {
        m_chat->vexaGhatReceived(text, id);
    };
    vexa->OnNews = [this](TVexaConnection*, QByteArrayView text) { m_news->vexaNews(text); };
    vexa->OnShout = [this](TVexaConnection*, QByteArrayView text) { m_news->vexaShout(text); };
    vexa->OnIGNOReceived = [this](TVexaConnection*, QByteArrayView text, QByteArrayView id) {
        m_lobby->vexaIGNOReceived(text, id);
        // An IGNO whose id is this user's own name also ends this user's pending join as refused.
        if (id == ownName())
            m_hosting->joinRefused(text);
    };
    vexa->OnJOINReceived = [this](TVexaConnection*, QByteArrayView, QByteArrayView id) {
        m_hosting->vexaJOINReceived(id);
    };
    vexa->OnIPTJReceived = [this](TVexaConnection*, QByteArrayView text, QByteArrayView id) {
        m_hosting->vexaIPTJReceived(text, id);
    };
    vexa->OnDeletegame = [this](TVexaConnection*, QByteArrayView text) {
        m_lobby->vexaDeletegame(text);
        m_hosting->gameWithdrawn(text);
    };
    // The sender id is not used; the relay takes only the text.
    vexa->OnDatasendReceived = [this](TVexaConnection*, QByteArrayView text, QByteArrayView) {
        m_relay->vexaDatasendReceived(text);
    };
    vexa->OnInviteReceived = [this](TVexaConnection*, QByteArrayView text, QByteArrayView id) {
        m_invitations->vexaInviteReceived(text, id);
    };
}

void LobbySession::vexaConnected()
{
    // Each connection starts without a catalogue; the server sends its own.
    m_catalogue->clearGamesList();
    // The catalogue is cleared before the login hears of the connection.
    m_login->vexaConnected();
}

// The login goes first so loginPassword() is current for the profiles; settings load last and
// refill the lists the login cleared.
void LobbySession::vexaLoginSuccess()
{
    m_login->vexaLoginSuccess();
    m_profiles->vexaLoginSuccess(m_login->loginPassword());
    m_hosting->setLoggedInThisRun();
    emit loggedIn();
    Timer1->start();
    loadSettings();
}

void LobbySession::loadSettings()
{
    // Loaded values replace what is in memory, including the pm positions set in the constructor;
    // options go through applyOptions.
    const LoadedSettings loaded = m_settings.loadinifile();
    m_catalogue->loadFavs(loaded.favs);
    m_lobby->listbox_friends().load(loaded.friends);
    m_lobby->listbox_ignored().load(loaded.ignored);
    m_lobby->lbsubjects().setExpansionFlags(loaded.expanded);
    m_messages->setPositions(loaded.pmPositions);
    m_hosting->loadAssist(loaded.assist);
    applyOptions(loaded.options);
}

void LobbySession::applyOptions(const OptionsState& options)
{
    m_optionsController->loadinifile(options);
}

void LobbySession::setSentWithEnter(bool on)
{
    reportFailure(m_settings.saveSentWithEnter(on));
    // The switch's control image shows 1 for on and 0 for off, matching the value just saved.
    m_optionsController->setimage(optionSwitchInfo(OptionSwitch::SentWithEnter).controlName, on ? 1 : 0);
}

// The login hears that the user chose to disconnect before the socket is closed and the shared
// cleanup runs.
void LobbySession::button_disconnectClick()
{
    m_login->userDisconnected();
    vexa->SetActive(false);
    disconnected();
}

// Unlike a user disconnect, connectionLost is emitted first and the login hears of the loss after
// the shared cleanup.
void LobbySession::vexaDisconnected()
{
    emit connectionLost();
    disconnected();
    m_login->connectionLost();
}

void LobbySession::tick()
{
    // Ticks while the socket is inactive do nothing.
    if (!vexa->Active())
        return;
    m_chat->Timer1Tick();
    m_tray->Timer1Timer();
    m_lobby->joiningTimerTick();
}

void LobbySession::disconnected()
{
    // First, so that the status line the login sets below is what stays.
    m_lobby->connectionClosed();
    m_chat->connectionClosed();
    m_news->connectionClosed();
    m_hosting->connectionClosed();
    m_login->disconnected();
    emit connectionClosed();
}

// Timer1 stops first so no tick runs while closing; the socket is closed only if active, then
// window layout, pm positions, tree expansion and downloaded files are saved in one write.
void LobbySession::FormClose(const WindowLayout& layout)
{
    Timer1->stop();
    if (vexa->Active())
        vexa->SetActive(false);
    CloseState state;
    state.layout = layout;
    state.pmPositions = m_messages->positions();
    state.expanded = m_lobby->lbsubjects().expansionFlags();
    state.downloadedFiles = m_downloads->listbox_downloaded().stringList();
    reportFailure(m_settings.FormClose(state));
}

QByteArray LobbySession::ownName() const
{
    // An empty name while no user is logged in.
    const TVexaUser* own = vexa->CurrentUser();
    return own ? own->UserName : QByteArray();
}

// Example: the first failed write shows the box and sets the flag, a second failure stays silent,
// and a successful write clears the flag so the next failure shows the box again.
void LobbySession::reportFailure(const IniWriteResult& written)
{
    if (written) {
        m_settingsFailureTold = false;
        return;
    }
    // Once while the file stays unwritable, not at every change: what was not saved is kept in force.
    if (std::exchange(m_settingsFailureTold, true))
        return;
    m_ports.prompter.showMessage(
        QStringLiteral("Your settings cannot be saved in %1:\n%2\n\nThe Lobby goes on with them as they are now and "
                       "saves them as soon as the file can be written again.")
            .arg(QDir::toNativeSeparators(m_settings.path()), written.errorString));
}

} // namespace marlix
