#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>

#include "app/ServerAddress.h"
#include "app/lobbyform.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marlix-lobby"));
    QApplication::setApplicationDisplayName(QStringLiteral("Marlix Software Lobby"));
    QApplication::setApplicationVersion(QStringLiteral(MARLIX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Lobby: chat, host and join games with players online."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption serverOption(
        QStringLiteral("server"),
        QStringLiteral("Log in to the lobby server HOST, on PORT (default %1).").arg(marlix::LobbyConfig::DefaultPort),
        QStringLiteral("HOST[:PORT]"));
    parser.addOption(serverOption);
    parser.process(app);

    marlix::LobbyConfig config;
    config.serverHost = QStringLiteral(MARLIX_LOBBY_HOST);
    config.otherHosts = QStringList{QStringLiteral(MARLIX_LOBBY_HOST2), QStringLiteral(MARLIX_LOBBY_HOST3),
                                    QStringLiteral("127.0.0.1")};
    if (parser.isSet(serverOption)) {
        const auto server = marlix::parseServerAddress(parser.value(serverOption), marlix::LobbyConfig::DefaultPort);
        if (!server) {
            std::fprintf(stderr, "marlix-lobby: --server wants HOST or HOST:PORT with a port from 1 to 65535\n");
            return 2;
        }
        config.serverHost = server->host;
        config.serverPort = server->port;
    }

    marlix::Tlobby lobby(config);
    lobby.show();
    return QApplication::exec();
}
