#include <memory>

#include <QSslCertificate>
#include <QTest>

#include "support/LobbydProcess.h"
#include "support/LocalCa.h"
#include "support/NatsScratch.h"
#include "support/WireClient.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// Far below the minute the server gives a connection to log in: a close within it is the server's
// answer to the bytes, not its housekeeping.
constexpr int kAtOnceMs = 5'000;

std::unique_ptr<WireClient> tlsPlayer(const LobbydProcess& server, const LocalCa& ca, const QByteArray& name)
{
    auto client = std::make_unique<WireClient>();
    if (!client->connectEncrypted(server.tlsPort(), ca.authority()))
        return nullptr;
    return client->logIn(server.tlsPort(), name, "secret1", true) ? std::move(client) : nullptr;
}

} // namespace

class TestLobbydTls : public QObject
{
    Q_OBJECT
private slots:
    void playersOnBothPortsAreOneLobby();
    void onlyTlsWithListenNone();
    void wrongSpeakersAreClosedAtOnce_data();
    void wrongSpeakersAreClosedAtOnce();
    void reloadKeepsPlayersAndFailedReloadKeepsCertificate();
    void unusableCertificateStopsTheStart_data();
    void unusableCertificateStopsTheStart();
    void busOverTlsChecksTheEngine();
};

void TestLobbydTls::playersOnBothPortsAreOneLobby()
{
    const LocalCa ca;
    QVERIFY(ca.ok());
    LobbydProcess server(ca.serverArguments());
    QVERIFY(server.start());
    QVERIFY(server.port() != 0 && server.tlsPort() != 0);

    auto amy = tlsPlayer(server, ca, "amy");
    QVERIFY(amy);
    WireClient ben;
    QVERIFY(ben.logIn(server.port(), "ben", "secret1", true));
    QVERIFY(amy->sync() && ben.sync());

    amy->send("SEND|GHAT|over TLS|clNavy");
    QCOMPARE(ben.waitForLine("SEND|amy|GHAT|"), QByteArray("SEND|amy|GHAT|over TLS|clNavy"));
    ben.send("SEND|PMES|amy|in the clear|more");
    QCOMPARE(amy->waitForLine("SEND|ben|PMES|"), QByteArray("SEND|ben|PMES|in the clear|more"));
}

void TestLobbydTls::onlyTlsWithListenNone()
{
    const LocalCa ca;
    QVERIFY(ca.ok());
    LobbydProcess server(ca.serverArguments() + QStringList{"--listen", "none"});
    QVERIFY(server.start());
    QCOMPARE(server.port(), quint16(0));
    QVERIFY(tlsPlayer(server, ca, "amy"));
}

void TestLobbydTls::wrongSpeakersAreClosedAtOnce_data()
{
    QTest::addColumn<bool>("toTlsPort");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("logged");

    const QByteArray failed = "closing a client whose TLS handshake failed: 127.0.0.1 (client ";
    QTest::newRow("TLS client on the plain port")
        << false << QByteArray() << QByteArray("speaks TLS on the plain port");
    QByteArray login = "LOGIN|amy|0121|secret1\n";
    for (char& c : login)
        c = c == '\n' ? c : char(c ^ 0x10);
    QTest::newRow("plain client on the TLS port") << true << login << failed;
    // Handshake records that lie: a ClientHello that claims more than a record may hold, one that
    // ends before its random bytes, an alert where the hello belongs, a hello of noise.
    QTest::newRow("record longer than allowed")
        << true << QByteArray::fromHex("16030100ff01ffffff") + QByteArray(300, 'A') << failed;
    QTest::newRow("hello cut short inside")
        << true << QByteArray::fromHex("160303000c010000080303000000000000") << failed;
    QTest::newRow("alert instead of hello")
        << true << QByteArray::fromHex("15030100020228") << QByteArray("TLS handshake failed");
    QTest::newRow("hello of noise") << true << QByteArray::fromHex("1603030040") + QByteArray(64, '\x5a') << failed;
}

// A client on the wrong port, or one whose handshake is malformed, is closed as soon as its bytes
// say so, with a line in the log, and the server goes on serving.
void TestLobbydTls::wrongSpeakersAreClosedAtOnce()
{
    QFETCH(bool, toTlsPort);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, logged);
    const LocalCa ca;
    QVERIFY(ca.ok());
    LobbydProcess server(ca.serverArguments());
    QVERIFY(server.start());

    WireClient client;
    if (bytes.isEmpty()) {
        QVERIFY(!client.connectEncrypted(toTlsPort ? server.tlsPort() : server.port(), ca.authority(), kAtOnceMs));
    } else {
        QVERIFY(client.connectTo(toTlsPort ? server.tlsPort() : server.port()));
        client.sendRaw(bytes);
    }
    QVERIFY(client.waitForDisconnect(kAtOnceMs));
    QVERIFY(server.waitForLog(logged, kAtOnceMs));
    QVERIFY(tlsPlayer(server, ca, "amy"));
}

// A renewed certificate is taken on SIGHUP by the connections that follow, while those online stay;
// a broken one is refused and the one in use stays.
void TestLobbydTls::reloadKeepsPlayersAndFailedReloadKeepsCertificate()
{
    const LocalCa first;
    const LocalCa renewed;
    QVERIFY(first.ok() && renewed.ok());
    const ServedCertificate served(first);
    QVERIFY(served.ok());
    LobbydProcess server(served.serverArguments());
    QVERIFY(server.start());
    auto amy = tlsPlayer(server, first, "amy");
    QVERIFY(amy);

    QVERIFY(served.renewWith(renewed));
    QVERIFY(server.hangUp("SIGHUP: new connections get the certificate read again"));
    QVERIFY(amy->sync());
    auto ben = tlsPlayer(server, renewed, "ben");
    QVERIFY(ben);
    QCOMPARE(ben->serverCertificate(), QSslCertificate::fromPath(renewed.certificate()).value(0));

    // The key of the first certificate beside the renewed one: they do not belong together.
    QVERIFY(served.renewWith(first, true));
    QVERIFY(server.hangUp("SIGHUP: keeping the certificate in use: the key "));
    QVERIFY(amy->sync() && ben->sync());
    QVERIFY(tlsPlayer(server, renewed, "cat"));
}

void TestLobbydTls::unusableCertificateStopsTheStart_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("no key") << "no key" << QByteArray("--tls-listen, --tls-cert and --tls-key go together");
    QTest::newRow("missing certificate") << "missing certificate" << QByteArray("cannot use the certificate ");
    QTest::newRow("key of another certificate") << "key of another" << QByteArray("does not belong to the certificate");
}

void TestLobbydTls::unusableCertificateStopsTheStart()
{
    QFETCH(QString, what);
    QFETCH(QByteArray, said);
    const LocalCa ca;
    const LocalCa other;
    QVERIFY(ca.ok() && other.ok());
    QStringList arguments = ca.serverArguments();
    if (what == "no key")
        arguments = arguments.mid(0, 4);
    else if (what == "missing certificate")
        arguments[3] = ca.certificate() + ".gone";
    else
        arguments[5] = other.key();
    LobbydProcess server(arguments);
    QVERIFY(!server.start());
    QVERIFY(server.log().contains(said));
}

// The bus to the lobby's other processes over TLS: the engine's certificate is checked against the
// authority given with the address.
void TestLobbydTls::busOverTlsChecksTheEngine()
{
    const LocalCa ca;
    const LocalCa stranger;
    QVERIFY(ca.ok() && stranger.ok());
    NatsScratch nats(&ca);
    if (nats.program().isEmpty())
        QSKIP("nats-server is not installed here; scripts/deps.sh installs it");
    QVERIFY(nats.start());

    LobbydProcess trusting({"--bus", nats.url() + "?ca=" + ca.authority()});
    QVERIFY(trusting.start());
    QVERIFY(trusting.waitForLog("bus connected to tls://127.0.0.1:"));
    LobbydProcess deceived({"--bus", nats.url() + "?ca=" + stranger.authority()});
    QVERIFY(deceived.start());
    QVERIFY(deceived.waitForLog("cannot reach the bus at tls://127.0.0.1:"));
    QVERIFY(!deceived.log().contains("bus connected"));
}

QTEST_GUILESS_MAIN(TestLobbydTls)
#include "tst_lobbyd_tls.moc"
