#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace marlix {

// The two local ports a lobby and its game programs meet on: the presence port, which a running game
// keeps a connection to, and the game port, which a hosting game (or a relaying lobby) listens on.
// Each lobby on a machine may have its own pair; the game programs it starts find it in their
// environment, so their command line stays the four words every game understands.
struct GamePorts
{
    static constexpr quint16 kPresence = 9001;
    static constexpr quint16 kGame = 7772;
    static constexpr const char* kPresenceVariable = "MARLIX_PRESENCE_PORT";
    static constexpr const char* kGameVariable = "MARLIX_GAME_PORT";

    quint16 presence = kPresence;
    quint16 game = kGame;

    // The pair an environment names; a missing or unusable value keeps its default.
    static GamePorts fromEnvironment(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    void exportTo(QProcessEnvironment& environment) const;
    // The lock a running game holds, one per pair, so that two lobbies with a game each on one
    // machine do not take each other's game for their own.
    QString lockName() const;
    // Starts a game program detached, with this pair in its environment; false when the program is
    // missing, cannot be run or did not start. pid, when given, receives the program's process id.
    bool startProgram(const QString& program, const QStringList& arguments, qint64* pid = nullptr) const;
};

// The address other machines reach this one at: the first IPv4 address of an interface that is up
// and not a loopback, else the first IPv4 address the host name resolves to, else the loopback.
// Looking the host name up first would often give 127.0.1.1, which no other machine can reach.
QString localGameAddress();

} // namespace marlix
