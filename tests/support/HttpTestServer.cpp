/*
 * Answers the first request on each connection from the route table. newConnection parents each
 * socket to the server and deletes it on disconnect. readyRead gathers the request head in a
 * socket property until its blank line. serve then records the head, emits requested with the
 * path, and writes a status line, headers and the body, either whole or one piece per timer tick,
 * closing after the last byte.
 */
#include "HttpTestServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace marlix::test {

HttpTestServer::HttpTestServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

void HttpTestServer::serve(QTcpSocket* socket)
{
    // The request may come in several reads; it is kept on the socket until its blank line.
    const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    socket->setProperty("head", head);
    if (end < 0)
        return;
    const QByteArray request = head.left(end);
    // Only one request per connection is served: after this, later reads on the socket reach no
    // slot.
    socket->disconnect(this);
    requests.append(request);
    const QByteArrayList words = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray path = words.value(1);
    emit requested(path);

    // An unknown path gets 404 with a short body, its length sent and the body sent at once.
    const Route route = m_routes.value(path, Route{404, "not here", -1, true, {}, 0, 5});
    QByteArray answer = "HTTP/1.0 " + QByteArray::number(route.status) + " X\r\n";
    if (route.sendLength) {
        // With announcedLength 100 and a 10-byte body, the client waits for 90 bytes that never
        // come, since the server closes after the body.
        const qint64 length = route.announcedLength >= 0 ? route.announcedLength : route.body.size();
        answer += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    if (!route.location.isEmpty())
        answer += "Location: " + route.location + "\r\n";
    answer += "Content-Type: application/octet-stream\r\n\r\n";
    socket->write(answer);
    if (route.pieceBytes <= 0) {
        socket->write(route.body);
        socket->disconnectFromHost();
        return;
    }
    // The body in pieces; a client that goes away stops the timer with the socket.
    auto* timer = new QTimer(socket);
    timer->setInterval(route.pieceIntervalMs);
    connect(timer, &QTimer::timeout, socket,
            [socket, timer, body = route.body, size = route.pieceBytes, sent = qsizetype(0)]() mutable {
                socket->write(body.mid(sent, size));
                sent += size;
                if (sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
    timer->start();
}

} // namespace marlix::test
