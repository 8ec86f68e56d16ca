#include "ServerAddress.h"

namespace marlix {

std::optional<ServerAddress> parseServerAddress(const QString& text, int defaultPort)
{
    ServerAddress address{text.trimmed(), defaultPort};
    const qsizetype colon = address.host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        address.port = address.host.mid(colon + 1).toInt(&ok);
        if (!ok || address.port < 1 || address.port > 65535)
            return std::nullopt;
        address.host.truncate(colon);
    }
    if (address.host.isEmpty())
        return std::nullopt;
    return address;
}

} // namespace marlix
