#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

#include "platform/Port.h"

namespace marlix {

class Prompter;

// What the game panel shows of hosting and joining.
struct HostingView
{
    bool hostShown = true;            // button_host
    bool privateShown = false;        // button_private
    bool connectionImageShown = true; // image_connection
    QString ingame;                   // label_ingame
    // button_cancelgame: while a game is on its way (a join asked, a program not yet arrived).
    bool cancelShown = false;
    // The two invite items: their caption and the game they invite to (empty: not offered).
    QString inviteCaption = QStringLiteral("Invite to Join..");
    QByteArray inviteGame;
};

// The answers and actions hosting needs from the connection and the other parts of the lobby.
struct HostingPorts
{
    Port<bool()> isConnected{};
    Port<QByteArray()> ownName{};
    Port<void(QByteArrayView entry)> sendAddGame{};
    Port<void(QByteArrayView entry)> sendAddAssisted{};
    Port<void(QByteArrayView name)> sendDeleteGame{};
    Port<void(QByteArrayView name)> sendPrivate{};
    Port<void(QByteArrayView to, QByteArrayView text)> sendJoin{};
    Port<void(QByteArrayView to, QByteArrayView text)> sendIptj{};
    Port<void(QByteArrayView to, QByteArrayView text)> sendIgno{};
    Prompter* prompter = nullptr;
    // Install records and the download menu, kept by the catalogue: the game's program when it is
    // installed, its update state (0 current, 1 older, 2 not recorded), a download or an update (false
    // when it could not start).
    Port<bool(const QByteArray& base, QString& program)> checkregistry{};
    Port<int(const QByteArray& base)> updateState{};
    Port<void(const QByteArray& base, int state)> setUpdateState{};
    Port<bool(const QByteArray& base)> autoupdate{};
    Port<void(const QByteArray& base)> downloadpopup{};
    Port<bool()> automaticUpdates{};
    // Whether the lower-case name is on the ignore list.
    Port<bool(QByteArrayView lowerName)> isIgnored{};
    // The settings file's "Assist", written as the switch turns.
    Port<void(QByteArrayView value)> writeAssistSetting{};
    Port<void(const QString& line, const QColor& colour)> addlinetoalerts{};
    Port<void(const QString& room)> writeHostingSetting{};
    // Whether a game program of this lobby runs (its named lock is held).
    Port<bool()> gameLockHeld{};
    Port<QString()> localAddress{};
    // Starts a game program detached with its four words; false when it could not be started.
    Port<bool(const QString& program, const QStringList& arguments)> startGame{};
    // The relay: the joiner's side of a relayed game; its listener stopped; its end for a game given
    // up; and its end when the game program is gone, which hands on what the program sent and tells
    // the other side, then runs `ended`, where the game is withdrawn (the server relays nothing
    // between players who no longer share a game).
    Port<bool(const QByteArray& host)> startRelay{};
    Port<void()> stopRelay{};
    Port<void()> endRelay{};
    Port<void(std::function<void()> ended)> finishRelay{};
};

// Hosting and joining games: the host button, the join road, the host's and the joiner's answers
// through the server, and the presence listener that tells when a game program has ended.
class GameHosting : public QObject
{
    Q_OBJECT
public:
    // How long a game may take from the click to its program's presence connection (the host's
    // answer to a join included) before the lobby gives it up.
    static constexpr int kGameStartWaitMs = 60'000;

    GameHosting(HostingPorts ports, quint16 presencePort, int startWaitMs = kGameStartWaitMs,
                QObject* parent = nullptr);
    ~GameHosting() override;

    // Listens for the game programs' presence; only programs on this machine may connect.
    bool startPresence();
    bool gameRunning() const { return !m_presence.isListening(); }
    quint16 presencePort() const { return m_presence.serverPort(); }
    const HostingView& view() const { return m_view; }
    // "Lobby Assisted Hosting": the menu item's check mark and image_connection's picture. Kept
    // apart from the view, which goes back to idle after a game: only the user turns the switch.
    bool assisted() const { return m_assisted; }
    // A login succeeded in this run: an ended game is withdrawn from then on.
    void setLoggedInThisRun() { m_loggedIn = true; }

    // The assisted-hosting switch: on unless the settings file says "false".
    void loadAssist(QByteArrayView setting);
    // The menu item and image_connection turn it alike.
    void LobbyAssistedHosting1Click();
    // "Restore Socket": the way back when the presence listener was left off.
    void RestoreSockets1Click();

    void button_hostClick(const QByteArray& room);
    void joinit(const QByteArray& entry);
    // The games tree: a press stores the game entry it hit (empty when it hit none); a double-click
    // joins the stored entry when the tree's selection is a game; the menu offers to join the stored
    // entry (its caption, or nothing when the press hit no game) and its item joins it.
    void TreeView_gamelistMouseDown(const QByteArray& entry) { m_selectedEntry = entry; }
    void TreeView_gamelistDblClick(const QByteArray& selectedGame);
    std::optional<QString> TreeView_gamelistContextPopup() const;
    void JoinGame1Click() { joinFromTree(m_selectedEntry); }
    void button_privateClick();
    void vexaJOINReceived(QByteArrayView id);
    void vexaIPTJReceived(QByteArrayView text, QByteArrayView id);
    // A download and its installer ended: the host or join that waited for it goes on.
    void downloadEnded(const QByteArray& game, bool installed);
    // A server error: one that says a join failed puts the panel back.
    void serverError(const QString& text);
    // The connection ended: the panel no longer says which game the player is in, and a join
    // still waiting for its answer is given up.
    void connectionClosed();
    // The game program last started has ended; before it reached the presence port that is a game
    // that did not start.
    void programExited();
    // A join refused by its host (IGNO): the refusal is shown by the lobby.
    void joinRefused(QByteArrayView host);
    // button_cancelgame: gives up the game on its way.
    void cancelClick();
    // The host of the game joined withdrew it (DELETEGAME), or left the lobby: the joiner is told.
    void gameWithdrawn(QByteArrayView entry);
    void playerLeftServer(QByteArrayView name);

    // The room name's base name and game mode letter when hosting in it, and when joining it.
    struct Mode
    {
        QByteArray base;
        char mode;
    };
    static Mode hostMode(const QByteArray& room);
    // The entry's host and room, split as the join road splits them.
    static std::pair<QByteArray, QByteArray> splitEntry(const QByteArray& entry);
    static QString ingameText(const QByteArray& room, const QByteArray& base);

signals:
    void viewChanged();

private:
    // The update gate: false when it started an update or a download and the road stops here; again
    // is the road taken once more when an automatic update has installed the game.
    bool passesUpdateGate(const QByteArray& base, const std::function<void()>& again);
    // A game that is not installed: downloaded if the player wants it.
    void offerInstall(const QByteArray& base, const std::function<void()>& again);
    void startUpdate(const QByteArray& base, const std::function<void()>& again);
    void launch(const QStringList& arguments);
    void joinFromTree(const QByteArray& entry);
    void presenceArrived();
    void gameEnded();
    // Back to idle from a game that never ran: a hosted game is withdrawn, the relay ends, and the
    // user reads the reason (none when it has been shown already).
    void giveUp(const QString& reason);
    void showIdle();
    // The host of the game joined has ended it; the joiner's panel says so until his program ends.
    void hostEnded(const QByteArray& host, const QString& line);
    void changed() { emit viewChanged(); }

    // Idle: nothing on its way. Asking: a join waits for the host's answer. Starting: a program was
    // started and has not reached the presence port. Playing: a program is connected to it.
    enum class Stage
    {
        Idle,
        Asking,
        Starting,
        Playing,
    };
    void waitFor(Stage stage);

    HostingPorts m_ports;
    quint16 m_presencePort;
    QTcpServer m_presence;
    HostingView m_view;
    QString m_gamepath;
    char m_gamemode = 'e';
    bool m_assisted = true;
    bool m_loggedIn = false;
    bool m_hosting = false;
    Stage m_stage = Stage::Idle;
    QTimer m_startWait;
    // The host asked by the last join; only his answer starts a game program.
    QByteArray m_askedHost;
    // The host of the game this lobby joined, until its program ends.
    QByteArray m_joinedHost;
    QByteArray m_selectedEntry;
    // The host or join waiting for an automatic update of game, and the game just updated for it,
    // which the gate then lets through whatever version its installer recorded.
    struct AfterUpdate
    {
        QByteArray game;
        std::function<void()> again;
    };
    AfterUpdate m_afterUpdate;
    QByteArray m_justUpdated;
};

} // namespace marlix
