#include <memory>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "games/GameRelay.h"

using namespace marlix;

namespace {

// Two lobbies and the server between them: what one relay sends to a peer reaches the other as the
// server delivers a DATASEND, with the sender in the peer's place. Every text that passes is kept,
// so the test can check what went over the wire.
struct TwoLobbies
{
    QTcpServer hostGame;
    std::unique_ptr<GameRelay> host;
    std::unique_ptr<GameRelay> joiner;
    QByteArrayList fromHost;
    QByteArrayList fromJoiner;

    TwoLobbies()
    {
        hostGame.listen(QHostAddress::LocalHost);
        host = std::make_unique<GameRelay>(
            [this](const QByteArray& text) {
                fromHost.append(text);
                if (text.startsWith("jo|"))
                    joiner->vexaDatasendReceived("hana|" + text.mid(3));
            },
            hostGame.serverPort());
        joiner = std::make_unique<GameRelay>(
            [this](const QByteArray& text) {
                fromJoiner.append(text);
                if (text.startsWith("hana|"))
                    host->vexaDatasendReceived("jo|" + text.mid(5));
            },
            0);
    }

    // The joiner's game connects to its lobby, the host's lobby connects to its game.
    bool open(QTcpSocket& joinerGame, std::unique_ptr<QTcpSocket>& hostSide)
    {
        if (!joiner->startJoining("hana"))
            return false;
        joinerGame.connectToHost(QHostAddress::LocalHost, joiner->listeningPort());
        if (!QTest::qWaitFor([this] { return hostGame.hasPendingConnections(); }, 5000))
            return false;
        hostSide.reset(hostGame.nextPendingConnection());
        return hostSide != nullptr;
    }
};

// Turns the event loop, which the relays between the two ends need, until size bytes arrived.
QByteArray readExactly(QTcpSocket& socket, qsizetype size)
{
    QByteArray got;
    // A short read shows in the comparison that follows.
    (void)QTest::qWaitFor(
        [&] {
            got += socket.readAll();
            return got.size() >= size;
        },
        5000);
    return got;
}

} // namespace

class TestRelay : public QObject
{
    Q_OBJECT
private slots:
    void everyByteArrivesIntact();
    void closingEndsBothSides();
    void closingDeliversWhatWasSent_data();
    void closingDeliversWhatWasSent();
    void endedGameIsPassedOnWhole();
    void eleventhJoinerIsRefused();
    void strayDataAndLeavers();
};

void TestRelay::everyByteArrivesIntact()
{
    TwoLobbies lobbies;
    QTcpSocket joinerGame;
    std::unique_ptr<QTcpSocket> hostSide;
    QVERIFY(lobbies.open(joinerGame, hostSide));
    QCOMPARE(lobbies.fromJoiner.first(), QByteArray("hana|OPEN"));
    QVERIFY(lobbies.host->isActive(1));
    QCOMPARE(lobbies.host->peerOf(1), QByteArray("jo"));

    // Every byte value, line ends and the escape among them, more than one chunk's worth.
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>(i % 256);
    joinerGame.write(bytes);
    QCOMPARE(readExactly(*hostSide, bytes.size()), bytes);
    hostSide->write(bytes);
    QCOMPARE(readExactly(joinerGame, bytes.size()), bytes);
    // Game data that reads as a control word is still data.
    for (const QByteArray& word : {QByteArray("OPEN"), QByteArray("CLOSE")}) {
        hostSide->write(word);
        QCOMPARE(readExactly(joinerGame, word.size()), word);
    }
    QVERIFY(lobbies.host->isActive(1));
    QVERIFY(!lobbies.host->isActive(2));
    // What went over the wire can be one line each: nothing that is, or scrambles to, a line end or a NUL.
    for (const QByteArray& text : lobbies.fromHost + lobbies.fromJoiner) {
        for (const char bad : {'\n', '\r', '\x1a', '\x1d', '\x10', '\0'})
            QVERIFY(!text.contains(bad));
        QVERIFY(text.size() <= 6 + 2 * GameRelay::kChunk);
    }
}

void TestRelay::closingEndsBothSides()
{
    TwoLobbies lobbies;
    QTcpSocket joinerGame;
    std::unique_ptr<QTcpSocket> hostSide;
    QVERIFY(lobbies.open(joinerGame, hostSide));
    QSignalSpy ended(lobbies.joiner.get(), &GameRelay::joinerSideClosed);
    // The joiner's game ends: the host's connection to its game for him closes too.
    joinerGame.disconnectFromHost();
    QVERIFY(ended.wait(5000));
    QVERIFY(!lobbies.joiner->isListening());
    QVERIFY(!lobbies.joiner->isActive(0));
    QTRY_COMPARE(hostSide->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!lobbies.host->isActive(1));
    QCOMPARE(lobbies.fromJoiner.last(), QByteArray("hana|CLOSE"));
    // The echo finds nothing left to close: no loop.
    QCOMPARE(lobbies.fromHost.last(), QByteArray("jo|CLOSE"));
    QCOMPARE(lobbies.fromHost.count(QByteArray("jo|CLOSE")), 1);
}

void TestRelay::closingDeliversWhatWasSent_data()
{
    QTest::addColumn<bool>("fromHost");
    QTest::newRow("host's game to joiner's") << true;
    QTest::newRow("joiner's game to host's") << false;
}

// A game that writes much and closes at once: the other game reads every byte before the end.
void TestRelay::closingDeliversWhatWasSent()
{
    QFETCH(bool, fromHost);
    TwoLobbies lobbies;
    QTcpSocket joinerGame;
    std::unique_ptr<QTcpSocket> hostSide;
    QVERIFY(lobbies.open(joinerGame, hostSide));
    QTcpSocket& sender = fromHost ? *hostSide : joinerGame;
    QTcpSocket& receiver = fromHost ? joinerGame : *hostSide;
    QByteArray bytes(256 * 1024, Qt::Uninitialized);
    for (qsizetype at = 0; at < bytes.size(); ++at)
        bytes[at] = static_cast<char>(at % 251);
    sender.write(bytes);
    sender.disconnectFromHost();
    QByteArray got;
    QVERIFY(QTest::qWaitFor(
        [&] {
            got += receiver.readAll();
            return receiver.state() == QAbstractSocket::UnconnectedState;
        },
        10'000));
    got += receiver.readAll();
    QCOMPARE(got.size(), bytes.size());
    QVERIFY(got == bytes);
}

// The host's game took a joiner, wrote to him and ended before this lobby had even seen the
// connection made: all of it still reaches the joiner, then the close, and only then may the game be
// withdrawn.
void TestRelay::endedGameIsPassedOnWhole()
{
    QTcpServer hostGame;
    QVERIFY(hostGame.listen(QHostAddress::LocalHost));
    QByteArrayList sent;
    GameRelay host([&sent](const QByteArray& text) { sent.append(text); }, hostGame.serverPort());
    host.vexaDatasendReceived("jo|OPEN");
    // Blocking waits: the relay's own connection is not looked at meanwhile.
    QVERIFY(hostGame.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> game(hostGame.nextPendingConnection());
    const QByteArray bytes(5000, 'x');
    game->write(bytes);
    QVERIFY(game->waitForBytesWritten(5000));
    game->disconnectFromHost();
    bool ended = false;
    host.finishGame([&] { ended = true; });
    QTRY_VERIFY(ended);
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.last(), QByteArray("jo|CLOSE"));
    QByteArray relayed;
    for (const QByteArray& text : sent.first(sent.size() - 1))
        relayed += GameRelay::decode(text.mid(3));
    QCOMPARE(relayed, bytes);
}

void TestRelay::eleventhJoinerIsRefused()
{
    QTcpServer hostGame;
    QVERIFY(hostGame.listen(QHostAddress::LocalHost));
    QByteArrayList sent;
    GameRelay host([&sent](const QByteArray& text) { sent.append(text); }, hostGame.serverPort());
    for (int joiner = 1; joiner <= 10; ++joiner)
        host.vexaDatasendReceived("p" + QByteArray::number(joiner) + "|OPEN");
    for (int slot = 1; slot <= 10; ++slot)
        QCOMPARE(host.peerOf(slot), "p" + QByteArray::number(slot));
    host.vexaDatasendReceived("p11|OPEN");
    QCOMPARE(sent, QByteArrayList{"p11|CLOSE"});
    // The ten are connected to the game; the eleventh made no connection.
    int accepted = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            while (QTcpSocket* socket = hostGame.nextPendingConnection()) {
                ++accepted;
                socket->deleteLater();
            }
            return accepted >= 10;
        },
        5000));
    QCOMPARE(accepted, 10);
    QVERIFY(!hostGame.hasPendingConnections());
}

void TestRelay::strayDataAndLeavers()
{
    TwoLobbies lobbies;
    QTcpSocket joinerGame;
    std::unique_ptr<QTcpSocket> hostSide;
    QVERIFY(lobbies.open(joinerGame, hostSide));
    // Data for someone without a slot is dropped; a DATASEND without a "|" carries nothing.
    lobbies.host->vexaDatasendReceived("stranger|hello");
    lobbies.host->vexaDatasendReceived("jo");
    lobbies.host->vexaDatasendReceived("jo|a|b");
    QCOMPARE(readExactly(*hostSide, 3), QByteArray("a|b"));
    // A joiner who leaves the room: his slot closes and nothing is relayed to him.
    const qsizetype before = lobbies.fromHost.size();
    lobbies.host->playerLeft("jo");
    QVERIFY(!lobbies.host->isActive(1));
    QCOMPARE(lobbies.fromHost.size(), before);
    QTRY_COMPARE(hostSide->state(), QAbstractSocket::UnconnectedState);
}

QTEST_GUILESS_MAIN(TestRelay)
#include "tst_relay.moc"
