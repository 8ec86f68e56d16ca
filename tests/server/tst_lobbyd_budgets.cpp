#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "support/LobbydProcess.h"
#include "support/LocalCa.h"
#include "support/WireClient.h"
#include "wire/EncryptIt.h"

using namespace marlix;
using namespace marlix::test;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Under AddressSanitizer the server's freed memory waits in the sanitizer's quarantine and every
// block carries red zones: its size then tells nothing of the server's own buffers. The traffic
// still runs there, so the sanitizer checks its paths; the figures are checked in the plain build.
#ifdef MARLIX_SANITIZED
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif

// The most memory the process has held so far, as the kernel counts it.
qint64 peakMemory(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

// A new player; a narrow one keeps what it has not read in the server (WireClient::connectNarrow).
// With an authority it comes in on the server's TLS port.
std::unique_ptr<WireClient> player(const LobbydProcess& server, const QByteArray& name, bool narrow = false,
                                   const LocalCa* tls = nullptr)
{
    auto client = std::make_unique<WireClient>();
    const quint16 port = tls ? server.tlsPort() : server.port();
    if (!(narrow ? client->connectNarrow(port) : client->connectTo(port)))
        return nullptr;
    if (tls && !client->encrypt(tls->authority()))
        return nullptr;
    return client->logIn(port, name, "secret1", true) ? std::move(client) : nullptr;
}

// The same limits hold for players in the clear and over TLS.
void addTransportRows()
{
    QTest::addColumn<bool>("overTls");
    QTest::newRow("plain") << false;
    QTest::newRow("TLS") << true;
}

// The host's game in Plonk with the joiners seated in it, so game data may flow between them.
bool seat(WireClient& host, const QByteArray& hostName, const std::vector<WireClient*>& joiners,
          const QByteArrayList& joinerNames)
{
    host.send("JOINSUBJECT|Plonk");
    host.send("ADDGAME|" + hostName + " - Plonk");
    if (!host.sync())
        return false;
    for (std::size_t i = 0; i < joiners.size(); ++i) {
        joiners[i]->send("SEND|JOIN|" + hostName + "|+");
        if (host.waitForLine("SEND|" + joinerNames[int(i)] + "|JOIN|").isEmpty())
            return false;
        host.send("SEND|IPTJ|" + joinerNames[int(i)] + "|10.0.0.1");
        if (joiners[i]->waitForLine("SEND|" + hostName + "|IPTJ|").isEmpty())
            return false;
    }
    return true;
}

// Every line of the server's log says when, so an operator can match it with other logs.
bool everyLineStamped(const QByteArray& log)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ "));
    const QByteArrayList lines = log.trimmed().split('\n');
    return std::all_of(lines.begin(), lines.end(),
                       [](const QByteArray& line) { return stamp.match(QString::fromUtf8(line)).hasMatch(); });
}

qsizetype takeLines(WireClient& client, QByteArrayView prefix)
{
    qsizetype count = 0;
    for (const QByteArray& line : client.received())
        count += line.startsWith(prefix) ? 1 : 0;
    client.clearReceived();
    return count;
}

} // namespace

class TestLobbydBudgets : public QObject
{
    Q_OBJECT
private slots:
    void lockStepReaderKeepsMemoryNearItsBacklog_data() { addTransportRows(); }
    void lockStepReaderKeepsMemoryNearItsBacklog();
    void nonReadersStayWithinTheQueuedBudget();
    void controlSocketOutlivesDescriptorExhaustion();
    void floodsAreSlowedThenClosed_data();
    void floodsAreSlowedThenClosed();
    void relayedTextsBlankControlBytes_data();
    void relayedTextsBlankControlBytes();
};

// A joiner that reads game data as fast as the host floods it, always some megabytes behind: the
// server holds that backlog, not everything it ever passed on.
void TestLobbydBudgets::lockStepReaderKeepsMemoryNearItsBacklog()
{
    QFETCH(bool, overTls);
    const LocalCa ca;
    QVERIFY(ca.ok());
    LobbydProcess server(ca.serverArguments());
    QVERIFY(server.start());
    const LocalCa* tls = overTls ? &ca : nullptr;
    auto hal = player(server, "hal", false, tls);
    auto joe = player(server, "joe", true, tls);
    QVERIFY(hal && joe);
    QVERIFY(seat(*hal, "hal", {joe.get()}, {"joe"}));
    joe->clearReceived();
    const qint64 before = peakMemory(server.pid());

    const QByteArray chunk = "SEND|DATASEND|joe|" + QByteArray(60 * 1024, 'd');
    constexpr qsizetype kChunks = 2000; // some 120 MB through the server
    constexpr qsizetype kAhead = 100;   // some 6 MB, below the 8 MiB one client may hold
    qsizetype sent = 0;
    qsizetype arrived = 0;
    while (arrived < kChunks) {
        for (; sent < kChunks && sent - arrived < kAhead; ++sent)
            hal->send(chunk);
        QVERIFY(!joe->waitForLine("DATASEND|hal|").isEmpty());
        arrived += takeLines(*joe, "DATASEND|hal|" + chunk.mid(18));
    }
    QVERIFY(joe->sync());
    const qint64 grown = peakMemory(server.pid()) - before;
    if (kMemoryMeasurable)
        QVERIFY2(grown < 40 * kMiB, QByteArray::number(grown / kMiB) + " MiB");
    QVERIFY(!server.log().contains("does not read"));
}

// Readers that never read, each under its own cap, together past the server's budget: those holding
// the most go, and the server's memory stays within the budget and what it holds besides.
void TestLobbydBudgets::nonReadersStayWithinTheQueuedBudget()
{
    LobbydProcess server({"--max-queued-bytes", QString::number(16 * kMiB)});
    QVERIFY(server.start());
    auto hal = player(server, "hal");
    QVERIFY(hal);
    std::vector<std::unique_ptr<WireClient>> joiners;
    std::vector<WireClient*> seated;
    QByteArrayList names;
    for (int i = 0; i < 10; ++i) {
        names.append("joiner" + QByteArray::number(i));
        joiners.push_back(player(server, names.back(), true));
        QVERIFY(joiners.back());
        seated.push_back(joiners.back().get());
    }
    QVERIFY(seat(*hal, "hal", seated, names));
    for (auto& joiner : joiners)
        joiner->pauseReading();
    const qint64 before = peakMemory(server.pid());

    // Round after round of game data to each, until the server has let every one of them go.
    const QByteArray data = '|' + QByteArray(60 * 1024, 'd');
    qsizetype gone = 0;
    for (int round = 0; round < 1000 && gone < names.size(); ++round) {
        for (const QByteArray& name : names)
            hal->send("SEND|DATASEND|" + name + data);
        QVERIFY(hal->sync());
        gone += takeLines(*hal, "GREMOVEGUEST|joiner");
    }
    QCOMPARE(gone, names.size());
    const qint64 grown = peakMemory(server.pid()) - before;
    if (kMemoryMeasurable)
        QVERIFY2(grown < 16 * kMiB + 16 * kMiB, QByteArray::number(grown / kMiB) + " MiB");
    QVERIFY(server.log().contains("holds the most unread output of all (--max-queued-bytes): 127.0.0.1 (client "));
    QVERIFY2(everyLineStamped(server.log()), server.log().constData());
    QVERIFY(hal->sync());
}

// Out of descriptors, the server turns clients and the operator away while it lasts, and both come
// in again once some are free; the operator's command says so instead of waiting for ever.
void TestLobbydBudgets::controlSocketOutlivesDescriptorExhaustion()
{
#ifdef MARLIX_SANITIZED
    QSKIP("Checked in the plain build: under the sanitizers a server left with a handful of descriptors does "
          "not get through the steps in time");
#endif
    LobbydProcess server;
    QVERIFY(server.start());
    QVERIFY(server.command({"who"}).contains("online 0"));
    const auto pid = static_cast<pid_t>(server.pid());
    // A few descriptors above those the server holds now.
    const auto held = static_cast<rlim_t>(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).count());
    const rlimit few{held + 4, held + 4};
    QCOMPARE(prlimit(pid, RLIMIT_NOFILE, &few, nullptr), 0);

    std::vector<std::unique_ptr<WireClient>> crowd;
    for (int i = 0; i < 12; ++i) {
        crowd.push_back(std::make_unique<WireClient>());
        QVERIFY(crowd.back()->connectTo(server.port()));
    }
    QVERIFY(server.waitForLog("accept failed"));
    const QByteArray refused = server.command({"who"});
    QVERIFY2(refused.contains("did not answer within"), refused.constData());
    QVERIFY(server.waitForLog("accept failed on the control socket"));

    crowd.clear();
    QTRY_VERIFY_WITH_TIMEOUT(server.command({"who"}).contains("online 0"), 20'000);
    WireClient late;
    QVERIFY(late.logIn(server.port(), "late", "secret1", true));
    late.sendRaw(QByteArray(70 * 1024, 'x'));
    QVERIFY(late.waitForDisconnect());
    QVERIFY(server.waitForLog("closing a client whose line is too long: 127.0.0.1 (client "));
    QVERIFY2(everyLineStamped(server.log()), server.log().constData());
}

void TestLobbydBudgets::floodsAreSlowedThenClosed_data()
{
    QTest::addColumn<QByteArrayList>("flood");
    QTest::newRow("room moves") << QByteArrayList{"JOINSUBJECT|Wordlark", "JOINSUBJECT|Plonk"};
    QTest::newRow("games hosted and ended") << QByteArrayList{"ADDGAME|max - Plonk", "DELETEGAME|max"};
}

// Every move and game of a player reaches everyone online: a player who sends thousands at once
// gets through a person's worth of them, is told why and closed, and the others hear little of it.
void TestLobbydBudgets::floodsAreSlowedThenClosed()
{
    QFETCH(QByteArrayList, flood);
    LobbydProcess server;
    QVERIFY(server.start());
    auto max = player(server, "max");
    auto ann = player(server, "ann");
    auto bea = player(server, "bea");
    QVERIFY(max && ann && bea);
    for (WireClient* client : {max.get(), ann.get(), bea.get()})
        client->send("JOINSUBJECT|Plonk");
    for (WireClient* client : {max.get(), ann.get(), bea.get()})
        QVERIFY(client->sync());
    ann->clearReceived();

    QByteArray lines;
    for (int i = 0; i < 12'000; ++i) {
        QByteArray line = flood[i % 2];
        EncryptIt(line);
        lines += line + '\n';
    }
    max->sendRaw(lines);
    QCOMPARE(max->waitForLine("FINISHED|"), QByteArray("FINISHED|You sent commands faster than the server allows."));
    QVERIFY(max->waitForDisconnect());
    QVERIFY(server.log().contains("max from 127.0.0.1: it sends faster than its budget allows"));
    QVERIFY2(everyLineStamped(server.log()), server.log().constData());

    // The others still talk, and heard a few dozen lines of the flood at most, not thousands.
    bea->send("SEND|CHAT|still here|clRed");
    QCOMPARE(ann->waitForLine("SEND|bea|CHAT|"), QByteArray("SEND|bea|CHAT|still here|clRed"));
    QVERIFY(ann->sync());
    QVERIFY2(ann->received().size() < 60, QByteArray::number(ann->received().size()));
}

void TestLobbydBudgets::relayedTextsBlankControlBytes_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("received");
    QTest::newRow("room chat") << QByteArray("SEND|CHAT|") << QByteArray("SEND|amy|CHAT|");
    QTest::newRow("lobby chat") << QByteArray("SEND|GHAT|") << QByteArray("SEND|amy|GHAT|");
    QTest::newRow("private message") << QByteArray("SEND|PMES|ben|") << QByteArray("SEND|amy|PMES|");
}

// A text another player reads carries no byte that steers the reader's terminal or text view, as
// with shouts and news.
void TestLobbydBudgets::relayedTextsBlankControlBytes()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, received);
    LobbydProcess server;
    QVERIFY(server.start());
    auto amy = player(server, "amy");
    auto ben = player(server, "ben");
    QVERIFY(amy && ben);
    static const char text[] = "a\x00"
                               "b\x10"
                               "c\x1b"
                               "d\x1d"
                               "e\x07"
                               "f|clRed";
    amy->send(sent + QByteArray(text, sizeof text - 1));
    QCOMPARE(ben->waitForLine(received), received + "a b c d e f|clRed");
}

QTEST_MAIN(TestLobbydBudgets)
#include "tst_lobbyd_budgets.moc"
