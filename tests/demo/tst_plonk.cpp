/*
 * Tests the Plonk dice game at three levels: PlonkRules driven directly by table-driven steps,
 * PlonkHost and PlonkClient talking over local TCP sockets, and the built installer run as a child
 * process. The networked slots wait through waitFor, which rechecks a condition after each
 * emission of a signal and gives up after five quiet seconds. The scripted die feeds the host
 * fixed rolls, so a whole game's scores and winner can be checked exactly. Each slot builds its
 * own host, clients and temporary folder, so no state passes between slots.
 */
#include <deque>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "PlonkLink.h"
#include "PlonkRules.h"

using namespace plonk;
using Phase = PlonkRules::Phase;

// Lets Phase be a QTest data column and be compared by QTEST.
Q_DECLARE_METATYPE(Phase)

namespace {

// A die that gives what the test scripted, then sixes.
std::function<int()> scriptedDie(std::deque<int>& rolls)
{
    // The deque is captured by reference, so it must outlive every object that holds the die; each
    // call consumes one scripted roll.
    return [&rolls] {
        if (rolls.empty())
            return 6;
        const int die = rolls.front();
        rolls.pop_front();
        return die;
    };
}

// Returns true as soon as done() holds, checking it before any wait and again after each emission;
// returns false when five seconds pass with no emission. The signal is given in SIGNAL() form so
// one helper serves any object.
bool waitFor(QObject* object, const char* signal, const std::function<bool()>& done)
{
    QSignalSpy spy(object, signal);
    while (!done()) {
        if (!spy.wait(5000))
            return false;
    }
    return true;
}

} // namespace

class TestPlonk : public QObject
{
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void playersComeAndGo();
    void gameBetweenHostAndTwoGuests();
    void hostileGuests();
    void turnedAwayReadsWhy_data();
    void turnedAwayReadsWhy();
    void installerRecordsTheGame();
};

// The final columns hold the expected table after all steps: each seat's banked score, the seat to
// move, the unbanked pot, the phase and the winning seat, where -1 means none.
void TestPlonk::rules_data()
{
    QTest::addColumn<int>("players");
    // Each step: seat, then "r" and a die or "h"; a step that is refused is marked with "!".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("scores");
    QTest::addColumn<int>("turn");
    QTest::addColumn<int>("pot");
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<int>("winner");
    QTest::newRow("rolls fill the pot") << 2 << QStringList{"0r4", "0r3"} << QList<int>{0, 0} << 0 << 7
                                        << Phase::Playing << -1;
    QTest::newRow("holding banks it and passes")
        << 2 << QStringList{"0r4", "0r3", "0h"} << QList<int>{7, 0} << 1 << 0 << Phase::Playing << -1;
    // Seat 0's pot of 6 is lost to the 1 and the turn passes; seat 1's 5 starts a fresh pot of 5.
    QTest::newRow("a one loses the pot") << 3 << QStringList{"0r6", "0r1", "1r5"} << QList<int>{0, 0, 0} << 1 << 5
                                         << Phase::Playing << -1;
    // Seat 1 may not move on seat 0's turn, and dice of 7 and 0 are refused even from the seat
    // whose turn it is.
    QTest::newRow("not your turn") << 2 << QStringList{"1r4!", "1h!", "0r7!", "0r0!"} << QList<int>{0, 0} << 0 << 0
                                   << Phase::Playing << -1;
    // A hold with an empty pot is accepted and passes the turn; after seat 1 the turn comes back
    // to seat 0, whose 2 leaves pot 2.
    QTest::newRow("the turn wraps") << 2 << QStringList{"0h", "1h", "0r2"} << QList<int>{0, 0} << 0 << 2
                                    << Phase::Playing << -1;
    // Eight sixes make 48 and the 2 brings the pot to 50, so seat 0 wins with 50 banked before any
    // hold; the later hold and roll are refused.
    QTest::newRow("reaching the target wins at once")
        << 2 << QStringList{"0r6", "0r6", "0r6", "0r6", "0r6", "0r6", "0r6", "0r6", "0r2", "0h!", "1r3!"}
        << QList<int>{50, 0} << 0 << 0 << Phase::Over << 0;
}

void TestPlonk::rules()
{
    QFETCH(int, players);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, scores);
    PlonkRules rules;
    for (int seat = 0; seat < players; ++seat)
        QCOMPARE(rules.addPlayer(QString::number(seat)), seat);
    QVERIFY(rules.start());
    for (const QString& step : steps) {
        // The seat comes from the first character alone, so step strings can only name seats 0 to
        // 9.
        const int seat = step.at(0).digitValue();
        const bool refused = step.endsWith(QLatin1Char('!'));
        // The '!' is stripped before toInt, since toInt would give 0 for text such as "4!".
        const bool done = step.at(1) == QLatin1Char('r')
                              ? rules.roll(seat, step.mid(2).remove(QLatin1Char('!')).toInt())
                              : rules.hold(seat);
        // An unmarked step must be accepted and a marked one refused; the step text is printed
        // when it is not.
        QVERIFY2(done != refused, qPrintable(step));
    }
    QList<int> got;
    for (const auto& player : rules.players())
        got.append(player.score);
    QCOMPARE(got, scores);
    QTEST(rules.turn(), "turn");
    QTEST(rules.pot(), "pot");
    QTEST(rules.phase(), "phase");
    QTEST(rules.winner(), "winner");
}

void TestPlonk::playersComeAndGo()
{
    PlonkRules rules;
    QCOMPARE(rules.addPlayer("a"), 0);
    // A single player cannot start the game.
    QVERIFY(!rules.start());
    for (int seat = 1; seat < PlonkRules::kMaxPlayers; ++seat)
        QCOMPARE(rules.addPlayer("p"), seat);
    // All kMaxPlayers seats are taken, so the next join gets -1.
    QCOMPARE(rules.addPlayer("fifth"), -1);
    // While waiting a seat goes away; during the game a leaver keeps the score, out of turn.
    rules.leave(1);
    // Four seats less the one that left while waiting leaves three.
    QCOMPARE(rules.players().size(), std::size_t(3));
    QVERIFY(rules.start());
    QCOMPARE(rules.addPlayer("late"), -1);
    QVERIFY(rules.roll(0, 5));
    // Seat 0 leaves with a pot of 5 on its turn; the pot is dropped and the turn moves on to seat
    // 1.
    rules.leave(0);
    QCOMPARE(rules.turn(), 1);
    QCOMPARE(rules.pot(), 0);
    QVERIFY(!rules.roll(0, 3));
    // Seat 1 is now the only one still playing, and the game is expected to be over with seat 1 as
    // winner.
    rules.leave(2);
    QCOMPARE(rules.phase(), Phase::Over);
    QCOMPARE(rules.winner(), 1);
}

void TestPlonk::gameBetweenHostAndTwoGuests()
{
    // Host rolls 5 and holds, the first guest rolls 1 and loses the turn, then the second guest
    // gets the sixes.
    std::deque<int> rolls{5, 1, 6, 6, 6, 6, 6, 6, 6, 6, 6};
    PlonkHost host(QStringLiteral("hana"), scriptedDie(rolls));
    QVERIFY(host.listen(0));
    PlonkClient bo(QStringLiteral("bo"));
    PlonkClient cy(QStringLiteral("cy\tbad\nname"));
    bo.connectTo(QStringLiteral("127.0.0.1"), host.port());
    // The host counts itself, so two players means the first guest is seated.
    QVERIFY(waitFor(&host, SIGNAL(tableChanged()), [&] { return host.table().players.size() == 2; }));
    cy.connectTo(QStringLiteral("127.0.0.1"), host.port());
    // Waits on the second guest's own view, which must show three players and itself in seat 2.
    QVERIFY(
        waitFor(&cy, SIGNAL(tableChanged()), [&] { return cy.table().players.size() == 3 && cy.table().mySeat == 2; }));
    // A name can hold no tab or line break: they would break the lines.
    QCOMPARE(cy.table().players[2].name, QStringLiteral("cybadname"));
    QVERIFY(host.canStart());
    // Made before start so the very first message said is recorded for the check at the end.
    QSignalSpy boLog(&bo, &PlonkGame::said);
    host.start();
    // The host is seat 0 and acts on its own table at once, so no wait is needed before roll and
    // hold.
    QVERIFY(host.table().myTurn());
    host.roll();
    host.hold();
    QVERIFY(waitFor(&bo, SIGNAL(tableChanged()), [&] { return bo.table().myTurn(); }));
    QCOMPARE(bo.table().players[0].score, 5);
    // Out of turn: asked, but the host refuses.
    cy.roll();
    // The first guest rolls the scripted 1, losing its pot of 1 and passing the turn to the second
    // guest.
    bo.roll();
    QVERIFY(waitFor(&cy, SIGNAL(tableChanged()), [&] { return cy.table().myTurn(); }));
    QCOMPARE(cy.table().lastRoll, 1);
    QCOMPARE(cy.table().players[1].score, 0);
    // Eight sixes make 48; the ninth brings the pot to 54, past 50, so the game ends on that roll.
    for (int i = 0; i < 9; ++i)
        cy.roll();
    QVERIFY(waitFor(&bo, SIGNAL(tableChanged()), [&] { return bo.table().phase == Phase::Over; }));
    QCOMPARE(bo.table().winner, 2);
    QCOMPARE(bo.table().players[2].score, 54);
    QCOMPARE(host.table().winner, 2);
    // The closing message can arrive after the final tableChanged, so it is waited for on its own
    // signal.
    QVERIFY(waitFor(&bo, SIGNAL(said(QString)), [&] {
        return !boLog.isEmpty() && boLog.last().first().toString().contains(QStringLiteral("wins with 54"));
    }));
    QCOMPARE(boLog.first().first().toString(), QStringLiteral("The game begins. The first to 50 points wins."));
}

void TestPlonk::hostileGuests()
{
    PlonkHost host(QStringLiteral("hana"));
    QVERIFY(host.listen(0));
    // A line that never ends is cut off; the table goes on without it.
    QTcpSocket endless;
    endless.connectToHost(QStringLiteral("127.0.0.1"), host.port());
    QVERIFY(endless.waitForConnected(5000));
    // A HELLO with no line break that runs past kMaxLine; the host must drop the connection rather
    // than keep buffering.
    endless.write("HELLO\tx" + QByteArray(kMaxLine + 10, 'y'));
    QVERIFY(waitFor(&endless, SIGNAL(disconnected()),
                    [&] { return endless.state() == QAbstractSocket::UnconnectedState; }));
    // Only the host is seated, so the cut-off line seated nobody.
    QCOMPARE(host.table().players.size(), std::size_t(1));
    // Unknown words and moves before sitting down are ignored.
    PlonkClient guest(QStringLiteral("bo"));
    guest.connectTo(QStringLiteral("127.0.0.1"), host.port());
    QVERIFY(waitFor(&host, SIGNAL(tableChanged()), [&] { return host.table().players.size() == 2; }));
    QTcpSocket rude;
    rude.connectToHost(QStringLiteral("127.0.0.1"), host.port());
    QVERIFY(rude.waitForConnected(5000));
    // ROLL and STATE sent before any HELLO are ignored; the HELLO that follows seats this socket
    // as the third player.
    rude.write("ROLL\nSTATE\t9\nHELLO\tcy\n");
    QVERIFY(waitFor(&host, SIGNAL(tableChanged()), [&] { return host.table().players.size() == 3; }));
    // The early ROLL started nothing.
    QCOMPARE(host.table().phase, Phase::Waiting);
    // Once the game has begun, nobody else sits down.
    host.start();
    QTcpSocket late;
    late.connectToHost(QStringLiteral("127.0.0.1"), host.port());
    QVERIFY(late.waitForConnected(5000));
    late.write("HELLO\tdee\n");
    // The late socket is closed by the host; what it sent before closing is still read afterwards.
    QVERIFY(waitFor(&late, SIGNAL(disconnected()), [&] { return late.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(late.readAll(), QByteArray("BUSY\n"));
    QCOMPARE(host.table().players.size(), std::size_t(3));
}

// Each row fills the table up to the refusal it names: one guest and a started game, or enough
// guests that with the host every seat is taken.
void TestPlonk::turnedAwayReadsWhy_data()
{
    QTest::addColumn<int>("seated");
    QTest::addColumn<bool>("begun");
    QTest::addColumn<QString>("status");
    QTest::newRow("game begun") << 1 << true << QStringLiteral("The game has already begun.");
    QTest::newRow("table full") << PlonkRules::kMaxPlayers - 1 << false << QStringLiteral("The table is full.");
}

// A player the host turns away still reads why once the host has closed the connection.
void TestPlonk::turnedAwayReadsWhy()
{
    QFETCH(int, seated);
    QFETCH(bool, begun);
    PlonkHost host(QStringLiteral("hana"));
    QVERIFY(host.listen(0));
    std::vector<std::unique_ptr<PlonkClient>> guests;
    for (int guest = 0; guest < seated; ++guest) {
        guests.push_back(std::make_unique<PlonkClient>(QStringLiteral("p%1").arg(guest)));
        guests.back()->connectTo(QStringLiteral("127.0.0.1"), host.port());
    }
    QVERIFY(
        waitFor(&host, SIGNAL(tableChanged()), [&] { return host.table().players.size() == std::size_t(seated + 1); }));
    if (begun)
        host.start();
    PlonkClient late(QStringLiteral("late"));
    // Made before connecting so all four status changes are counted.
    QSignalSpy status(&late, &PlonkGame::statusChanged);
    late.connectTo(QStringLiteral("127.0.0.1"), host.port());
    // Connecting, at the table, turned away, and the end of the connection.
    QVERIFY(waitFor(&late, SIGNAL(statusChanged(QString)), [&] { return status.size() == 4; }));
    // The fourth status, set when the connection ends, must still carry the reason for the
    // refusal.
    QTEST(status.last().first().toString(), "status");
}

void TestPlonk::installerRecordsTheGame()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    // The install records go under XDG_DATA_HOME, set below for the installer; the file holds
    // three sections, one of them a lowercase plonk section with an extra key.
    QDir(data.path()).mkpath(QStringLiteral("Marlix"));
    QFile records(data.filePath(QStringLiteral("Marlix/installs.ini")));
    QVERIFY(records.open(QIODevice::WriteOnly));
    records.write("[Chess]\nInstallPath=/opt/chess\nVersion=2.1\n[plonk]\nVersion=0.9\nColour=red\n[Go]\nVersion=1\n");
    records.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    QProcess installer;
    installer.setProcessEnvironment(environment);

    // An unknown switch makes the installer exit with code 2; the records file is left for the
    // real run below.
    installer.start(QStringLiteral(PLONK_INSTALLER), {QStringLiteral("/nonsense")});
    QVERIFY(installer.waitForFinished(30000));
    QCOMPARE(installer.exitCode(), 2);
    // The version it records is the one the reference server's catalogue offers, so a fresh install
    // is never taken for an old one.
    QFile catalogue(QStringLiteral(SERVED_CATALOGUE));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    int offers = 0;
    // Fields are split on ':', with the game name third and its version fourth; every Plonk line
    // must offer PLONK_VERSION, and at least one must exist.
    for (const QByteArray& line : catalogue.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() > 3 && fields[2] == "Plonk") {
            QCOMPARE(fields[3], QByteArray(PLONK_VERSION));
            ++offers;
        }
    }
    QVERIFY(offers > 0);

    // A silent run with no icons, which must exit 0 and leave the program under the data folder.
    installer.start(QStringLiteral(PLONK_INSTALLER),
                    {QStringLiteral("/SP-"), QStringLiteral("/silent"), QStringLiteral("/noicons")});
    QVERIFY(installer.waitForFinished(30000));
    QCOMPARE(installer.exitCode(), 0);
    const QString program = data.filePath(QStringLiteral("Marlix/games/Plonk/marlix-plonk"));
    QVERIFY(QFileInfo(program).isExecutable());
    QVERIFY(records.open(QIODevice::ReadOnly));
    // The other sections stay as they were and in place; the existing lowercase section is reused,
    // its Colour key kept, its old version replaced and the install path added, with the keys in
    // the order shown.
    QCOMPARE(QString::fromUtf8(records.readAll()),
             QStringLiteral("[Chess]\nInstallPath=/opt/chess\nVersion=2.1\n[plonk]\nColour=red\nInstallPath=%1\n"
                            "Version=%2\n[Go]\nVersion=1\n")
                 .arg(program, QStringLiteral(PLONK_VERSION)));
    // The game it wrote is the game: without its four words it says how to start it.
    QProcess game;
    // Run with no arguments, the installed program exits with code 2 and prints its usage to
    // standard error.
    game.start(program, {});
    QVERIFY(game.waitForFinished(30000));
    QCOMPARE(game.exitCode(), 2);
    QVERIFY(game.readAllStandardError().startsWith("usage: marlix-plonk"));
}

QTEST_MAIN(TestPlonk)
#include "tst_plonk.moc"
