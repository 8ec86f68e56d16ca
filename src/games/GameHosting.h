#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace marlix {

class Prompter;

// What the game panel shows of hosting and joining.
struct HostingView
{
    bool hostShown = true;            // button_host
    bool privateShown = false;        // button_private
    bool connectionImageShown = true; // image_connection
    QString ingame;                   // label_ingame
    // The two invite items: their caption and the game they invite to (empty: not offered).
    QString inviteCaption = QStringLiteral("Invite to Join..");
    QByteArray inviteGame;
};

// The answers and actions hosting needs from the connection and the other parts of the lobby.
struct HostingPorts
{
    std::function<bool()> isConnected;
    std::function<QByteArray()> ownName;
    std::function<void(QByteArrayView entry)> sendAddGame;
    std::function<void(QByteArrayView entry)> sendAddAssisted;
    std::function<void(QByteArrayView name)> sendDeleteGame;
    std::function<void(QByteArrayView name)> sendPrivate;
    std::function<void(QByteArrayView to, QByteArrayView text)> sendJoin;
    std::function<void(QByteArrayView to, QByteArrayView text)> sendIptj;
    std::function<void(QByteArrayView to, QByteArrayView text)> sendIgno;
    Prompter* prompter = nullptr;
    // Install records and the download menu, kept by the catalogue: the game's program when it is
    // installed, its update state (0 current, 1 older, 2 not recorded), a download or an update.
    std::function<bool(const QByteArray& base, QString& program)> checkregistry;
    std::function<int(const QByteArray& base)> updateState;
    std::function<void(const QByteArray& base, int state)> setUpdateState;
    std::function<void(const QByteArray& base)> autoupdate;
    std::function<void(const QByteArray& base)> downloadpopup;
    std::function<bool()> automaticUpdates;
    // Whether the lower-case name is on the ignore list.
    std::function<bool(QByteArrayView lowerName)> isIgnored;
    // Whether "Lobby Assisted Hosting" is checked.
    std::function<bool()> assisted;
    std::function<void(const QString& line, const QColor& colour)> addlinetoalerts;
    std::function<void(const QString& room)> writeHostingSetting;
    // Whether a game program of this lobby runs (its named lock is held).
    std::function<bool()> gameLockHeld;
    std::function<QString()> localAddress;
    // Starts a game program detached with its four words; false when it could not be started.
    std::function<bool(const QString& program, const QStringList& arguments)> startGame;
    // The relay: the joiner's side of a relayed game, and its end.
    std::function<bool(const QByteArray& host)> startRelay;
    std::function<void()> stopRelay;
};

// Hosting and joining games: the host button, the join road, the host's and the joiner's answers
// through the server, and the presence listener that tells when a game program has ended.
class GameHosting : public QObject
{
    Q_OBJECT
public:
    GameHosting(HostingPorts ports, quint16 presencePort, QObject* parent = nullptr);
    ~GameHosting() override;

    // Listens for the game programs' presence; only programs on this machine may connect.
    bool startPresence();
    bool gameRunning() const { return !m_presence.isListening(); }
    quint16 presencePort() const { return m_presence.serverPort(); }
    const HostingView& view() const { return m_view; }
    // A login succeeded in this run: an ended game is withdrawn from then on.
    void setLoggedInThisRun() { m_loggedIn = true; }

    void button_hostClick(const QByteArray& room);
    void joinit(const QByteArray& entry);
    // The games tree's double-click and its menu's "Join" item.
    void JoinGame1Click(const QByteArray& entry);
    void button_privateClick();
    void vexaJOINReceived(QByteArrayView id);
    void vexaIPTJReceived(QByteArrayView text, QByteArrayView id);
    // A server error: one that says a join failed puts the panel back.
    void serverError(const QString& text);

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
    // The update gate: false when it started an update or a download and the road stops here.
    bool passesUpdateGate(const QByteArray& base);
    bool launch(const QStringList& arguments);
    void presenceArrived();
    void gameEnded();
    // Back to idle after a game program that did not start; a hosted game is withdrawn.
    void notStarted();
    void changed() { emit viewChanged(); }

    HostingPorts m_ports;
    quint16 m_presencePort;
    QTcpServer m_presence;
    HostingView m_view;
    QString m_gamepath;
    char m_gamemode = 'e';
    bool m_loggedIn = false;
    bool m_hosting = false;
    // The host asked by the last join; only his answer starts a game program.
    QByteArray m_askedHost;
};

} // namespace marlix
