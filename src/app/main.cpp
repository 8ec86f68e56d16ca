#include <cstdio>

#include <QApplication>

#include "app/CommandLine.h"
#include "app/ui/lobbyform.h"
#include "games/SelfUpdate.h"
#include "platform/AppIcon.h"

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("marlix-lobby"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MARLIX_CLIENT_VERSION));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const marlix::CommandLine line = marlix::parseCommandLine(arguments, marlix::LobbyConfig::DefaultPort);
    if (!line.run) {
        std::fputs(qPrintable(line.output), stdout);
        std::fputs(qPrintable(line.error), stderr);
        return line.exitCode;
    }

    QApplication app(argc, argv);
    // The desktop shows the program by its entry ("Marlix Software Lobby"). No display name is set:
    // the window system would append it to every window's caption.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(marlix::kAppId));
    // X11 gives the windows the application's name as their class, which the desktop entry's
    // StartupWMClass names: so the desktop groups them under the entry's icon.
    QCoreApplication::setApplicationName(QString::fromLatin1(marlix::kAppId));
    QApplication::setWindowIcon(marlix::appIcon());

    marlix::LobbyConfig config;
    config.version = MARLIX_CLIENT_VERSION;
    config.serverHost = QStringLiteral(MARLIX_LOBBY_HOST);
    config.otherHosts = QStringList{QStringLiteral(MARLIX_LOBBY_HOST2), QStringLiteral(MARLIX_LOBBY_HOST3),
                                    QStringLiteral("127.0.0.1")};
    config.site = line.site ? *line.site : QUrl(QStringLiteral(MARLIX_LOBBY_SITE));
    config.packaged = marlix::installedAsPackage(QCoreApplication::applicationFilePath());
    config.gamePorts = marlix::GamePorts::fromEnvironment();
    config.gamePorts.presence = line.presencePort.value_or(config.gamePorts.presence);
    config.gamePorts.game = line.gamePort.value_or(config.gamePorts.game);
    if (line.server) {
        config.serverHost = line.server->host;
        config.serverPort = line.server->port;
    }
    config.tls = line.tls;
    config.tlsAuthorities = line.tlsAuthorities;

    marlix::Tlobby lobby(config);
    lobby.show();
    return QApplication::exec();
}
