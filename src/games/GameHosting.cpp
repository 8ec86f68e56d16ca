/*
 * Lets the lobby host or join a game: it checks through ports that the game is installed and up to
 * date, announces the game or asks its host over the server, starts the game program, and follows
 * its start through a loopback listener that the program connects to. The stage runs from Idle
 * through Asking (join sent) and Starting (program launched) to Playing (program connected), and a
 * single-shot timer gives up when Asking or Starting lasts too long. giveUp and showIdle put the
 * view and stage back to idle. An install or update started on the way stores a retry, which
 * downloadEnded runs once that game has installed.
 */
#include "GameHosting.h"

#include <utility>

#include <QTcpSocket>

#include "platform/Cp1252.h"
#include "platform/Prompter.h"

namespace marlix {

namespace {

const QColor kBlue(0, 0, 255);

// Everything from the first of these words on names the room's kind, not its game.
QByteArray withoutRoomKind(QByteArray name, char* mode)
{
    for (const char* word : {"ZEDLADDER", "ZUVIZIDO"}) {
        const qsizetype at = name.indexOf(word);
        if (at >= 0) {
            if (mode)
                *mode = 't';
            return name.left(at);
        }
    }
    const qsizetype slow = name.indexOf("SLOW");
    if (slow >= 0) {
        if (mode)
            *mode = 's';
        return name.left(slow);
    }
    return name;
}

QString text(const QByteArray& bytes)
{
    return fromCp1252(bytes);
}

} // namespace

GameHosting::GameHosting(HostingPorts ports, quint16 presencePort, int startWaitMs, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_presencePort(presencePort)
{
    connect(&m_presence, &QTcpServer::newConnection, this, &GameHosting::presenceArrived);
    m_startWait.setSingleShot(true);
    m_startWait.setInterval(startWaitMs);
    // The timer only runs between waitFor and showIdle or presenceArrived, so any stage other than
    // Asking here is Starting.
    connect(&m_startWait, &QTimer::timeout, this, [this] {
        if (m_stage == Stage::Asking)
            giveUp(QStringLiteral("%1 did not answer your request to join.").arg(text(m_askedHost)));
        else
            giveUp(QStringLiteral("The game did not start: its program did not reach the lobby within %1 s.")
                       .arg(m_startWait.interval() / 1000));
    });
}

GameHosting::~GameHosting()
{
    // Presence sockets are children that ~QObject deletes after this body; their disconnected
    // handler calls gameEnded, so their links to this object are cut first.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        socket->disconnect(this);
}

bool GameHosting::startPresence()
{
    if (m_presence.isListening())
        return true;
    // Only loopback is listened on. This is false when the port is taken, and the lobby then
    // cannot see a game program arrive.
    return m_presence.listen(QHostAddress::LocalHost, m_presencePort);
}

GameHosting::Mode GameHosting::hostMode(const QByteArray& room)
{
    // The default mode is 'e'. "ADULT" is taken out once and gives 'a', which a room kind found
    // after it replaces: "CHESSADULTSLOW" gives base "CHESS" with mode 's'.
    Mode mode{room, 'e'};
    const qsizetype adult = mode.base.indexOf("ADULT");
    if (adult >= 0) {
        mode.mode = 'a';
        mode.base.remove(adult, 5);
    }
    mode.base = withoutRoomKind(mode.base, &mode.mode);
    return mode;
}

std::pair<QByteArray, QByteArray> GameHosting::splitEntry(const QByteArray& entry)
{
    // An entry reads "host - room": the space on each side of the first dash is dropped. "Bob -
    // Chess" has its dash at 4, so this gives "Bob" and "Chess". With no dash both parts are
    // empty.
    const qsizetype dash = entry.indexOf('-');
    if (dash < 0)
        return {};
    return {entry.left(std::max<qsizetype>(dash - 1, 0)), entry.mid(dash + 2)};
}

QString GameHosting::ingameText(const QByteArray& room, const QByteArray& base)
{
    // The article follows base, not the shown room: a base starting with a vowel or a space takes
    // "an".
    const bool vowel = !base.isEmpty() && QByteArrayView("AEIOU ").contains(base.front());
    return (vowel ? QStringLiteral("You are in an %1 Game") : QStringLiteral("You are in a %1 Game")).arg(text(room));
}

bool GameHosting::passesUpdateGate(const QByteArray& base, const std::function<void()>& again)
{
    const int state = m_ports.updateState(base);
    // The state is reset before it is acted on, so each update notice is raised once, whatever the
    // answer.
    m_ports.setUpdateState(base, 0);
    // States other than 1 and 2 need no update. The game that downloadEnded is retrying right now
    // passes, or its retry would start the same update again.
    if ((state != 1 && state != 2) || base == m_justUpdated)
        return true;
    if (m_ports.automaticUpdates()) {
        startUpdate(base, again);
        return false;
    }
    const QString question = state == 1
                                 ? QStringLiteral(" has been updated. It would be wise of you update. Would "
                                                  "you like to now?")
                                 : QStringLiteral(" has been updated. Update now to prevent errors. Update now?");
    // No carries on with the old version; yes opens the download window, and the action is not
    // retried afterwards.
    if (!m_ports.prompter->askYesNo(text(base) + question))
        return true;
    m_ports.downloadpopup(base);
    return false;
}

void GameHosting::offerInstall(const QByteArray& base, const std::function<void()>& again)
{
    // Asked even with "Automatic Updates" on: those update installed games, they install nothing new.
    if (m_ports.prompter->askYesNo(text(base) + QStringLiteral(" not installed. Download Now?"))) {
        if (m_ports.automaticUpdates())
            startUpdate(base, again);
        else
            m_ports.downloadpopup(base);
    }
    // The state is reset whatever the answer, so a refused install is not offered again by the
    // update gate.
    m_ports.setUpdateState(base, 0);
}

void GameHosting::startUpdate(const QByteArray& base, const std::function<void()>& again)
{
    // Stored before the call, so an end of this download reported while autoupdate runs still
    // finds its retry. A refused download leaves nothing waiting.
    m_afterUpdate = {base, again};
    if (!m_ports.autoupdate(base))
        m_afterUpdate = {};
}

void GameHosting::downloadEnded(const QByteArray& game, bool installed)
{
    if (game != m_afterUpdate.game)
        return;
    // Emptied before the retry runs, so a retry that starts another update can store its own.
    const AfterUpdate waiting = std::exchange(m_afterUpdate, {});
    if (!installed || !waiting.again)
        return;
    // The retry passes the update gate for this game only while it runs.
    m_justUpdated = game;
    waiting.again();
    m_justUpdated.clear();
}

void GameHosting::button_hostClick(const QByteArray& room)
{
    if (!m_ports.isConnected())
        return;
    // The order of the checks matters: connection, game lock, install, update, and only then
    // anything is announced or launched.
    if (m_ports.gameLockHeld()) {
        m_ports.prompter->showMessage(
            QStringLiteral("You can not host a game while playing another Marlix Software Game."));
        return;
    }
    const Mode mode = hostMode(room);
    QString program;
    const auto again = [this, room] { button_hostClick(room); };
    if (!m_ports.checkregistry(mode.base, program)) {
        offerInstall(mode.base, again);
        return;
    }
    // Path and mode are set before the update gate, because a retry after an update sets them
    // again anyway.
    m_gamepath = program;
    m_gamemode = mode.mode;
    if (!passesUpdateGate(mode.base, again))
        return;
    const QString address = m_ports.localAddress();
    m_view.inviteCaption = QStringLiteral("Invite to Join ") + text(mode.base);
    m_view.inviteGame = mode.base;
    m_ports.writeHostingSetting(text(room));
    m_view.privateShown = true;
    m_view.hostShown = false;
    const QByteArray own = m_ports.ownName();
    // The same "host - room" form that splitEntry takes apart on the other lobbies.
    const QByteArray entry = own + " - " + room;
    if (m_assisted)
        m_ports.sendAddAssisted(entry);
    else
        m_ports.sendAddGame(entry);
    m_hosting = true;
    m_view.ingame = ingameText(room, mode.base);
    m_ports.addlinetoalerts(QStringLiteral("Hosted a %1 Game.").arg(text(room)), kBlue);
    waitFor(Stage::Starting);
    // The arguments are: own name, address to play on, "true" for the host, and the mode letter.
    launch({text(own), address, QStringLiteral("true"), QString(QChar::fromLatin1(m_gamemode))});
}

void GameHosting::joinit(const QByteArray& entry)
{
    auto [host, room] = splitEntry(entry);
    if (room.isEmpty())
        return;
    char mode = 'e';
    // Only these two games switch to adult mode: the room then becomes the lower-case game name,
    // and the first match ends the search.
    for (const char* game : {"Quorvane", "Quibbix"}) {
        if (room.contains(game) && room.contains("ADULT")) {
            mode = 'a';
            room = QByteArray(game).toLower();
            if (!m_ports.prompter->askYesNo(QStringLiteral(
                    "This is an Adult Room, You must be over 18 to join. Proceed to log into the Game?")))
                return;
            break;
        }
    }
    // Ladder and slow rooms play their game in the normal mode when joined.
    const QByteArray base = withoutRoomKind(room, nullptr);
    QString program;
    const auto again = [this, entry] { joinit(entry); };
    if (!m_ports.checkregistry(base, program)) {
        offerInstall(base, again);
        return;
    }
    m_gamepath = program;
    m_gamemode = mode;
    if (!passesUpdateGate(base, again))
        return;
    if (gameRunning()) {
        m_ports.prompter->showMessage(
            QStringLiteral("You can not join a game while playing another Marlix Software Game."));
        return;
    }
    m_view.ingame = QStringLiteral("You are in: ") + text(host);
    m_view.hostShown = false;
    m_ports.addlinetoalerts(QStringLiteral("Joined a %1 Game.").arg(text(host)), kBlue);
    m_askedHost = host;
    // The host answers with its address in vexaIPTJReceived; until then the stage stays Asking.
    m_ports.sendJoin(host, "+");
    waitFor(Stage::Asking);
}

void GameHosting::loadAssist(QByteArrayView setting)
{
    // Any stored value other than exactly "false", an empty one included, turns assisted hosting
    // on.
    m_assisted = setting != "false";
    changed();
}

void GameHosting::LobbyAssistedHosting1Click()
{
    m_assisted = !m_assisted;
    m_ports.writeAssistSetting(m_assisted ? "true" : "false");
    changed();
}

void GameHosting::RestoreSockets1Click()
{
    m_ports.stopRelay();
    startPresence();
}

void GameHosting::TreeView_gamelistDblClick(const QByteArray& selectedGame)
{
    // Nothing is joined unless the tree has a selected entry as well as a double-clicked game.
    if (!m_selectedEntry.isEmpty() && !selectedGame.isEmpty())
        joinFromTree(selectedGame);
}

std::optional<QString> GameHosting::TreeView_gamelistContextPopup() const
{
    if (m_selectedEntry.isEmpty())
        return std::nullopt;
    return QStringLiteral("Join ") + text(m_selectedEntry);
}

void GameHosting::joinFromTree(const QByteArray& entry)
{
    if (entry.isEmpty())
        return;
    joinit(entry);
    // Cleared after the join, because a join is not a game this lobby hosts.
    m_ports.writeHostingSetting({});
}

void GameHosting::button_privateClick()
{
    m_ports.sendPrivate(m_ports.ownName());
    m_view.privateShown = false;
    changed();
}

void GameHosting::vexaJOINReceived(QByteArrayView id)
{
    // The asker's id is lower-cased before the ignore lookup. An ignored player is refused; any
    // other gets this lobby's local address.
    if (m_ports.isIgnored(id.toByteArray().toLower()))
        m_ports.sendIgno(id, {});
    else
        m_ports.sendIptj(id, m_ports.localAddress().toLatin1());
}

void GameHosting::vexaIPTJReceived(QByteArrayView text, QByteArrayView id)
{
    // Only the host this lobby asked may have it start a game program, and only once.
    if (m_askedHost.isEmpty() || id != m_askedHost)
        return;
    // Cleared at once, so a second answer from the same host starts nothing.
    m_askedHost.clear();
    m_joinedHost = id.toByteArray();
    QString address = QString::fromLatin1(text);
    // "ASSISTED" means the game goes through the relay, which the program reaches on loopback.
    if (text == "ASSISTED") {
        address = QStringLiteral("127.0.0.1");
        m_ports.startRelay(id.toByteArray());
        m_view.connectionImageShown = false;
    }
    waitFor(Stage::Starting);
    launch({fromCp1252(m_ports.ownName()), address, QStringLiteral("false"), QString(QChar::fromLatin1(m_gamemode))});
}

void GameHosting::launch(const QStringList& arguments)
{
    // Giving up here also withdraws a hosted announcement.
    if (m_gamepath.isEmpty() || !m_ports.startGame(m_gamepath, arguments))
        giveUp(QStringLiteral("The game could not be started: \"%1\" is missing or cannot be run.").arg(m_gamepath));
}

void GameHosting::waitFor(Stage stage)
{
    m_stage = stage;
    m_view.cancelShown = true;
    // Restarting the timer gives each stage its full wait.
    m_startWait.start();
    changed();
}

void GameHosting::giveUp(const QString& reason)
{
    // Read before showIdle clears it. The game is withdrawn only when it was hosted and the server
    // can still be reached.
    const bool hosted = m_hosting;
    const bool withdrawn = hosted && m_ports.isConnected();
    // The relay ends before the game does: the server relays nothing for a withdrawn game.
    m_ports.endRelay();
    if (withdrawn)
        m_ports.sendDeleteGame(m_ports.ownName());
    if (hosted)
        m_ports.writeHostingSetting({});
    showIdle();
    // An empty reason ends things without a message.
    if (!reason.isEmpty())
        m_ports.prompter->showMessage(withdrawn ? reason + QStringLiteral(" It is no longer announced.") : reason);
}

void GameHosting::showIdle()
{
    // The presence listener is not touched here: it stays as presenceArrived or gameEnded left it.
    m_stage = Stage::Idle;
    m_startWait.stop();
    m_hosting = false;
    m_askedHost.clear();
    m_joinedHost.clear();
    m_view.inviteCaption = QStringLiteral("Invite to Join..");
    m_view.inviteGame.clear();
    m_view.privateShown = false;
    m_view.hostShown = true;
    m_view.connectionImageShown = true;
    m_view.cancelShown = false;
    m_view.ingame.clear();
    changed();
}

void GameHosting::serverError(const QString& error)
{
    // The error itself is shown as every server error is. It is about a join: a game of this lobby's
    // own goes on.
    if (error.contains(QStringLiteral("cannot join them"), Qt::CaseInsensitive) && !m_hosting &&
        m_stage != Stage::Playing)
        giveUp({});
}

void GameHosting::connectionClosed()
{
    // No answer to a join comes over a connection that has ended.
    if (m_stage == Stage::Asking) {
        giveUp({});
        return;
    }
    m_view.ingame.clear();
    changed();
}

void GameHosting::programExited()
{
    // Once Playing, the program's end arrives as the presence socket's disconnect instead.
    if (m_stage == Stage::Starting)
        giveUp(QStringLiteral("The game did not start: its program ended before it reached the lobby."));
}

void GameHosting::joinRefused(QByteArrayView host)
{
    if (m_stage == Stage::Asking && host == m_askedHost)
        giveUp({});
}

void GameHosting::cancelClick()
{
    if (m_stage == Stage::Asking || m_stage == Stage::Starting)
        giveUp({});
}

void GameHosting::gameWithdrawn(QByteArrayView entry)
{
    // An entry may carry the private mark in front of the host's name.
    const QByteArray shown = entry.startsWith("P*") ? entry.sliced(2).toByteArray() : entry.toByteArray();
    const QByteArray host = splitEntry(shown).first;
    hostEnded(host, QStringLiteral("%1's game has ended.").arg(text(host)));
}

void GameHosting::playerLeftServer(QByteArrayView name)
{
    hostEnded(name.toByteArray(), QStringLiteral("%1 has left the lobby.").arg(text(name.toByteArray())));
}

void GameHosting::hostEnded(const QByteArray& host, const QString& line)
{
    if (host.isEmpty())
        return;
    // A host that goes away while it is being asked ends the wait. A joined host's game is only
    // marked as ended, since the local program may still run.
    if (host == m_askedHost && m_stage == Stage::Asking) {
        m_ports.addlinetoalerts(line, kBlue);
        giveUp({});
    } else if (host == m_joinedHost) {
        // The joiner's program may still show the game; the lobby is idle once it ends.
        m_ports.addlinetoalerts(line, kBlue);
        m_view.ingame = line;
        changed();
    }
}

void GameHosting::presenceArrived()
{
    m_stage = Stage::Playing;
    m_startWait.stop();
    m_view.cancelShown = false;
    // Every pending connection is taken. Each one's disconnect ends the game and frees its socket
    // later, because it is still inside its own signal.
    while (QTcpSocket* socket = m_presence.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            socket->deleteLater();
            gameEnded();
        });
    }
    // While a game program is connected, nothing else listens: that is how a running game shows.
    m_presence.close();
    changed();
}

void GameHosting::gameEnded()
{
    // showIdle runs before the withdraw, which may be delayed until the relay has finished.
    showIdle();
    const auto withdraw = [this] {
        if (!m_loggedIn)
            return;
        // Sent even when this lobby joined rather than hosted. Listening starts again so the next
        // game program can connect.
        if (m_ports.isConnected())
            m_ports.sendDeleteGame(m_ports.ownName());
        startPresence();
    };
    if (m_ports.finishRelay)
        m_ports.finishRelay(withdraw);
    else
        withdraw();
}

} // namespace marlix
