#include <QTest>

#include "support/LobbydProcess.h"
#include "support/LocalCa.h"
#include "support/PostgresScratch.h"
#include "support/WireClient.h"

using marlix::test::LobbydProcess;
using marlix::test::LocalCa;
using marlix::test::PostgresScratch;
using marlix::test::WireClient;

// Two real servers on one PostgreSQL database: one lobby's accounts.
class TestLobbydPostgres : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void accountsSharedBetweenServers();
    void verifiedTlsToTheDatabase();

private:
    PostgresScratch m_postgres;
};

void TestLobbydPostgres::initTestCase()
{
    if (PostgresScratch::programFolder().isEmpty())
        QSKIP("PostgreSQL is not installed here; scripts/deps.sh installs it");
    QVERIFY(m_postgres.start());
}

void TestLobbydPostgres::accountsSharedBetweenServers()
{
    const QString database = m_postgres.createDatabase();
    QVERIFY(!database.isEmpty());
    // The cluster lets any password in, so the URL may carry one that must stay out of the log.
    const QString url = m_postgres.url(database, QStringLiteral("marlix:hunter22"));
    LobbydProcess first({"--db", url});
    LobbydProcess second({"--db", url});
    QVERIFY(first.start());
    QVERIFY(second.start());

    WireClient creator;
    QVERIFY(creator.logIn(first.port(), "alice", "secret1", true));
    WireClient returning;
    QVERIFY(returning.logIn(second.port(), "alice", "secret1"));
    WireClient taken;
    QVERIFY(!taken.logIn(second.port(), "ALICE", "other12", true));
    QVERIFY(taken.received().join('\n').contains("That user name is taken."));

    // The operator's commands work on the shared database, beside the running servers.
    QVERIFY(first.command({"--db", url, "moderator", "mod", "secret1"}).contains("mod is a moderator now"));
    WireClient moderator;
    QVERIFY(moderator.logIn(second.port(), "mod", "secret1"));

    QCOMPARE(first.stop(), 0);
    QCOMPARE(second.stop(), 0);
    for (const LobbydProcess* server : {&first, &second}) {
        QVERIFY2(server->log().contains("accounts in postgresql://marlix:***@127.0.0.1:"), server->log().constData());
        QVERIFY(!server->log().contains("hunter22"));
    }
}

// The URL reaches the client library whole: with sslmode=verify-full the server talks to its database
// only over TLS, with the database's certificate checked against the authority given.
void TestLobbydPostgres::verifiedTlsToTheDatabase()
{
    const LocalCa ca;
    const LocalCa stranger;
    QVERIFY(ca.ok() && stranger.ok());
    PostgresScratch database;
    QVERIFY(database.start(ca.certificate(), ca.key()));
    const QString name = database.createDatabase();
    QVERIFY(!name.isEmpty());

    LobbydProcess verified({"--db", database.url(name) + "?sslmode=verify-full&sslrootcert=" + ca.authority()});
    QVERIFY(verified.start());
    WireClient player;
    QVERIFY(player.logIn(verified.port(), "alice", "secret1", true));

    LobbydProcess deceived({"--db", database.url(name) + "?sslmode=verify-full&sslrootcert=" + stranger.authority()});
    QVERIFY(!deceived.start());
    QVERIFY2(deceived.log().contains("certificate verify failed"), deceived.log().constData());
}

QTEST_GUILESS_MAIN(TestLobbydPostgres)

#include "tst_lobbyd_postgres.moc"
