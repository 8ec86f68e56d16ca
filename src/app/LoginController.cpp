#include "LoginController.h"

#include <algorithm>

#include <QHostInfo>
#include <QRegularExpression>

#include "app/ServerAddress.h"
#include "platform/Cp1252.h"
#include "platform/Prompter.h"
#include "protocol/VexaConnection.h"
#include "settings/SettingsStore.h"

namespace marlix {

QString cleanUserId(QString userId)
{
    static const QRegularExpression notAllowed(QStringLiteral("[|^\\x00-\\x1f]"));
    return userId.remove(notAllowed);
}

LoginController::LoginController(LoginPorts ports, QString serverHost, int serverPort, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_serverHost(std::move(serverHost)), m_serverPort(serverPort)
{
    m_loginTimeout.setSingleShot(true);
    m_loginTimeout.setInterval(DefaultLoginTimeoutMs);
    connect(&m_loginTimeout, &QTimer::timeout, this, &LoginController::loginTimedOut);
}

void LoginController::setStatus(const QString& status)
{
    m_status = status;
    emit statusChanged(m_status);
}

void LoginController::FormActivate()
{
    // Activation also comes back when a box of our own closes; one login box at a time, and none
    // while a login is on its way.
    if (m_ports.active() || m_loginBoxOpen || lookingUpHost())
        return;
    showloginbox();
}

void LoginController::showloginbox()
{
    if (m_loginBoxOpen)
        return;
    m_ports.clearStoredLists();

    const RememberedLogin remembered = m_ports.settings.readLogin();
    LoginBoxContents contents;
    contents.hostAddress = m_serverHost;
    contents.tls = m_tls;
    for (const QByteArray& entry : m_ports.settings.readServers()) {
        const qsizetype space = entry.indexOf(' ');
        if (space > 0)
            contents.recentServers.append({QString::fromLatin1(entry.mid(space + 1)), entry.left(space) == "tls"});
    }
    // The file may have been edited by hand: the name obeys the same rule as a typed one.
    contents.userId = cleanUserId(fromCp1252(remembered.name));
    contents.password = fromCp1252(remembered.password);
    contents.savePassword = remembered.save;
    contents.refusedAccount = std::exchange(m_refusedAccount, std::nullopt);
    if (contents.refusedAccount) {
        contents.userId = fromCp1252(contents.refusedAccount->UserName);
        contents.password = fromCp1252(contents.refusedAccount->Password);
    }
    if (contents.userId.isEmpty())
        emit welcomeWanted();

    m_loginBoxOpen = true;
    const std::optional<LoginAnswer> answer = askLogin(contents);
    m_loginBoxOpen = false;
    // A box opened while an earlier attempt was still on its way can close after that attempt got
    // through: the connection stands, so the answer is too late and would only rename the user.
    if (!answer || m_ports.active())
        return;
    chooseServer(*answer);

    RememberedLogin login;
    login.name = toCp1252(answer->userId);
    login.save = answer->savePassword;
    if (login.save)
        login.password = toCp1252(answer->password);
    m_ports.settingsWritten(m_ports.settings.saveLogin(login));

    // The user's own attempt replaces any the client was making by itself.
    stopReconnecting();
    m_mayReconnect = false;
    m_endedByServer = false;
    setStatus(QStringLiteral("Connecting..."));
    m_loginName = login.name.left(LoginFieldCapacity);
    m_loginPassword = toCp1252(answer->password).left(LoginFieldCapacity);
    m_newAccount = answer->newAccount;
    m_newAccountRecord = answer->newAccountRecord;
    m_ownName = login.name;
    connectTo(m_serverHost);
}

std::optional<LoginAnswer> LoginController::askLogin(const LoginBoxContents& contents)
{
    LoginBoxContents shown = contents;
    for (;;) {
        std::optional<LoginAnswer> answer = m_ports.runLoginBox(shown);
        if (!answer)
            return std::nullopt;
        if (answer->userId.isEmpty()) {
            m_ports.prompter.showMessage(QStringLiteral("You must enter in a user id."));
            return std::nullopt;
        }
        // The wire and the settings file hold Windows-1252: any other character would travel as "?",
        // so two names could meet and a password would change without a word.
        const QString foreign = firstForeignCharacter(answer->userId + answer->password);
        if (foreign.isEmpty())
            return answer;
        m_ports.prompter.showMessage(
            QStringLiteral("User ids and passwords can only use the letters and signs of Western European "
                           "languages. Please type them without \"%1\".")
                .arg(foreign));
        shown = {answer->hostAddress, answer->userId,         answer->password, answer->savePassword,
                 answer->tls,         contents.recentServers, std::nullopt};
    }
}

QString LoginController::serverText() const
{
    const bool ipv6 = m_serverHost.contains(QLatin1Char(':'));
    return (ipv6 ? QLatin1Char('[') + m_serverHost + QLatin1Char(']') : m_serverHost) + QLatin1Char(':') +
           QString::number(m_serverPort);
}

void LoginController::chooseServer(const LoginAnswer& answer)
{
    m_tls = answer.tls;
    // A host typed alone keeps the port of the server used last. What is no address at all is
    // looked up as it was typed and fails there, like a name nobody knows.
    const std::optional<ServerAddress> server = parseServerAddress(answer.hostAddress, m_serverPort);
    if (!server) {
        m_serverHost = answer.hostAddress;
        return;
    }
    m_serverHost = server->host;
    m_serverPort = server->port;
    const QByteArray chosen = serverText().toLatin1();
    QByteArrayList servers{QByteArray(m_tls ? "tls " : "plain ") + chosen};
    for (const QByteArray& entry : m_ports.settings.readServers()) {
        if (servers.size() == RecentServersKept)
            break;
        if (entry.mid(entry.indexOf(' ') + 1) != chosen)
            servers.append(entry);
    }
    // The list is a convenience: a settings file that cannot be written does not stop the login.
    static_cast<void>(m_ports.settings.saveServers(servers));
}

void LoginController::connectTo(const QString& hostAddress)
{
    if (m_hostLookupId >= 0)
        QHostInfo::abortHostLookup(m_hostLookupId);
    // An IPv6 address typed as such is taken as it stands; names are looked up for IPv4.
    if (const QHostAddress literal(hostAddress); literal.protocol() == QAbstractSocket::IPv6Protocol) {
        startAttempt(literal.toString().toLatin1());
        return;
    }
    m_hostLookupId = QHostInfo::lookupHost(hostAddress, this, [this](const QHostInfo& info) {
        m_hostLookupId = -1;
        const QList<QHostAddress> addresses = info.addresses();
        const auto ipv4 = std::find_if(addresses.cbegin(), addresses.cend(), [](const QHostAddress& address) {
            return address.protocol() == QAbstractSocket::IPv4Protocol;
        });
        // Without an address for the chosen server, trying the one used before would send the
        // password to a server the user did not choose.
        if (ipv4 == addresses.cend()) {
            connectionTrouble(QLatin1String(TVexaConnection::UnableToConnectText));
            return;
        }
        startAttempt(ipv4->toString().toLatin1());
    });
}

void LoginController::startAttempt(const QByteArray& address)
{
    m_address = address;
    m_loginTimeout.start();
    m_ports.open(address, m_serverPort, m_serverHost, m_tls);
}

void LoginController::loginTimedOut()
{
    if (!m_ports.active())
        return;
    // A server that takes the connection and never answers would leave the attempt open for ever;
    // it ends as a failed attempt does.
    m_ports.close();
    connectionTrouble(QLatin1String(TVexaConnection::UnableToConnectText));
}

void LoginController::vexaConnected()
{
    if (m_newAccount)
        m_ports.loginNew(m_loginName, m_newAccountRecord.Write());
    else
        m_ports.login(m_loginName, m_loginPassword);
}

void LoginController::vexaLoginSuccess()
{
    m_loginTimeout.stop();
    stopReconnecting();
    m_mayReconnect = true;
    // The account exists now: any later attempt of this run logs in to it.
    m_newAccount = false;
    emit connectionStateChanged(m_ports.active());
    setStatus(QStringLiteral("Welcome to The Lobby!"));
}

void LoginController::vexaLoginFailed(QByteArrayView text)
{
    m_loginTimeout.stop();
    stopReconnecting();
    m_mayReconnect = false;
    const QString message = text.isEmpty() ? QLatin1String(RefusedText) : fromCp1252(text);
    m_ports.close();
    setStatus(QStringLiteral("Log in Failed"));
    // No account was made: what the user typed for it comes back to be mended.
    if (m_newAccount)
        m_refusedAccount = m_newAccountRecord;
    m_ports.prompter.showMessage(message);
    showloginbox();
}

void LoginController::vexaNewSuccess()
{
    // The account exists now; the server's answer to the login line decides what follows.
}

void LoginController::vexaServerError(QByteArrayView text)
{
    // A failed join also puts the game panel back; hosting reads the same text for that.
    m_ports.prompter.showMessage(fromCp1252(text));
}

void LoginController::vexafinished(QByteArrayView text)
{
    // The server ended the session on purpose (a kick, the same name logged in elsewhere): logging
    // in again would only fight it.
    m_mayReconnect = false;
    m_endedByServer = true;
    m_ports.prompter.showMessage(fromCp1252(text));
}

bool LoginController::loggingInByItself() const
{
    return reconnecting() || (m_mayReconnect && m_ports.reconnectOn() && !m_address.isEmpty());
}

void LoginController::connectionTrouble(const QString& text)
{
    if (reconnecting()) {
        // One line that changes with each try instead of a box per try.
        setStatus(text + QStringLiteral(" Next try in %1 seconds.").arg(m_nextTryMs / 1000));
        return;
    }
    setStatus(text);
    if (!loggingInByItself() && !m_endedByServer)
        m_ports.prompter.showMessage(text);
}

void LoginController::passwordChanged(const QByteArray& password)
{
    m_loginPassword = password.left(LoginFieldCapacity);
    RememberedLogin remembered = m_ports.settings.readLogin();
    if (!remembered.save || remembered.name != m_loginName)
        return;
    remembered.password = password;
    if (const IniWriteResult written = m_ports.settings.saveLogin(remembered); !written)
        m_ports.prompter.showMessage(written.errorString);
}

void LoginController::disconnected()
{
    m_loginTimeout.stop();
    setStatus(QStringLiteral("You are Disconnected."));
    emit connectionStateChanged(m_ports.active());
}

void LoginController::userDisconnected()
{
    m_mayReconnect = false;
    stopReconnecting();
}

int LoginController::reconnectDelayMs(int attempt)
{
    // Doubling stops well before the shift could overflow.
    return attempt >= 5 ? LongestReconnectDelayMs : std::min(FirstReconnectDelayMs << attempt, LongestReconnectDelayMs);
}

void LoginController::connectionLost()
{
    // An attempt of its own that broke off: the next one is on its way already.
    if (reconnecting())
        return;
    if (!m_mayReconnect || !m_ports.reconnectOn() || m_address.isEmpty())
        return;
    m_reconnectAttempt = 0;
    scheduleReconnect();
}

void LoginController::scheduleReconnect()
{
    m_nextTryMs = reconnectDelayMs(m_reconnectAttempt);
    setStatus(QLatin1String(TVexaConnection::ConnectionLostText) +
              QStringLiteral(" Logging in again in %1 seconds...").arg(m_nextTryMs / 1000));
    m_ports.scheduleReconnect(m_nextTryMs);
}

void LoginController::reconnectTimerFired()
{
    if (!reconnecting())
        return;
    // An attempt that neither failed nor got through by now is given up for the next one.
    if (m_ports.active())
        m_ports.close();
    // The next attempt is armed now: a failed one raises no event to start it from.
    m_nextTryMs = reconnectDelayMs(++m_reconnectAttempt);
    m_ports.scheduleReconnect(m_nextTryMs);
    setStatus(QStringLiteral("Logging in again (next try in %1 seconds)...").arg(m_nextTryMs / 1000));
    startAttempt(m_address);
}

bool LoginController::judgeCertificate(const UnverifiedCertificate& certificate)
{
    const QString server = serverText().toLower();
    const auto refuse = [&](const QString& why) {
        // Logging in again would only meet the same certificate.
        stopReconnecting();
        m_mayReconnect = false;
        m_ports.prompter.showMessage(why);
        return false;
    };
    // A certificate the authorities vouch for, made for another server, is what a stranger on the
    // way would show: trusting it would defeat the check.
    if (certificate.wrongName)
        return refuse(QStringLiteral("The connection to %1 was refused: its certificate was made for another "
                                     "server.\n\n%2")
                          .arg(server, certificate.reasons));
    QByteArrayList pins = m_ports.settings.readCertificatePins();
    const QByteArray prefix = server.toLatin1() + ' ';
    const auto pin =
        std::find_if(pins.cbegin(), pins.cend(), [&](const QByteArray& entry) { return entry.startsWith(prefix); });
    if (pin != pins.cend()) {
        const QString trusted = QString::fromLatin1(pin->mid(prefix.size()));
        if (trusted == certificate.fingerprint)
            return true;
        return refuse(QStringLiteral("The connection to %1 was refused: its certificate is not the one you "
                                     "trusted.\n\nTrusted (SHA-256): %2\nShown now (SHA-256): %3\n\nIf the "
                                     "server's operator has told you of a new certificate, forget the old one in "
                                     "Options and connect again.")
                          .arg(server, trusted, certificate.fingerprint));
    }
    const bool trust = m_ports.prompter.askYesNoDefaultNo(
        QStringLiteral("The certificate of %1 cannot be verified:\n%2\n\nSHA-256 fingerprint:\n%3\n\nTrust this "
                       "certificate for %1 from now on? Say Yes only if the server's operator has given you this "
                       "fingerprint.")
            .arg(server, certificate.reasons, certificate.fingerprint));
    if (!trust) {
        stopReconnecting();
        m_mayReconnect = false;
        return false;
    }
    pins.append(prefix + certificate.fingerprint.toLatin1());
    if (const IniWriteResult saved = m_ports.settings.saveCertificatePins(pins); !saved)
        m_ports.prompter.showMessage(saved.errorString);
    return true;
}

void LoginController::stopReconnecting()
{
    if (!reconnecting())
        return;
    m_reconnectAttempt = -1;
    m_ports.cancelReconnect();
}

} // namespace marlix
