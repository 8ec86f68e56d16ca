#include "RedisScratch.h"

#include <QTcpSocket>

namespace marlix::test {

RedisScratch::RedisScratch() : BusScratch("redis-server", "redis", "Ready to accept connections") {}

QStringList RedisScratch::arguments(const QString& folder) const
{
    return {"--port", QString::number(port()), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no", "--dir",
            folder,
            // Nobody without the password; the lobby's user may publish and subscribe, nothing more.
            "--user", "default", "off", "--user", User, "on", QStringLiteral(">") + Password, "resetchannels",
            "&lobby.*", "+publish", "+subscribe", "+unsubscribe", "+ping"};
}

bool RedisScratch::publishRaw(const QByteArray& channel, const QByteArray& message) const
{
    QTcpSocket redis;
    redis.connectToHost(QStringLiteral("127.0.0.1"), port());
    if (!redis.waitForConnected())
        return false;
    QByteArray commands;
    for (const QByteArrayList& command :
         {QByteArrayList{"AUTH", User, Password}, QByteArrayList{"PUBLISH", channel, message}}) {
        commands += '*' + QByteArray::number(command.size()) + "\r\n";
        for (const QByteArray& argument : command)
            commands += '$' + QByteArray::number(argument.size()) + "\r\n" + argument + "\r\n";
    }
    redis.write(commands);
    // Taken, then the number of subscribers that got it.
    QByteArray replies;
    while (!replies.contains("\r\n:") && !replies.contains('-')) {
        if (!redis.waitForReadyRead())
            return false;
        replies += redis.readAll();
    }
    return replies.startsWith("+OK\r\n:");
}

} // namespace marlix::test
