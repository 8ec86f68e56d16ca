#include "SocketThread.h"

#include "platform/ClientSocket.h"

namespace marlix {

TSocketThread::TSocketThread(ClientSocket& socket) : m_socket(socket)
{
    m_timer.setInterval(FlushIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TSocketThread::Flush);
}

void TSocketThread::Start()
{
    m_timer.start();
}

void TSocketThread::Terminate()
{
    m_stopping = true;
    m_timer.stop();
    OutQueue.clear();
    m_queuedCost = 0;
    deleteLater();
}

void TSocketThread::Queue(QByteArray line)
{
    const qsizetype cost = line.size() + LineCost;
    if (m_overflowed || m_queuedCost + cost > MaxQueuedBytes) {
        m_overflowed = true;
        return;
    }
    m_queuedCost += cost;
    OutQueue.push_back(std::move(line));
}

void TSocketThread::Flush()
{
    if (m_overflowed && !m_stopping) {
        // Closing reports the disconnect, which terminates this writer: nothing here may follow it.
        m_socket.close();
        return;
    }
    while (!m_stopping && !OutQueue.empty() && m_socket.isConnected()) {
        const QByteArray& head = OutQueue.front();
        const qint64 taken = m_socket.sendBuf(head.constData() + m_headWritten, head.size() - m_headWritten);
        if (taken < 0)
            return;
        // A partial write keeps its unsent tail at the head of the queue for the next step.
        m_headWritten += taken;
        if (m_headWritten < head.size())
            return;
        m_queuedCost -= head.size() + LineCost;
        OutQueue.pop_front();
        m_headWritten = 0;
    }
}

} // namespace marlix
