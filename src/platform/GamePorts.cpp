#include "GamePorts.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>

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

bool GamePorts::startProgram(const QString& program, const QStringList& arguments, qint64* pid) const
{
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable())
        return false;
    QProcess process;
    process.setProgram(file.absoluteFilePath());
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    exportTo(environment);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached(pid);
}

QString localGameAddress()
{
    // The lobby's own text field for it holds at most 20 characters; a dotted IPv4 address fits.
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
        }
    }
    for (const QHostAddress& address : QHostInfo::fromName(QHostInfo::localHostName()).addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

} // namespace marlix
