// A game program for the lobby's tests. It is started as the lobby starts every game, with the four
// words (name, address, "true" or "false", mode), and finds its lobby's ports in the environment. It
// writes one line to the file MARLIX_TEST_GAME_LOG names with its arguments and ports, keeps a
// connection to the lobby's presence port while it runs, and plays a tiny game: the host echoes
// whatever a client sends; a client sends every byte value (line feeds and all), checks the echo and
// writes "<name> echo ok" or "<name> echo bad" to the log before it ends.
#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "platform/GamePorts.h"

namespace {

void logLine(const QByteArray& line)
{
    QFile log(qEnvironmentVariable("MARLIX_TEST_GAME_LOG"));
    if (log.open(QIODevice::Append))
        log.write(line + '\n');
}

QByteArray allBytes()
{
    QByteArray bytes;
    for (int round = 0; round < 12; ++round)
        for (int value = 0; value < 256; ++value)
            bytes += char(value);
    return bytes;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList words = app.arguments().mid(1);
    const marlix::GamePorts ports = marlix::GamePorts::fromEnvironment();
    logLine(words.join(QLatin1Char(' ')).toUtf8() + " presence=" + QByteArray::number(ports.presence) +
            " game=" + QByteArray::number(ports.game));
    if (words.size() != 4)
        return 2;
    const QByteArray name = words[0].toUtf8();

    QTcpSocket presence;
    presence.connectToHost(QHostAddress::LocalHost, ports.presence);
    // A game that runs too long is a failed test; it ends rather than keep a lobby busy for ever.
    QTimer::singleShot(30'000, &app, [] { QCoreApplication::exit(3); });

    QTcpServer server;
    QTcpSocket client;
    QByteArray echoed;
    const QByteArray sent = allBytes();
    if (words[2] == QLatin1String("true")) {
        if (!server.listen(QHostAddress::Any, ports.game))
            return 4;
        QObject::connect(&server, &QTcpServer::newConnection, &app, [&server] {
            QTcpSocket* guest = server.nextPendingConnection();
            QObject::connect(guest, &QTcpSocket::readyRead, guest, [guest] { guest->write(guest->readAll()); });
            QObject::connect(guest, &QTcpSocket::disconnected, qApp, &QCoreApplication::quit);
        });
    } else {
        QObject::connect(&client, &QTcpSocket::connected, &app, [&client, &sent] { client.write(sent); });
        QObject::connect(&client, &QTcpSocket::readyRead, &app, [&] {
            echoed += client.readAll();
            if (echoed.size() < sent.size())
                return;
            logLine(name + (echoed == sent ? " echo ok" : " echo bad"));
            client.disconnectFromHost();
            QCoreApplication::quit();
        });
        client.connectToHost(words[1], ports.game);
    }
    return app.exec();
}
