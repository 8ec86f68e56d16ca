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
    // A peer that stops reading while we keep answering would let the queue grow without end; past
    // this much the connection is given up, as the receive side gives up an endless line.
    static constexpr qsizetype MaxQueuedBytes = 16 * 1024 * 1024;
    // What a queued line costs beside its bytes: a burst of tiny lines is mostly this.
    static constexpr qsizetype LineCost = 64;

    explicit TSocketThread(ClientSocket& socket);

    void Start();
    // Stops flushing and frees the writer once control is back in the event loop; unsent lines go.
    void Terminate();

    // Appends a line behind the waiting ones. Once the queue is full the line is dropped and the next
    // flush step closes the socket, from the event loop rather than from inside the caller's send.
    void Queue(QByteArray line);
    std::size_t QueuedLines() const { return OutQueue.size(); }

    // One flush step: writes queued lines while the socket takes them.
    void Flush();

private:
    ClientSocket& m_socket;
    QTimer m_timer;
    // Lines waiting to be written, oldest first. The head may be partly written already.
    std::deque<QByteArray> OutQueue;
    qsizetype m_queuedCost = 0;
    qsizetype m_headWritten = 0;
    bool m_overflowed = false;
    bool m_stopping = false;
};

} // namespace marlix
