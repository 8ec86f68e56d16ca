#include "RedisScratch.h"

#include <QTcpSocket>

namespace marlix::test {

RedisScratch::RedisScratch() : BusScratch("redis-server", "redis", "Ready to accept connections") {}

QStringList RedisScratch::arguments(const QString& folder) const
{
    return {"--port", QString::number(port()), "--bind", "127.0.0.1", "--save",
            "",       "--appendonly",          "no",     "--dir",     folder};
}

bool RedisScratch::publishRaw(const QByteArray& channel, const QByteArray& message) const
{
    QTcpSocket redis;
    redis.connectToHost(QStringLiteral("127.0.0.1"), port());
    if (!redis.waitForConnected())
        return false;
    QByteArray command = "*3\r\n$7\r\nPUBLISH\r\n";
    for (const QByteArray& argument : {channel, message})
        command += '$' + QByteArray::number(argument.size()) + "\r\n" + argument + "\r\n";
    redis.write(command);
    // The number of subscribers that got it.
    return redis.waitForReadyRead() && redis.readAll().startsWith(':');
}

} // namespace marlix::test
