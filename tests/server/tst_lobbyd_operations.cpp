#include <sys/stat.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include "support/LobbydProcess.h"
#include "support/WireClient.h"

using namespace marlix::test;

namespace {

// One HTTP exchange with the metrics port; the whole answer, head and body.
QByteArray httpExchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10'000))
        return {};
    socket.write(request);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10'000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

quint16 metricsPort(const LobbydProcess& server)
{
    static const QRegularExpression line("metrics on 127\\.0\\.0\\.1:(\\d+)/metrics");
    return static_cast<quint16>(line.match(QString::fromUtf8(server.log())).captured(1).toUInt());
}

// The value of one sample line ("name" or "name{labels}") of a scrape; -1 when it is missing.
double sampleValue(const QByteArray& scrape, const QByteArray& series)
{
    for (const QByteArray& line : scrape.split('\n')) {
        if (line.startsWith(series + ' '))
            return line.mid(series.size() + 1).toDouble();
    }
    return -1;
}

} // namespace

class TestLobbydOperations : public QObject
{
    Q_OBJECT

private slots:
    void commandsExitWithTheirReason_data();
    void commandsExitWithTheirReason();
    void accountCommandsAtOnceWaitForEachOther();
    void backupWhileServingRestores();
    void metricsCountWhatHappens();
    void metricsServeOnlyTheirPage_data();
    void metricsServeOnlyTheirPage();
};

void TestLobbydOperations::commandsExitWithTheirReason_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("said");

    QTest::newRow("unknown") << QStringList{"frobnicate"} << 1 << QByteArray("unknown command: frobnicate");
    QTest::newRow("kick nobody") << QStringList{"kick", "ghost"} << 1 << QByteArray("nobody called ghost is online");
    QTest::newRow("shout nothing") << QStringList{"shout"} << 1 << QByteArray("unknown command: shout");
    QTest::newRow("backup without file") << QStringList{"backup"} << 2 << QByteArray("backup takes the file");
    QTest::newRow("backup of PostgreSQL")
        << QStringList{"--db", "postgresql://lobby@127.0.0.1:1/lobby", "backup", "x"} << 1 << QByteArray("pg_dump");
    QTest::newRow("metrics on the players' port")
        << QStringList{"--listen", "127.0.0.1:9400", "--metrics", "9400"} << 2 << QByteArray("players' port");
    QTest::newRow("who") << QStringList{"who"} << 0 << QByteArray();
}

void TestLobbydOperations::commandsExitWithTheirReason()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, said);
    LobbydProcess server;
    QVERIFY(server.start());
    const LobbydProcess::Finished finished = server.run(arguments);
    QCOMPARE(finished.exitCode, exitCode);
    if (exitCode != 0) {
        QVERIFY2(finished.errors.contains(said), finished.errors.constData());
        QVERIFY(finished.output.isEmpty());
    } else {
        QVERIFY(finished.errors.isEmpty());
    }
}

// A new folder: the first of them makes the file and its tables while the others open it.
void TestLobbydOperations::accountCommandsAtOnceWaitForEachOther()
{
    LobbydProcess server;
    constexpr int kCommands = 6;
    std::vector<std::unique_ptr<QProcess>> commands;
    for (int i = 0; i < kCommands; ++i) {
        commands.push_back(std::make_unique<QProcess>());
        commands.back()->start(QStringLiteral(MARLIX_LOBBYD), {"--data", server.dataFolder(), "account",
                                                               QStringLiteral("player%1").arg(i), "secret1"});
    }
    for (auto& command : commands) {
        QVERIFY(command->waitForFinished(60'000));
        QVERIFY2(command->exitCode() == 0, command->readAllStandardError().constData());
    }
    QVERIFY(server.start());
    for (int i = 0; i < kCommands; ++i) {
        WireClient player;
        QVERIFY(player.logIn(server.port(), QStringLiteral("player%1").arg(i).toLatin1(), "secret1"));
    }
}

void TestLobbydOperations::backupWhileServingRestores()
{
    LobbydProcess server;
    QVERIFY(server.start());
    WireClient before;
    QVERIFY(before.logIn(server.port(), "saved", "secret1", true));
    const QString copy = server.dataFolder() + "/copy/accounts.sqlite";
    QVERIFY(QDir().mkpath(server.dataFolder() + "/copy"));
    const LobbydProcess::Finished finished = server.run({"backup", copy});
    QVERIFY2(finished.exitCode == 0, finished.errors.constData());
    struct stat status
    {};
    QCOMPARE(::stat(copy.toLocal8Bit().constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, 0600u);
    QVERIFY(!QFile::exists(copy + ".partial"));
    // Made after the copy: not in it.
    WireClient after;
    QVERIFY(after.logIn(server.port(), "later", "secret1", true));

    LobbydProcess restored({"--db", "sqlite:" + copy});
    QVERIFY(restored.start());
    WireClient saved;
    QVERIFY(saved.logIn(restored.port(), "saved", "secret1"));
    WireClient later;
    QVERIFY(!later.logIn(restored.port(), "later", "secret1"));
}

void TestLobbydOperations::metricsCountWhatHappens()
{
    LobbydProcess server({"--metrics", "127.0.0.1:0"});
    QVERIFY(server.start());
    const quint16 port = metricsPort(server);
    QVERIFY(port != 0);
    WireClient made;
    QVERIFY(made.logIn(server.port(), "counted", "secret1", true));
    WireClient wrong;
    QVERIFY(!wrong.logIn(server.port(), "counted", "secret2"));
    QVERIFY(made.sync());

    const QByteArray answer = httpExchange(port, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    QVERIFY(answer.contains("Content-Type: text/plain; version=0.0.4"));
    const QByteArray scrape = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    QCOMPARE(sampleValue(scrape, "marlix_lobbyd_connections"), 2.0);
    QCOMPARE(sampleValue(scrape, "marlix_lobbyd_players_online"), 1.0);
    QCOMPARE(sampleValue(scrape, "marlix_lobbyd_accounts_created_total"), 1.0);
    QCOMPARE(sampleValue(scrape, "marlix_lobbyd_logins_total{result=\"ok\"}"), 1.0);
    QCOMPARE(sampleValue(scrape, "marlix_lobbyd_logins_total{result=\"failed\"}"), 1.0);
    QVERIFY(sampleValue(scrape, "marlix_lobbyd_lines_received_total") >= 3);
    QVERIFY(sampleValue(scrape, "marlix_lobbyd_lines_sent_total") >= 3);
    QCOMPARE(sampleValue(scrape, "marlix_lobbyd_output_queued_bytes"), 0.0);
    QCOMPARE(sampleValue(scrape, "marlix_lobbyd_account_jobs_waiting"), 0.0);
    // Alone, without a bus, there is no bus to report on.
    QCOMPARE(sampleValue(scrape, "marlix_lobbyd_bus_up"), -1.0);
    QVERIFY(sampleValue(scrape, "process_cpu_seconds_total") > 0);
    QVERIFY(sampleValue(scrape, "process_resident_memory_bytes") > 1024 * 1024);
}

void TestLobbydOperations::metricsServeOnlyTheirPage_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");

    QTest::newRow("other page") << QByteArray("GET / HTTP/1.1\r\n\r\n") << QByteArray("404");
    QTest::newRow("other method") << QByteArray("POST /metrics HTTP/1.1\r\n\r\n") << QByteArray("405");
    QTest::newRow("endless head") << QByteArray("GET /metrics HTTP/1.1\r\nX: ") + QByteArray(10'000, 'a')
                                  << QByteArray("431");
    QTest::newRow("query") << QByteArray("GET /metrics?name[]=x HTTP/1.0\r\n\r\n") << QByteArray("200");
}

void TestLobbydOperations::metricsServeOnlyTheirPage()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    LobbydProcess server({"--metrics", "127.0.0.1:0"});
    QVERIFY(server.start());
    const QByteArray answer = httpExchange(metricsPort(server), request);
    // Closing on a request it did not read whole, the server may reset the connection before its
    // answer arrives: what matters then is that it ends the exchange.
    if (status == "431" && answer.isEmpty())
        return;
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status + ' '), answer.left(200).constData());
}

QTEST_GUILESS_MAIN(TestLobbydOperations)
#include "tst_lobbyd_operations.moc"
