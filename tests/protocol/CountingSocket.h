/*
 * Wraps a real TcpClientSocket behind the ClientSocket interface. Each call is passed straight to
 * the inner socket, and the inner socket's callbacks are relayed to whatever the owner installs on
 * this wrapper. Only sendBuf adds anything: it tallies refused and short sends so that tests can
 * read them.
 */
#pragma once

#include <memory>

#include "platform/TcpClientSocket.h"

namespace marlix::test {

// A real TCP socket that counts how often a send was refused or taken only in part, so a test can
// show that the writer's queue survived both.
class CountingSocket : public ClientSocket
{
public:
    explicit CountingSocket(qint64 sendBufferSize = TcpClientSocket::DefaultSendBufferSize)
        : m_inner(nullptr, sendBufferSize)
    {
        // The lambdas look up this wrapper's callbacks at the moment they fire, so handlers
        // installed after construction are still reached.
        m_inner.onConnect = [this] { forward(onConnect); };
        m_inner.onRead = [this] { forward(onRead); };
        m_inner.onDisconnect = [this] { forward(onDisconnect); };
        // An unset error handler counts as not handling the error.
        m_inner.onError = [this](int code) { return onError && onError(code); };
    }

    void setAddress(const QString& address) override { m_inner.setAddress(address); }
    void setHost(const QString& host) override { m_inner.setHost(host); }
    void setPort(int port) override { m_inner.setPort(port); }
    QString address() const override { return m_inner.address(); }
    QString host() const override { return m_inner.host(); }
    int port() const override { return m_inner.port(); }
    void open() override { m_inner.open(); }
    void close() override { m_inner.close(); }
    bool isConnected() const override { return m_inner.isConnected(); }
    QByteArray readAll() override { return m_inner.readAll(); }
    qint64 sendBuf(const char* data, qint64 size) override
    {
        const qint64 taken = m_inner.sendBuf(data, size);
        // A negative result counts as refused and a result below size as partial; a full send
        // counts as neither.
        if (taken < 0)
            ++refused;
        else if (taken < size)
            ++partial;
        return taken;
    }

    int refused = 0;
    int partial = 0;

private:
    static void forward(const std::function<void()>& slot)
    {
        if (slot)
            slot();
    }

    // Held by value, so it is destroyed together with the wrapper whose this its lambdas capture.
    TcpClientSocket m_inner;
};

} // namespace marlix::test
