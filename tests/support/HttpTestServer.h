#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

namespace marlix::test {

// A small HTTP/1.0 server on 127.0.0.1 for download tests. Each path answers as its route says: a
// status and body, a length that promises more than the body (the connection then ends early), a
// redirect, or the body in small pieces, one per turn of a timer, so that progress shows.
class HttpTestServer : public QObject
{
    Q_OBJECT
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        qint64 announcedLength = -1; // -1: the body's own length; 0 or more: sent as it is
        bool sendLength = true;      // false: no Content-Length, the end of the connection ends the body
        QByteArray location;         // for a redirect
        int pieceBytes = 0;          // 0: all at once; otherwise pieces of this size
        int pieceIntervalMs = 5;
    };

    HttpTestServer();

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(port()) + '/'; }
    void route(const QByteArray& path, const Route& answer) { m_routes.insert(path, answer); }

    // The request lines and headers of every request, in order.
    QList<QByteArray> requests;

signals:
    void requested(const QByteArray& path);

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
};

} // namespace marlix::test
