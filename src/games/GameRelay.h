#pragma once

#include <array>
#include <functional>

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace marlix {

// Carries a game's bytes through the lobby server for a host whose machine cannot take
// connections. On the joiner's side the local game program connects to this lobby (slot 0) instead
// of the host; on the host's side the lobby opens one local connection to its own game program for
// each relayed joiner (slots 1 to 10). Between the two lobbies every chunk travels as the text of a
// DATASEND: the peer, "|", and the data or one of the words "OPEN" and "CLOSE".
//
// Game bytes may hold anything, but a DATASEND is one line of the scrambled wire: bytes that would
// end or damage that line are escaped, and so is data that would read as a control word. Both
// lobbies undo it, so a game's traffic arrives intact whatever it holds.
class GameRelay : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSlots = 11;
    // Game bytes are sent in chunks of at most this many, so that even fully escaped a chunk stays
    // a short line.
    static constexpr qsizetype kChunk = 1024;
    // A relay connection this lobby closes still hands over what was written to it, for at most this
    // long: a game program that stopped reading does not keep it for ever.
    static constexpr int kLingerMs = 10'000;

    // send takes one DATASEND text (peer "|" data) on its way to the server.
    GameRelay(std::function<void(const QByteArray&)> send, quint16 gamePort, QObject* parent = nullptr);
    ~GameRelay() override;

    // The joiner's side of a relayed game hosted by host: listens on this machine only for the
    // game program, which is started with the address 127.0.0.1. False when the port is taken.
    bool startJoining(const QByteArray& host);
    void stopListener();
    // The game is given up: every relayed connection closes now, telling its peer, and the listener
    // stops.
    void endGame();
    // This lobby's game program has ended: each relayed connection passes on what the program sent
    // until its own end arrives (the program being gone, that is soon; at most kLingerMs), closes
    // and tells its peer; then `ended` runs, which may withdraw the game (after that the server
    // relays nothing). The listener stops at once.
    void finishGame(std::function<void()> ended);
    bool isListening() const { return m_listener.isListening(); }
    quint16 listeningPort() const { return m_listener.serverPort(); }

    void vexaDatasendReceived(QByteArrayView text);
    // A player left the game room: the slots relaying to him close without telling him.
    void playerLeft(QByteArrayView name);

    bool isActive(int slot) const { return m_slots.at(static_cast<std::size_t>(slot)).active; }
    QByteArray peerOf(int slot) const { return m_slots.at(static_cast<std::size_t>(slot)).peer; }

    static QByteArray encode(QByteArrayView bytes);
    static QByteArray decode(QByteArrayView data);

signals:
    // Slot 0 closed: the relayed game on the joiner's side has ended.
    void joinerSideClosed();

private:
    struct Slot
    {
        QTcpSocket* socket = nullptr;
        QByteArray peer;
        bool active = false;
    };

    void accept();
    void attach(int slot, QTcpSocket* socket);
    void read(int slot);
    void closed(int slot, QTcpSocket* socket);
    void close(int slot);
    static void release(QTcpSocket* socket);
    // Runs what waits for the end of a game once no relayed connection is left.
    void checkFinished();

    std::function<void(const QByteArray&)> m_send;
    quint16 m_gamePort;
    QTcpServer m_listener;
    std::array<Slot, kSlots> m_slots;
    std::function<void()> m_finished;
    QTimer m_finishing;
};

} // namespace marlix
