#include <memory>

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include "support/HeadlessSession.h"
#include "support/LobbydProcess.h"
#include "support/LocalCa.h"
#include "wire/EncryptIt.h"

using namespace marlix;
using namespace marlix::test;

namespace {

QString fingerprintOf(const QString& certificateFile)
{
    const QSslCertificate certificate = QSslCertificate::fromPath(certificateFile).value(0);
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// The real client, logging in to the server's TLS port; trusting the authority when one is given.
std::unique_ptr<HeadlessSession> tlsClient(const LobbydProcess& server, const LocalCa* trusted = nullptr)
{
    LobbyConfig config;
    config.serverHost = QStringLiteral("127.0.0.1");
    config.serverPort = server.tlsPort();
    config.tls = true;
    if (trusted)
        config.tlsAuthorities = QSslCertificate::fromPath(trusted->authority());
    return std::make_unique<HeadlessSession>(config);
}

TVexaUser newAccount(const QByteArray& name)
{
    TVexaUser record;
    record.UserName = name;
    record.Password = "secret1";
    return record;
}

// Starts a login from the box without waiting for its outcome.
void startLogin(HeadlessSession& client, const QByteArray& name)
{
    LoginAnswer answer;
    answer.userId = QString::fromLatin1(name);
    answer.password = QStringLiteral("secret1");
    answer.hostAddress = client.hostAddress;
    answer.tls = client.tls;
    client.answers.push_back(answer);
    client.session.login().showloginbox();
}

// A TLS server of the test's own with the certificate given: it keeps every byte a client sends it
// through TLS, so a test sees what the client let out.
class RecordingTlsServer : public QTcpServer
{
public:
    explicit RecordingTlsServer(const LocalCa& ca)
        : m_certificate(QSslCertificate::fromPath(ca.certificate()).value(0)), m_key(readKey(ca.key()))
    {
        listen(QHostAddress::LocalHost);
    }

    QByteArray received;
    int handshakes = 0;
    int closed = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes; });
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { received += socket->readAll(); });
        connect(socket, &QSslSocket::disconnected, this, [this] { ++closed; });
        socket->startServerEncryption();
    }

private:
    static QSslKey readKey(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QSslKey(file.readAll(), QSsl::Ec);
    }

    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace

// The client's side of TLS against the real server: the check of the certificate, the user's trust
// and what travels before it.
class TestTlsLogin : public QObject
{
    Q_OBJECT
private slots:
    void clientLogsInWithTheAuthorityGiven();
    void unknownAuthorityIsAskedPinnedAndAChangeRefused();
    void certificateForAnotherNameIsRefused();
    void nothingLeavesTheClientBeforeTheCertificateIsTrusted_data();
    void nothingLeavesTheClientBeforeTheCertificateIsTrusted();
};

void TestTlsLogin::clientLogsInWithTheAuthorityGiven()
{
    const LocalCa ca;
    QVERIFY(ca.ok());
    LobbydProcess server(ca.serverArguments() + QStringList{"--listen", "none"});
    QVERIFY(server.start());
    auto client = tlsClient(server, &ca);
    QVERIFY(client->logIn("amy", "secret1", newAccount("amy")));
    QVERIFY(client->prompter.questions.isEmpty());
    QVERIFY(server.log().contains("login amy from 127.0.0.1"));
}

// Trust on first use: the question names the server and the certificate's fingerprint, the answer
// is kept, the same certificate passes without a word next time, a different one is refused with
// both fingerprints, and once the user forgets the first the new one is asked about.
void TestTlsLogin::unknownAuthorityIsAskedPinnedAndAChangeRefused()
{
    const LocalCa first;
    const LocalCa renewed;
    QVERIFY(first.ok() && renewed.ok());
    const ServedCertificate served(first);
    QVERIFY(served.ok());
    LobbydProcess server(served.serverArguments());
    QVERIFY(server.start());
    auto client = tlsClient(server);
    const QString where = QStringLiteral("127.0.0.1:%1").arg(server.tlsPort());

    client->prompter.yesNoAnswers = {true};
    QVERIFY(client->logIn("amy", "secret1", newAccount("amy")));
    QCOMPARE(client->prompter.questions.size(), 1);
    QVERIFY(client->prompter.questions[0].contains(where));
    QVERIFY(client->prompter.questions[0].contains(fingerprintOf(first.certificate())));

    client->session.button_disconnectClick();
    QVERIFY(client->logIn("amy", "secret1"));
    QCOMPARE(client->prompter.questions.size(), 1);
    // The box offers the server again, with its switch.
    QCOMPARE(client->shown.last().recentServers.value(0), (ServerChoice{where, true}));

    client->session.button_disconnectClick();
    QVERIFY(served.renewWith(renewed));
    QVERIFY(server.hangUp("SIGHUP: new connections get"));
    client->prompter.messages.clear();
    startLogin(*client, "amy");
    QTRY_COMPARE(client->prompter.messages.size(), 1);
    const QString refusal = client->prompter.messages[0];
    QVERIFY2(refusal.contains(fingerprintOf(first.certificate())) &&
                 refusal.contains(fingerprintOf(renewed.certificate())),
             qPrintable(refusal));
    QTRY_VERIFY(!client->session.connection().Active() && !client->session.login().lookingUpHost());
    QCOMPARE(client->prompter.questions.size(), 1);
    QCOMPARE(server.log().count("login amy from"), 2);

    // Forgotten in Options, the certificate is asked about again.
    client->prompter.yesNoAnswers = {true, true};
    client->session.optionsController().button_forgetcertificatesClick();
    QCOMPARE(client->prompter.questions.size(), 2);
    QVERIFY(client->logIn("amy", "secret1"));
    QCOMPARE(client->prompter.questions.size(), 3);
    QVERIFY(client->prompter.questions[2].contains(fingerprintOf(renewed.certificate())));
}

// The authority vouches for the certificate, but it names another server: no question, a refusal.
void TestTlsLogin::certificateForAnotherNameIsRefused()
{
    const LocalCa elsewhere({"elsewhere.test"});
    QVERIFY(elsewhere.ok());
    LobbydProcess server(elsewhere.serverArguments());
    QVERIFY(server.start());
    auto client = tlsClient(server, &elsewhere);
    client->prompter.yesNoAnswers = {true};
    startLogin(*client, "amy");
    QTRY_COMPARE(client->prompter.messages.size(), 1);
    QVERIFY2(client->prompter.messages[0].contains("made for another server"),
             qPrintable(client->prompter.messages[0]));
    QVERIFY(client->prompter.questions.isEmpty());
    QVERIFY(!server.log().contains("login amy"));
}

void TestTlsLogin::nothingLeavesTheClientBeforeTheCertificateIsTrusted_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("refused") << false;
    QTest::newRow("trusted") << true;
}

// Not one byte of the lobby's protocol (the login line with the password) goes through TLS until the
// user trusts the certificate; a refused one ends the connection with nothing said.
void TestTlsLogin::nothingLeavesTheClientBeforeTheCertificateIsTrusted()
{
    QFETCH(bool, trusted);
    const LocalCa unknown;
    QVERIFY(unknown.ok());
    RecordingTlsServer server(unknown);
    QVERIFY(server.isListening());
    LobbyConfig config;
    config.serverHost = QStringLiteral("127.0.0.1");
    config.serverPort = server.serverPort();
    config.tls = true;
    HeadlessSession client(config);
    client.prompter.yesNoAnswers = {trusted};
    startLogin(client, "amy");
    QTRY_COMPARE(client.prompter.questions.size(), 1);
    if (trusted) {
        QTRY_COMPARE(server.handshakes, 1);
        QTRY_VERIFY(server.received.contains('\n'));
        QVERIFY(server.received.startsWith(Encrypt("LOGIN|amy|")));
    } else {
        // What the client sent before it closed has been read once the server sees it close.
        QTRY_COMPARE(server.closed, 1);
        QCOMPARE(server.received, QByteArray());
    }
}

QTEST_GUILESS_MAIN(TestTlsLogin)
#include "tst_tls_login.moc"
