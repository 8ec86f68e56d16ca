#pragma once

#include <deque>

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace marlix {

class ClientSocket;

// The writer of one connection: every 20 ms it flushes the queued lines to the socket, oldest
// first. It runs on the GUI thread (a timer, no thread of its own), so the queue needs no lock and
// a send made from inside an event handler never re-enters the socket.
class TSocketThread final : public QObject
{
public:
    static constexpr int FlushIntervalMs = 20;

    explicit TSocketThread(ClientSocket& socket);

    void Start();
    // Stops flushing and frees the writer once control is back in the event loop; unsent lines go.
    void Terminate();

    // Lines waiting to be written, oldest first. The head may be partly written already.
    std::deque<QByteArray> OutQueue;

    // One flush step: writes queued lines while the socket takes them.
    void Flush();

private:
    ClientSocket& m_socket;
    QTimer m_timer;
    qsizetype m_headWritten = 0;
    bool m_stopping = false;
};

} // namespace marlix
