#pragma once

#include <optional>

#include <QString>

namespace marlix {

// A lobby server as given on the command line: "HOST" or "HOST:PORT".
struct ServerAddress
{
    QString host;
    int port = 0;
};

// The address, with defaultPort when none is given; nothing when the host is empty or the port is
// not a number from 1 to 65535.
std::optional<ServerAddress> parseServerAddress(const QString& text, int defaultPort);

} // namespace marlix
