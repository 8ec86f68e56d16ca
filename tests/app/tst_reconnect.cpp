#include <optional>

#include <QTemporaryDir>
#include <QTest>

#include "app/LoginController.h"
#include "settings/SettingsStore.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using marlix::test::ScriptedPrompter;

namespace {

// The login flow with the connection and the reconnect clock recorded: the test plays the server
// and fires the clock.
struct Login
{
    Login()
        : store(SettingsFolders{dir.filePath(QStringLiteral("appdata")), dir.filePath(QStringLiteral("program"))}),
          controller(ports(), QStringLiteral("127.0.0.1"), 9020)
    {
        store.getinifile();
    }

    LoginPorts ports()
    {
        LoginPorts given{prompter, store};
        given.runLoginBox = [this](const LoginBoxContents&) { return std::exchange(answer, std::nullopt); };
        given.active = [this] { return active; };
        given.open = [this](const QByteArray& host, int) { opened.append(host); };
        given.close = [this] {
            ++closes;
            active = false;
        };
        given.login = [this](QByteArrayView name, QByteArrayView password) {
            sent.append("LOGIN|" + name.toByteArray() + '|' + password.toByteArray());
        };
        given.loginNew = [this](QByteArrayView name, QByteArrayView) { sent.append("LOGINNEW|" + name.toByteArray()); };
        given.reconnectOn = [this] { return reconnectOn; };
        given.scheduleReconnect = [this](int delayMs) { delays.append(delayMs); };
        given.cancelReconnect = [this] { ++cancels; };
        return given;
    }

    // The user logs in from the box (with a new account when asked) and the server accepts.
    bool logIn(bool newAccount)
    {
        answer = LoginAnswer{QStringLiteral("amy"),       QStringLiteral("pw"), false,
                             QStringLiteral("127.0.0.1"), newAccount,           {}};
        controller.showloginbox();
        if (!QTest::qWaitFor([this] { return !opened.isEmpty(); }))
            return false;
        connectAndAnswer();
        return true;
    }
    void connectAndAnswer()
    {
        active = true;
        controller.vexaConnected();
        controller.vexaLoginSuccess();
    }
    // The server's end of the connection breaks: the connection says so, then the loss follows.
    void lose()
    {
        controller.connectionTrouble(QStringLiteral("Connection to Server has been lost."));
        active = false;
        controller.disconnected();
        controller.connectionLost();
    }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    SettingsStore store;
    std::optional<LoginAnswer> answer;
    bool active = false;
    bool reconnectOn = true;
    QByteArrayList opened;
    QByteArrayList sent;
    int closes = 0;
    QList<int> delays;
    int cancels = 0;
    LoginController controller;
};

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT
private slots:
    void schedule();
    void logsInAgainWithLogin();
    void noReconnect_data();
    void noReconnect();
    void changedPasswordIsRemembered_data();
    void changedPasswordIsRemembered();
};

void TestReconnect::schedule()
{
    QList<int> delays;
    for (int attempt = 0; attempt < 40; attempt += attempt < 7 ? 1 : 16)
        delays.append(LoginController::reconnectDelayMs(attempt));
    QCOMPARE(delays, (QList<int>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000, 60000, 60000}));
}

void TestReconnect::logsInAgainWithLogin()
{
    Login login;
    QVERIFY(login.logIn(true));
    QCOMPARE(login.sent, QByteArrayList{"LOGINNEW|amy"});
    login.lose();
    QCOMPARE(login.delays, QList<int>{2000});
    QCOMPARE(login.controller.status(),
             QStringLiteral("Connection to Server has been lost. Logging in again in 2 seconds..."));

    // The server is down: each attempt fails on the status line instead of a box, and the waits grow.
    login.controller.reconnectTimerFired();
    QCOMPARE(login.opened, (QByteArrayList{"127.0.0.1", "127.0.0.1"}));
    QCOMPARE(login.controller.status(), QStringLiteral("Logging in again (next try in 4 seconds)..."));
    login.controller.connectionTrouble(QStringLiteral("Unable to Connect, Please try again later!"));
    QCOMPARE(login.controller.status(),
             QStringLiteral("Unable to Connect, Please try again later! Next try in 4 seconds."));
    login.controller.reconnectTimerFired();
    login.controller.reconnectTimerFired();
    QCOMPARE(login.delays, (QList<int>{2000, 4000, 8000, 16000}));
    QCOMPARE(login.opened.size(), 4);
    QVERIFY(login.prompter.messages.isEmpty());

    // An attempt that connected but got no answer is closed for the next one.
    login.active = true;
    login.controller.reconnectTimerFired();
    QCOMPARE(login.closes, 1);
    // Back: the account exists, so the login line is LOGIN, never LOGINNEW, with the password the
    // user gave the profile since.
    login.controller.passwordChanged("newpw");
    login.connectAndAnswer();
    QCOMPARE(login.sent, (QByteArrayList{"LOGINNEW|amy", "LOGIN|amy|newpw"}));
    QVERIFY(!login.controller.reconnecting());
    QCOMPARE(login.cancels, 1);

    // A later loss starts over at 2 seconds.
    login.lose();
    QCOMPARE(login.delays.last(), 2000);
}

void TestReconnect::noReconnect_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the user's disconnect") << "user";
    QTest::newRow("FINISHED (a kick, or the name logged in elsewhere)") << "finished";
    QTest::newRow("switched off") << "off";
    QTest::newRow("refused login") << "refused";
    QTest::newRow("lost before any login") << "never";
}

void TestReconnect::noReconnect()
{
    QFETCH(QString, how);
    Login login;
    if (how == QLatin1String("never")) {
        login.answer =
            LoginAnswer{QStringLiteral("amy"), QStringLiteral("pw"), false, QStringLiteral("127.0.0.1"), false, {}};
        login.controller.showloginbox();
        QTRY_COMPARE(login.opened.size(), 1);
    } else {
        QVERIFY(login.logIn(false));
    }
    if (how == QLatin1String("user")) {
        login.controller.userDisconnected();
    } else if (how == QLatin1String("finished")) {
        login.controller.vexafinished("You have logged in from another place.");
    } else if (how == QLatin1String("off")) {
        login.reconnectOn = false;
    } else if (how == QLatin1String("refused")) {
        // Lost, then the next attempt is refused: the box is back and the client stops trying.
        login.lose();
        login.controller.reconnectTimerFired();
        login.active = true;
        login.controller.vexaConnected();
        login.controller.vexaLoginFailed("Wrong password.");
        login.delays.clear();
    }
    login.lose();
    QCOMPARE(login.delays, QList<int>());
    QVERIFY(!login.controller.reconnecting());
    // Where nothing follows, the loss is a box; after FINISHED the server has said why already.
    QCOMPARE(login.prompter.messages.endsWith(QStringLiteral("Connection to Server has been lost.")),
             how != QLatin1String("finished"));
}

void TestReconnect::changedPasswordIsRemembered_data()
{
    QTest::addColumn<bool>("saved");
    QTest::newRow("password saved") << true;
    QTest::newRow("password not saved") << false;
}

void TestReconnect::changedPasswordIsRemembered()
{
    QFETCH(bool, saved);
    Login login;
    login.answer =
        LoginAnswer{QStringLiteral("amy"), QStringLiteral("pw"), saved, QStringLiteral("127.0.0.1"), false, {}};
    login.controller.showloginbox();
    QTRY_COMPARE(login.opened.size(), 1);
    login.connectAndAnswer();
    login.controller.passwordChanged("newpw");
    // The next login box offers the password that works now; one the user chose not to keep stays
    // out of the file.
    QCOMPARE(login.store.readLogin().password, saved ? QByteArray("newpw") : QByteArray());
    QCOMPARE(login.store.readLogin().name, QByteArray("amy"));
}

QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
