#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>

#include "app/ServerAddress.h"
#include "app/ui/lobbyform.h"

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("marlix-lobby"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MARLIX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Lobby: chat, host and join games with players online."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption serverOption(
        QStringLiteral("server"),
        QStringLiteral("Log in to the lobby server HOST, on PORT (default %1).").arg(marlix::LobbyConfig::DefaultPort),
        QStringLiteral("HOST[:PORT]"));
    parser.addOption(serverOption);

    // --help and --version answer in the terminal, also where no display can be opened; the window
    // toolkit's own options (-platform, ...) are known only once QApplication has taken them out.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    (void)parser.parse(arguments);
    if (parser.isSet(helpOption) || parser.isSet(versionOption) || parser.isSet(QStringLiteral("help-all"))) {
        QCoreApplication textOnly(argc, argv);
        parser.process(textOnly);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Marlix Software Lobby"));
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
