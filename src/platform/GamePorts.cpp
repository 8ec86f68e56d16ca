#include "GamePorts.h"

namespace marlix {

namespace {

quint16 portFrom(const QProcessEnvironment& environment, const char* variable, quint16 fallback)
{
    bool ok = false;
    const uint port = environment.value(QString::fromLatin1(variable)).trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : fallback;
}

} // namespace

GamePorts GamePorts::fromEnvironment(const QProcessEnvironment& environment)
{
    GamePorts ports;
    ports.presence = portFrom(environment, kPresenceVariable, kPresence);
    ports.game = portFrom(environment, kGameVariable, kGame);
    return ports;
}

void GamePorts::exportTo(QProcessEnvironment& environment) const
{
    environment.insert(QString::fromLatin1(kPresenceVariable), QString::number(presence));
    environment.insert(QString::fromLatin1(kGameVariable), QString::number(game));
}

QString GamePorts::lockName() const
{
    if (presence == kPresence && game == kGame)
        return QStringLiteral("xilram");
    return QStringLiteral("xilram-%1-%2").arg(presence).arg(game);
}

} // namespace marlix
