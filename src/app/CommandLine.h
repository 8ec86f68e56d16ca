#pragma once

#include <optional>

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/ServerAddress.h"

namespace marlix {

// What the program's arguments ask for. They are read before any window system is opened, so a
// usage error, --help and --version answer in the terminal also where no display can be opened.
struct CommandLine
{
    // Start the lobby; otherwise print and end with exitCode.
    bool run = false;
    int exitCode = 0;
    QString output; // for standard output
    QString error;  // for standard error
    std::optional<ServerAddress> server;
    // Reach the server over TLS, trusting the authorities of tlsAuthorities beside the system's.
    bool tls = false;
    QList<QSslCertificate> tlsAuthorities;
    std::optional<QUrl> site;
    // Where this lobby meets its game programs, when not where the environment says.
    std::optional<quint16> presencePort;
    std::optional<quint16> gamePort;
};

// arguments as the program got them, the program's name first. The window system's own options
// (-platform NAME, -display NAME, ...) are let through for it to take.
CommandLine parseCommandLine(const QStringList& arguments, int defaultPort);

} // namespace marlix
