/*
 * Parses a typed server address into a host and a port after trimming blanks. Bracketed IPv6 may
 * carry a port, a single ":" separates HOST from PORT, and a bare IPv6 literal keeps the default
 * port. Any other ":" use fails, as do an empty host and a bad port.
 */
#include "ServerAddress.h"

#include <algorithm>

#include <QHostAddress>

namespace marlix {

namespace {

// A port is decimal digits only: no sign, no blanks.
std::optional<int> portOf(QStringView text)
{
    // At most five digits keeps toInt in range; "0" and "70000" then fail the range check, while
    // "09020" gives 9020.
    if (text.isEmpty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::optional<ServerAddress> parseServerAddress(const QString& text, int defaultPort)
{
    const QString trimmed = text.trimmed();
    ServerAddress address{trimmed, defaultPort};
    QStringView portText;
    bool hasPort = false;
    // "[::1]:9020" gives host "::1" and port 9020; "[::1]x" fails because the rest does not start
    // with ":".
    if (trimmed.startsWith(QLatin1Char('['))) {
        // An IPv6 literal in brackets, optionally followed by ":" and the port.
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        address.host = trimmed.mid(1, close - 1);
        const QStringView rest = QStringView(trimmed).sliced(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = rest.sliced(1);
            hasPort = true;
        }
        if (QHostAddress(address.host).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else if (trimmed.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
        address.host = trimmed.left(colon);
        portText = QStringView(trimmed).sliced(colon + 1);
        hasPort = true;
    } else if (trimmed.contains(QLatin1Char(':')) &&
               QHostAddress(trimmed).protocol() != QAbstractSocket::IPv6Protocol) {
        // More than one ":" is only an IPv6 literal without a port.
        return std::nullopt;
    }
    if (hasPort) {
        const std::optional<int> port = portOf(portText);
        if (!port)
            return std::nullopt;
        address.port = *port;
    }
    // This catches "" and "[]" as well as ":80".
    if (address.host.isEmpty())
        return std::nullopt;
    return address;
}

} // namespace marlix
