#pragma once

#include <optional>

#include <QString>

namespace marlix {

// A lobby server as given on the command line: "HOST", "HOST:PORT", an IPv6 literal alone or in
// brackets ("::1", "[::1]", "[::1]:9020").
struct ServerAddress
{
    QString host;
    int port = 0;
};

// The address, with defaultPort when none is given; nothing when the host is empty or the port is
// not a number from 1 to 65535 written in digits alone.
std::optional<ServerAddress> parseServerAddress(const QString& text, int defaultPort);

} // namespace marlix
