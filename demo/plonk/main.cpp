// Plonk, the demo dice game a lobby hosts and joins. The lobby starts it with four words: the
// player's name, the host's address, "true" to host or "false" to join, and the room's game mode.
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QTcpSocket>

#include "PlonkLink.h"
#include "PlonkWindow.h"
#include "platform/GamePorts.h"
#include "platform/NamedLock.h"

int main(int argc, char** argv)
{
    const bool hosting = argc == 5 && std::strcmp(argv[3], "true") == 0;
    if (argc != 5 || (!hosting && std::strcmp(argv[3], "false") != 0)) {
        std::fprintf(stderr, "usage: marlix-plonk NAME ADDRESS true|false MODE\n"
                             "  true: host a table on the game port; false: join the table at ADDRESS\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marlix-plonk"));
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QString address = QString::fromLocal8Bit(argv[2]);
    const marlix::GamePorts ports = marlix::GamePorts::fromEnvironment();
    // While this lock is held, the lobby knows a game runs and does not start a second one.
    const marlix::NamedLock playing(ports.lockName());
    // The lobby learns that the game has ended when this connection closes.
    QTcpSocket presence;
    presence.connectToHost(QStringLiteral("127.0.0.1"), ports.presence);

    std::unique_ptr<plonk::PlonkGame> game;
    plonk::PlonkHost* host = nullptr;
    QString caption;
    if (hosting) {
        auto made = std::make_unique<plonk::PlonkHost>(name);
        host = made.get();
        game = std::move(made);
        caption = QObject::tr("Plonk - %1's table").arg(plonk::tableName(name, 0));
    } else {
        auto client = std::make_unique<plonk::PlonkClient>(name);
        client->connectTo(address, ports.game);
        game = std::move(client);
        caption = QObject::tr("Plonk - %1 at %2").arg(plonk::tableName(name, 0), address);
    }
    plonk::PlonkWindow window(*game, host, caption);
    if (host)
        host->listen(ports.game);
    window.show();
    return QApplication::exec();
}
