/*
 * Tests the code page 1252 conversions and how the game ports and the local game address are
 * chosen. Each cp1252 row is checked in both directions, so every row must be a round trip;
 * unmappable characters are checked one way only. Each port row builds an environment for
 * GamePorts and checks the two ports and the lock name. It then exports the pair and reads it
 * back, to show the values survive the hand-over to a game.
 */
#include <QNetworkInterface>
#include <QTest>

#include "platform/Cp1252.h"
#include "platform/GamePorts.h"

using namespace marlix;

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void cp1252_data();
    void cp1252();
    void cp1252Unmappable();
    void gamePorts_data();
    void gamePorts();
    void gameAddressReachable();
};

void TestPlatform::cp1252_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("amy|hi") << QStringLiteral("amy|hi");
    QTest::newRow("latin-1 range") << QByteArray("caf\xE9 \xA0\xFF") << QStringLiteral("caf\u00E9 \u00A0\u00FF");
    QTest::newRow("0x80 to 0x9F are not C1 controls")
        << QByteArray("\x80\x85\x93\x94\x99\x9F") << QStringLiteral("\u20AC\u2026\u201C\u201D\u2122\u0178");
    // These bytes have no character of their own in the code page and come back as the same code
    // points, so they round-trip instead of turning into '?'.
    QTest::newRow("undefined bytes survive")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << QStringLiteral("\u0081\u008D\u008F\u0090\u009D");
}

void TestPlatform::cp1252()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(fromCp1252(bytes), text);
    QCOMPARE(toCp1252(text), bytes);
}

void TestPlatform::cp1252Unmappable()
{
    // One "?" per character, also for one outside the basic plane (two UTF-16 units).
    QCOMPARE(toCp1252(QStringLiteral("a\u4E2Db\U0001F600c\u03A9")), QByteArray("a?b?c?"));
    // A lone high surrogate with no partner still counts as one character and gives one '?'.
    QCOMPARE(toCp1252(QString(QChar(0xD83D))), QByteArray("?"));
}

void TestPlatform::gamePorts_data()
{
    QTest::addColumn<QString>("presence");
    QTest::addColumn<QString>("game");
    QTest::addColumn<int>("presencePort");
    QTest::addColumn<int>("gamePort");
    QTest::addColumn<QString>("lock");
    // A null string stands for a variable that is absent. The lock name carries the ports only
    // when either differs from the defaults, as the next rows show.
    QTest::newRow("unset: the defaults") << QString() << QString() << 9001 << 7772 << "xilram";
    // Surrounding spaces are accepted around a number.
    QTest::newRow("a pair of its own") << "9101"
                                       << " 7872 " << 9101 << 7872 << "xilram-9101-7872";
    QTest::newRow("one changed") << "9001"
                                 << "7773" << 9001 << 7773 << "xilram-9001-7773";
    // With both values rejected the pair is back at the defaults, so the lock name is the bare one
    // again.
    QTest::newRow("unusable values keep the defaults") << "0"
                                                       << "70000" << 9001 << 7772 << "xilram";
    QTest::newRow("not numbers") << "port"
                                 << "-5" << 9001 << 7772 << "xilram";
}

void TestPlatform::gamePorts()
{
    QFETCH(QString, presence);
    QFETCH(QString, game);
    QProcessEnvironment environment;
    // Only a null string leaves the variable out; every row that gives text, even unusable text,
    // sets it.
    if (!presence.isNull())
        environment.insert(QStringLiteral("MARLIX_PRESENCE_PORT"), presence);
    if (!game.isNull())
        environment.insert(QStringLiteral("MARLIX_GAME_PORT"), game);
    const GamePorts ports = GamePorts::fromEnvironment(environment);
    QTEST(int(ports.presence), "presencePort");
    QTEST(int(ports.game), "gamePort");
    QTEST(ports.lockName(), "lock");
    // What a lobby hands to its games reads back as the same pair.
    QProcessEnvironment handed;
    ports.exportTo(handed);
    const GamePorts read = GamePorts::fromEnvironment(handed);
    QCOMPARE(read.presence, ports.presence);
    QCOMPARE(read.game, ports.game);
}

void TestPlatform::gameAddressReachable()
{
    // Other machines must be able to reach the address: a loopback one only when the machine has no
    // other interface up.
    const QHostAddress address(localGameAddress());
    // The address must be IPv4 whatever interfaces exist.
    QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
    bool otherUp = false;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        // Only an up, non-loopback interface with an IPv4 address turns a loopback answer into a
        // failure; without one, any IPv4 address passes.
        if (flags.testFlag(QNetworkInterface::IsUp) && !flags.testFlag(QNetworkInterface::IsLoopBack))
            for (const QNetworkAddressEntry& entry : interface.addressEntries())
                otherUp = otherUp || entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
    }
    if (otherUp)
        QVERIFY(!address.isLoopback());
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
