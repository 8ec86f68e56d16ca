// Password guesses and new accounts against the real server: what each costs, whether or not the
// client waits for the answer, and the order in which the hashing serves them.

#include <memory>
#include <vector>

#include <QTcpSocket>
#include <QTest>

#include "core/LoginBudget.h"
#include "support/LobbydProcess.h"
#include "support/WireClient.h"
#include "wire/EncryptIt.h"
#include "wire/VexaUser.h"

using namespace marlix;
using namespace marlix::test;

namespace {

constexpr char kTooManyFailures[] = "LOGIN|FAILED|Too many failed logins.";
constexpr char kRefused[] = "LOGIN|FAILED|Invalid user name or password.";

// Sends one login and hangs up at once, as an attacker who never waits for the answer.
bool hitAndRun(quint16 port, const QByteArray& name, const QByteArray& password)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10'000))
        return false;
    socket.write(Encrypt("LOGIN|" + name + "|0121|" + password) + '\n');
    socket.disconnectFromHost();
    return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(10'000);
}

QByteArray newAccountLine(const QByteArray& name)
{
    TVexaUser record;
    record.UserName = name;
    record.Password = "secret1";
    return "LOGINNEW|" + name + "|0121|" + record.Write();
}

// How many of the server's "login NAME from" lines come before the one of the name.
qsizetype loginsLoggedBefore(const QByteArray& log, const QByteArray& name)
{
    const qsizetype at = log.indexOf(" login " + name + " from ");
    return at < 0 ? -1 : log.left(at).count(" login ");
}

} // namespace

class TestLobbydGuesses : public QObject
{
    Q_OBJECT
private slots:
    void addressBlocks_data();
    void addressBlocks();
    void guessesSentTogetherWaitTheirTurn();
    void hitAndRunGuessesArePaidFor();
    void hitAndRunRightGuessLeavesNoTrace();
    void newAccountsHaveABudget_data();
    void newAccountsHaveABudget();
    void loginsGoAheadOfNewAccounts();
};

void TestLobbydGuesses::addressBlocks_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("IPv4") << QByteArray("192.0.2.7") << QByteArray("192.0.2.7");
    QTest::newRow("IPv4 on a dual-stack socket") << QByteArray("::ffff:192.0.2.7") << QByteArray("192.0.2.7");
    QTest::newRow("IPv6") << QByteArray("2001:db8:1:2:3:4:5:6") << QByteArray("2001:db8:1:2::/64");
    QTest::newRow("IPv6 of the same /64") << QByteArray("2001:db8:1:2:ffff::1") << QByteArray("2001:db8:1:2::/64");
    QTest::newRow("IPv6 of the next /64") << QByteArray("2001:db8:1:3::1") << QByteArray("2001:db8:1:3::/64");
}

void TestLobbydGuesses::addressBlocks()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, block);
    QCOMPARE(server::addressBlock(address), block);
}

// Sixteen guesses at once from one address: the free ones and one more are checked, the rest wait
// behind that one and are then turned away by the wait its failure starts.
void TestLobbydGuesses::guessesSentTogetherWaitTheirTurn()
{
    LobbydProcess server;
    QVERIFY(server.start());
    QVERIFY(server.command({"account", "dora", "secret1"}).contains("has an account"));
    std::vector<std::unique_ptr<WireClient>> guesses;
    for (int i = 0; i < 16; ++i) {
        guesses.push_back(std::make_unique<WireClient>());
        QVERIFY(guesses.back()->connectTo(server.port()));
    }
    for (std::size_t i = 0; i < guesses.size(); ++i)
        guesses[i]->send("LOGIN|dora|0121|guess" + QByteArray::number(static_cast<int>(i)));
    int checked = 0;
    int turnedAway = 0;
    for (auto& guess : guesses) {
        const QByteArray answer = guess->waitForLine("LOGIN|");
        checked += answer == kRefused ? 1 : 0;
        turnedAway += answer.startsWith(kTooManyFailures) ? 1 : 0;
    }
    QCOMPARE(checked, 4);
    QCOMPARE(turnedAway, 12);
}

// Guesses whose clients hang up before the answer count all the same.
void TestLobbydGuesses::hitAndRunGuessesArePaidFor()
{
    LobbydProcess server;
    QVERIFY(server.start());
    QVERIFY(server.command({"account", "dora", "secret1"}).contains("has an account"));
    for (int i = 0; i < 4; ++i)
        QVERIFY(hitAndRun(server.port(), "dora", "guess" + QByteArray::number(i)));
    QTRY_COMPARE(server.log().count("login abandoned: dora"), 4);
    WireClient honest;
    QVERIFY(!honest.logIn(server.port(), "dora", "guess4"));
    QVERIFY2(honest.received().back().startsWith(kTooManyFailures), honest.received().back().constData());
}

// A right password whose client is gone shows nowhere: not in the account's login count, not as a
// player online, and it does not forgive the name its earlier failures.
void TestLobbydGuesses::hitAndRunRightGuessLeavesNoTrace()
{
    LobbydProcess server;
    QVERIFY(server.start());
    QVERIFY(server.command({"account", "dora", "secret1"}).contains("has an account"));
    QVERIFY(hitAndRun(server.port(), "dora", "secret1"));
    QVERIFY(server.waitForLog("login abandoned: dora"));
    QVERIFY(!server.log().contains("login dora"));
    WireClient dora;
    QVERIFY(dora.logIn(server.port(), "dora", "secret1"));
    TVexaUser own;
    QVERIFY(own.Parse(QByteArrayView(dora.received().front()).sliced(qstrlen("LOGIN|SUCCESS|"))));
    QCOMPARE(own.LoginCount, 1);
}

void TestLobbydGuesses::newAccountsHaveABudget_data()
{
    QTest::addColumn<QStringList>("budget");
    QTest::newRow("per address") << QStringList{"--new-accounts-per-address", "2"};
    QTest::newRow("whole server") << QStringList{"--new-accounts", "2"};
}

// A refused account (a taken name) costs nothing; two made use the budget up.
void TestLobbydGuesses::newAccountsHaveABudget()
{
    QFETCH(QStringList, budget);
    LobbydProcess server(budget);
    QVERIFY(server.start());
    WireClient dora, again, eve, more;
    QVERIFY(dora.logIn(server.port(), "dora", "secret1", true));
    QVERIFY(!again.logIn(server.port(), "dora", "secret1", true));
    QCOMPARE(again.received().back(), QByteArray("LOGIN|FAILED|That user name is taken."));
    QVERIFY(eve.logIn(server.port(), "eve", "secret1", true));
    QVERIFY(!more.logIn(server.port(), "fay", "secret1", true));
    QVERIFY2(more.received().back().startsWith("LOGIN|FAILED|Too many new accounts were made lately. Please try "
                                               "again in "),
             more.received().back().constData());
}

// A login sent behind a flood of new accounts at the full hashing cost is checked before them.
void TestLobbydGuesses::loginsGoAheadOfNewAccounts()
{
    constexpr int kNewAccounts = 40;
    LobbydProcess server({"--standard-hashing", "--per-address", "64"});
    QVERIFY(server.start());
    QVERIFY(server.command({"account", "dora", "secret1"}).contains("has an account"));
    std::vector<std::unique_ptr<WireClient>> flood;
    for (int i = 0; i < kNewAccounts; ++i) {
        flood.push_back(std::make_unique<WireClient>());
        QVERIFY(flood.back()->connectTo(server.port()));
        flood.back()->send(newAccountLine("new" + QByteArray::number(i)));
    }
    WireClient dora;
    QVERIFY(dora.logIn(server.port(), "dora", "secret1"));
    // Those a worker had started when the login came, no more.
    const qsizetype before = loginsLoggedBefore(server.log(), "dora");
    QVERIFY2(before >= 0 && before < kNewAccounts / 2, server.log().constData());
}

QTEST_MAIN(TestLobbydGuesses)
#include "tst_lobbyd_guesses.moc"
