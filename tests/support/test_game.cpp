// A game program for the lobby's tests. It is started as the lobby starts every game, with the four
// words (name, address, "true" or "false", mode), and finds its lobby's ports in the environment. It
// writes one line to the file MARLIX_TEST_GAME_LOG names with its arguments and ports, keeps a
// connection to the lobby's presence port while it runs, and plays a tiny game: the host echoes
// whatever a client sends; a client sends every byte value (line feeds and all), checks the echo and
// writes "<name> echo ok" or "<name> echo bad" to the log before it ends.
//
// MARLIX_TEST_GAME_PLAN asks for another game instead:
//   "burst host N" / "burst client N": that side writes N bytes as soon as the two games meet and
//     closes at once; the other writes "<name> got <count> bytes intact" (or "damaged") when the
//     connection ends. Both then end.
//   "exit": ends at once, before it reaches the lobby.
//   "silent": never reaches the lobby; the host listens on the game port and ends when anything
//     connects there.
//   "stay": the client connects to the host and nothing is played; once it has reached its lobby,
//     each writes "<name> stays <process id>" and stays until it is ended from outside.
#include <functional>
#include <memory>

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

// Byte values counting up and wrapping after `period`.
QByteArray counting(qsizetype size, int period)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype at = 0; at < size; ++at)
        bytes[at] = static_cast<char>(at % period);
    return bytes;
}

// Runs once the connection is made (a host's guest is made already).
void whenConnected(QTcpSocket* socket, std::function<void()> run)
{
    if (socket->state() == QAbstractSocket::ConnectedState)
        run();
    else
        QObject::connect(socket, &QTcpSocket::connected, socket, std::move(run));
}

// One side of the game over one connection: the echo, or either end of a burst.
void play(QTcpSocket* socket, bool host, const QList<QByteArray>& plan, const QByteArray& name)
{
    if (plan.value(0) == "stay")
        return;
    if (plan.value(0) == "burst") {
        // A period that does not divide the relay's chunks, so a chunk lost or repeated shows.
        const QByteArray burst = counting(plan.value(2).toLongLong(), 251);
        if ((plan.value(1) == "host") == host) {
            QObject::connect(socket, &QTcpSocket::disconnected, qApp, &QCoreApplication::quit);
            whenConnected(socket, [socket, burst] {
                socket->write(burst);
                socket->disconnectFromHost();
            });
            return;
        }
        const auto got = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, got] { *got += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, qApp, [socket, got, burst, name] {
            *got += socket->readAll();
            logLine(name + " got " + QByteArray::number(got->size()) + " bytes " +
                    (*got == burst ? "intact" : "damaged"));
            QCoreApplication::quit();
        });
        return;
    }
    if (host) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
        QObject::connect(socket, &QTcpSocket::disconnected, qApp, &QCoreApplication::quit);
        return;
    }
    const QByteArray sent = counting(12 * 256, 256);
    const auto echoed = std::make_shared<QByteArray>();
    whenConnected(socket, [socket, sent] { socket->write(sent); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, echoed, sent, name] {
        *echoed += socket->readAll();
        if (echoed->size() < sent.size())
            return;
        logLine(name + (*echoed == sent ? " echo ok" : " echo bad"));
        socket->disconnectFromHost();
        QCoreApplication::quit();
    });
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
    const bool host = words[2] == QLatin1String("true");
    const QList<QByteArray> plan = qgetenv("MARLIX_TEST_GAME_PLAN").split(' ');
    if (plan.value(0) == "exit")
        return 5;
    const bool silent = plan.value(0) == "silent";

    QTcpSocket presence;
    if (!silent)
        presence.connectToHost(QHostAddress::LocalHost, ports.presence);
    if (plan.value(0) == "stay") {
        QObject::connect(&presence, &QTcpSocket::connected, &app, [name] {
            logLine(name + " stays " + QByteArray::number(QCoreApplication::applicationPid()));
        });
    }
    // A game that runs too long is a failed test; it ends rather than keep a lobby busy for ever.
    QTimer::singleShot(30'000, &app, [] { QCoreApplication::exit(3); });

    QTcpServer server;
    QTcpSocket client;
    if (host) {
        if (!server.listen(QHostAddress::Any, ports.game))
            return 4;
        QObject::connect(&server, &QTcpServer::newConnection, &app, [&] {
            QTcpSocket* guest = server.nextPendingConnection();
            if (silent)
                QCoreApplication::quit();
            else
                play(guest, true, plan, name);
        });
    } else {
        play(&client, false, plan, name);
        client.connectToHost(words[1], ports.game);
    }
    return app.exec();
}
