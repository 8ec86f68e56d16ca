#include "GameRelay.h"

#include <algorithm>
#include <utility>

#include <QTcpSocket>
#include <QTimer>

#include "wire/EncryptIt.h"

namespace marlix {

namespace {

constexpr char kEscape = 0x1b;
constexpr char kFlip = 0x40;
constexpr QByteArrayView kOpen = "OPEN";
constexpr QByteArrayView kClose = "CLOSE";
// What the wire's scrambler XORs every byte with.
constexpr char kScramble = static_cast<char>(kLobbyKey >> 8);

bool breaksLine(char byte)
{
    return byte == '\0' || byte == '\n' || byte == '\r';
}

// Bytes a line of the wire cannot carry as they are: line ends and NUL before and after scrambling,
// and the escape itself.
bool mustEscape(char byte)
{
    return breaksLine(byte) || breaksLine(static_cast<char>(byte ^ kScramble)) || byte == kEscape;
}

} // namespace

GameRelay::GameRelay(std::function<void(const QByteArray&)> send, quint16 gamePort, QObject* parent)
    : QObject(parent), m_send(std::move(send)), m_gamePort(gamePort)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &GameRelay::accept);
    m_finishing.setSingleShot(true);
    m_finishing.setInterval(kLingerMs);
    connect(&m_finishing, &QTimer::timeout, this, &GameRelay::endGame);
}

GameRelay::~GameRelay()
{
    // Closing sockets report their end; nothing is relayed from a relay that is going.
    for (Slot& slot : m_slots) {
        if (slot.socket)
            slot.socket->disconnect(this);
    }
}

QByteArray GameRelay::encode(QByteArrayView bytes)
{
    QByteArray data;
    data.reserve(bytes.size() + 8);
    for (const char byte : bytes) {
        if (mustEscape(byte)) {
            data += kEscape;
            data += static_cast<char>(byte ^ kFlip);
        } else {
            data += byte;
        }
    }
    // Data that reads as a control word starts escaped.
    if (data == kOpen || data == kClose) {
        data[0] = static_cast<char>(data[0] ^ kFlip);
        data.prepend(kEscape);
    }
    return data;
}

QByteArray GameRelay::decode(QByteArrayView data)
{
    QByteArray bytes;
    bytes.reserve(data.size());
    for (qsizetype at = 0; at < data.size(); ++at) {
        if (data[at] == kEscape && at + 1 < data.size())
            bytes += static_cast<char>(data[++at] ^ kFlip);
        else
            bytes += data[at];
    }
    return bytes;
}

bool GameRelay::startJoining(const QByteArray& host)
{
    m_slots[0].peer = host;
    if (m_listener.isListening())
        return true;
    // Only programs on this machine: from elsewhere anyone could inject data into the game.
    return m_listener.listen(QHostAddress::LocalHost, m_gamePort);
}

void GameRelay::stopListener()
{
    m_listener.close();
}

void GameRelay::endGame()
{
    stopListener();
    for (int slot = 0; slot < kSlots; ++slot)
        close(slot);
    checkFinished();
}

void GameRelay::finishGame(std::function<void()> ended)
{
    stopListener();
    m_finished = std::move(ended);
    m_finishing.start();
    checkFinished();
}

void GameRelay::checkFinished()
{
    if (!m_finished || std::any_of(m_slots.begin(), m_slots.end(), [](const Slot& slot) { return slot.socket; }))
        return;
    m_finishing.stop();
    std::exchange(m_finished, {})();
}

void GameRelay::accept()
{
    while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
        // One game program per relayed game: another connection finds the place taken.
        if (m_slots[0].active) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        attach(0, socket);
        m_send(m_slots[0].peer + "|" + kOpen.toByteArray());
    }
}

void GameRelay::attach(int slot, QTcpSocket* socket)
{
    Slot& place = m_slots[static_cast<std::size_t>(slot)];
    place.socket = socket;
    place.active = true;
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, slot] { read(slot); });
    connect(socket, &QTcpSocket::disconnected, this, [this, slot, socket] { closed(slot, socket); });
    // A connection that never came about ends without a disconnect.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, slot, socket] {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            closed(slot, socket);
    });
}

void GameRelay::read(int slot)
{
    Slot& place = m_slots[static_cast<std::size_t>(slot)];
    const QByteArray bytes = place.socket->readAll();
    for (qsizetype at = 0; at < bytes.size(); at += kChunk)
        m_send(place.peer + "|" + encode(QByteArrayView(bytes).sliced(at, std::min(kChunk, bytes.size() - at))));
}

void GameRelay::closed(int slot, QTcpSocket* socket)
{
    Slot& place = m_slots[static_cast<std::size_t>(slot)];
    if (place.socket != socket)
        return;
    // What arrived with the end is still the game's and goes on before the close.
    if (socket->bytesAvailable() > 0)
        read(slot);
    socket->disconnect(this);
    release(socket);
    place.socket = nullptr;
    if (!place.peer.isEmpty())
        m_send(place.peer + "|" + kClose.toByteArray());
    place.peer.clear();
    place.active = false;
    if (slot == 0) {
        stopListener();
        emit joinerSideClosed();
    }
    checkFinished();
}

void GameRelay::close(int slot)
{
    Slot& place = m_slots[static_cast<std::size_t>(slot)];
    if (!place.socket)
        return;
    closed(slot, place.socket);
}

void GameRelay::release(QTcpSocket* socket)
{
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // The close waits for what was written (a connection still being made sends it once made),
    // within a bound.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kLingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

void GameRelay::vexaDatasendReceived(QByteArrayView text)
{
    const qsizetype bar = text.indexOf('|');
    const QByteArrayView peer = bar < 0 ? text : text.first(bar);
    const QByteArrayView data = bar < 0 ? QByteArrayView() : text.sliced(bar + 1);
    if (data == kOpen) {
        for (int slot = 1; slot < kSlots; ++slot) {
            if (!m_slots[static_cast<std::size_t>(slot)].active) {
                auto* socket = new QTcpSocket(this);
                m_slots[static_cast<std::size_t>(slot)].peer = peer.toByteArray();
                attach(slot, socket);
                socket->connectToHost(QHostAddress::LocalHost, m_gamePort);
                return;
            }
        }
        // Every slot is taken: the joiner is told at once that there is no room, rather than his
        // game waiting on a connection that never comes.
        m_send(peer.toByteArray() + "|" + kClose.toByteArray());
        return;
    }
    if (data == kClose) {
        for (int slot = 0; slot < kSlots; ++slot) {
            const Slot& place = m_slots[static_cast<std::size_t>(slot)];
            if (place.active && place.peer == peer)
                close(slot);
        }
        return;
    }
    for (Slot& place : m_slots) {
        if (place.peer == peer) {
            if (place.active && place.socket)
                place.socket->write(decode(data));
            return;
        }
    }
}

void GameRelay::playerLeft(QByteArrayView name)
{
    for (int slot = 0; slot < kSlots; ++slot) {
        Slot& place = m_slots[static_cast<std::size_t>(slot)];
        if (place.active && place.peer == name) {
            place.peer.clear();
            close(slot);
        }
    }
}

} // namespace marlix
