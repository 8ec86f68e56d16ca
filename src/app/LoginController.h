#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/ClientSocket.h"
#include "platform/IniFile.h"
#include "platform/Port.h"
#include "wire/VexaUser.h"

namespace marlix {

class Prompter;
class SettingsStore;

// A server the login box offers: its address as typed (HOST or HOST:PORT) and whether the client
// reaches it over TLS.
struct ServerChoice
{
    QString address;
    bool tls = false;

    bool operator==(const ServerChoice& other) const { return address == other.address && tls == other.tls; }
};

// What the login box shows when it opens.
struct LoginBoxContents
{
    QString hostAddress;
    QString userId;
    QString password;
    bool savePassword = false;
    bool tls = false;
    // The servers used before, the last one first.
    QList<ServerChoice> recentServers;
    // A new account the server refused: the box keeps it and opens its profile again at once, so
    // the user mends what was refused and the next connect sends LOGINNEW again.
    std::optional<TVexaUser> refusedAccount = std::nullopt;
};

// What the user confirmed in the login box.
struct LoginAnswer
{
    QString userId;
    QString password;
    bool savePassword = false;
    QString hostAddress;
    // Set when the user created an account from the box, so the next connect sends LOGINNEW.
    bool newAccount = false;
    TVexaUser newAccountRecord;
    bool tls = false;
};

// The user id without the characters it may not hold: the separators of the login line and of the
// user record would cut it apart, and control characters have no business in a name.
QString cleanUserId(QString userId);

struct LoginPorts
{
    Prompter& prompter;
    SettingsStore& settings;
    // What became of a settings write; one that failed does not stop the login.
    Port<void(const IniWriteResult& written)> settingsWritten{};
    // Shows the login box modally; nothing when the user did not confirm it.
    Port<std::optional<LoginAnswer>(const LoginBoxContents& contents)> runLoginBox{};
    // Before the box opens: the lists that are loaded again with the settings after a login.
    Port<void()> clearStoredLists{};
    // The connection.
    Port<bool()> active{};
    // Where to connect; the host name as the user typed it, for the TLS server certificate's check.
    Port<void(const QByteArray& address, int port, const QString& hostName, bool tls)> open{};
    // A close the client asks for: no lost-connection handling follows.
    Port<void()> close{};
    Port<void(QByteArrayView name, QByteArrayView password)> login{};
    Port<void(QByteArrayView name, QByteArrayView userRecord)> loginNew{};
    // Logging in again after a lost connection: whether the user wants it, and the clock that calls
    // reconnectTimerFired() after a delay, or forgets the call it was to make.
    Port<bool()> reconnectOn{};
    Port<void(int delayMs)> scheduleReconnect{};
    Port<void()> cancelReconnect{};
};

// The road from the Connect command to a logged-in lobby and back: the login box with its remembered
// login, the connection's preparation, the login line, and the answers of the server. What spans
// other parts of the lobby (what a login starts, what a lost connection empties) is the session's.
class LoginController : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultPort = 9020;
    // The login fields are fixed-capacity texts in the wire protocol's tradition.
    static constexpr int LoginFieldCapacity = 20;
    // How long an attempt may go without the server's answer to the login before it is given up.
    static constexpr int DefaultLoginTimeoutMs = 30000;
    // After a lost connection the client logs in again after 2, 4, 8 ... seconds, at most 60.
    static constexpr int FirstReconnectDelayMs = 2000;
    static constexpr int LongestReconnectDelayMs = 60000;
    static constexpr int RecentServersKept = 8;
    static constexpr const char* RefusedText = "The server refused the login.";
    static int reconnectDelayMs(int attempt);

    // serverHost is what the login box offers; serverPort is where every attempt connects.
    LoginController(LoginPorts ports, QString serverHost, int serverPort, QObject* parent = nullptr);

    void setLoginTimeout(int ms) { m_loginTimeout.setInterval(ms); }
    // Whether the server given at start is reached over TLS.
    void setTls(bool on) { m_tls = on; }

    // The user's own name as it was typed for the last attempt, for the windows that need it.
    const QByteArray& ownName() const { return m_ownName; }
    // The password of the last attempt, as the login line carries it.
    const QByteArray& loginPassword() const { return m_loginPassword; }
    // True while the login box is on the screen.
    bool loginBoxOpen() const { return m_loginBoxOpen; }
    // True from a lost connection until the client is logged in again or gives up.
    bool reconnecting() const { return m_reconnectAttempt >= 0; }
    // True while a host name is being looked up for an attempt.
    bool lookingUpHost() const { return m_hostLookupId >= 0; }
    const QString& status() const { return m_status; }

    void FormActivate();
    void showloginbox();
    void button_connectClick() { showloginbox(); }

    void vexaConnected();
    void vexaLoginSuccess();
    void vexaLoginFailed(QByteArrayView text);
    void vexaNewSuccess();
    void vexaServerError(QByteArrayView text);
    void vexafinished(QByteArrayView text);
    // What the connection has to say about a failed attempt or a lost connection: always on the
    // status line, and in a box unless the client is logging in by itself or the server has
    // already said why it ended the session.
    void connectionTrouble(const QString& text);
    // The own profile was sent with a new password: the next login, the automatic one included,
    // uses it, and a remembered password follows.
    void passwordChanged(const QByteArray& password);
    // The common reset after the user's own disconnect or a lost connection.
    void disconnected();
    // The user closed the connection: it stays closed.
    void userDisconnected();
    // The connection was lost (not closed by the user): the client logs in again by itself, with the
    // name, password and server of this run, unless the server refused or ended the session.
    void connectionLost();
    void reconnectTimerFired();
    // The server's certificate did not verify: a certificate trusted before for this server passes,
    // a different one is refused, a new one is the user's to trust. Whether the handshake goes on.
    bool judgeCertificate(const UnverifiedCertificate& certificate);

signals:
    // The status line (`label_status`).
    void statusChanged(const QString& status);
    // The connect and disconnect controls follow the connection (`SetEnabledButtons`).
    void connectionStateChanged(bool active);
    // A first visit: nobody is remembered, so the welcome is shown.
    void welcomeWanted();

private:
    void setStatus(const QString& status);
    // One round of the box; the answer when it passed every check.
    std::optional<LoginAnswer> askLogin(const LoginBoxContents& contents);
    // HOST:PORT ([IPv6]:PORT) of the server chosen last.
    QString serverText() const;
    // Takes the server of the box's answer and puts it first among the recent ones.
    void chooseServer(const LoginAnswer& answer);
    void connectTo(const QString& hostAddress);
    void startAttempt(const QByteArray& address);
    void loginTimedOut();
    void stopReconnecting();
    void scheduleReconnect();
    // Whether a loss now is followed by the client's own login, or one is under way.
    bool loggingInByItself() const;

    LoginPorts m_ports;
    QString m_serverHost;
    int m_serverPort;
    bool m_tls = false;
    QString m_status;

    QByteArray m_loginName;
    QByteArray m_loginPassword;
    bool m_newAccount = false;
    TVexaUser m_newAccountRecord;
    QByteArray m_ownName;
    bool m_loginBoxOpen = false;
    int m_hostLookupId = -1;
    QTimer m_loginTimeout;
    // The address of the last attempt, and whether a lost connection there may be logged in again.
    QByteArray m_address;
    bool m_mayReconnect = false;
    int m_reconnectAttempt = -1;
    int m_nextTryMs = 0;
    // FINISHED came: the close that follows is no news.
    bool m_endedByServer = false;
    // The new account of the last attempt, kept when the server refused it.
    std::optional<TVexaUser> m_refusedAccount;
};

} // namespace marlix
