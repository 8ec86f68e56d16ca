#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include "app/ui/AccountWindows.h"
#include "app/ui/privatemessagefromform.h"
#include "app/ui/privatemessagetoform.h"
#include "lobby/ui/ChatInput.h"
#include "support/LobbyWindowFixture.h"
#include "support/LobbydProcess.h"
#include "support/WindowInput.h"
#include "support/WireClient.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// The main window against a real marlix-lobbyd.
struct Client : Lobby
{
    explicit Client(const LobbydProcess& lobbyd) : Lobby({}, QStringLiteral("127.0.0.1"), lobbyd.port()) {}

    // A new account made in the login box's profile window, then the login with it.
    bool createAccount(const QString& name, const QString& password, const QString& city)
    {
        window->accounts().dlgNewUser.setRunner([=](TfrmUserInfo& profile) {
            profile.show();
            typeInto(profile, "edtUserId", name);
            typeInto(profile, "edtPassword1", password);
            typeInto(profile, "edtPassword2", password);
            typeInto(profile, "edtCity", city);
            typeInto(profile, "edtEMail", name + QStringLiteral("@example.org"));
            clickButton(profile, "FlatButton1");
            return profile.result();
        });
        LoginStep step{QString(), QString()};
        step.use = [](TfrmConnectionInfo& box) { clickButton(box, "button_close"); };
        script.push_back(step);
        window->session().login().showloginbox();
        // The server's greeting follows the welcome at once, so the status line cannot tell.
        return QTest::qWaitFor([this] { return window->session().connection().CurrentUser() != nullptr; });
    }

    TVexaUser& own() { return *window->session().connection().CurrentUser(); }

    // The own profile opened, edited and confirmed; true once the server answered the edit with
    // the stored profile, which comes as a second one.
    bool editOwnProfile(const std::function<void(TfrmUserInfo& profile)>& edit)
    {
        window->accounts().dlgInfo.setRunner([edit](TfrmUserInfo& profile) {
            profile.show();
            edit(profile);
            clickButton(profile, "FlatButton1");
            return profile.result();
        });
        int profilesReceived = 0;
        window->session().connection().OnStringRead = [&profilesReceived](TVexaConnection*, QByteArrayView line) {
            profilesReceived += line.startsWith("USERINFO|");
        };
        window->session().profiles().ViewProfileClick(own().UserName);
        const bool answered = QTest::qWaitFor([&profilesReceived] { return profilesReceived == 2; });
        window->session().connection().OnStringRead = nullptr;
        return answered;
    }
};

} // namespace

class TestLobbydWindows : public QObject
{
    Q_OBJECT
private slots:
    void accountFromTheLoginBox();
    void ownProfileEditedOnTheServer();
    void messagesBothWays();
    void longMessages();
    void takenNameKeepsTheNewAccount();
    void lostConnectionLogsInWithTheNewPassword();
    void chatNewsAndShouts();
};

void TestLobbydWindows::accountFromTheLoginBox()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Client newbie(server);
    QVERIFY(newbie.createAccount(QStringLiteral("newbie"), QStringLiteral("secret1"), QStringLiteral("Leeds")));
    QCOMPARE(newbie.own().UserName, QByteArray("newbie"));
    QCOMPARE(newbie.own().City, QByteArray("Leeds"));
    QCOMPARE(newbie.own().LoginCount, 1);
    QVERIFY(newbie.prompter.messages.isEmpty());
    QTRY_VERIFY(newbie.state().lbnames().contains("newbie"));

    // The account stays: another client logs in with it.
    WireClient again;
    QVERIFY(again.logIn(server.port(), "newbie", "secret1"));
}

void TestLobbydWindows::ownProfileEditedOnTheServer()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Client alice(server);
    QVERIFY(alice.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("Leeds")));
    // The server sends no password; the own profile opens with the one the account was made with.
    QCOMPARE(alice.own().Password, QByteArray("secret1"));

    // The server's answer to the edit is the stored record, without a password again; the own
    // record keeps the new one.
    QVERIFY(alice.editOwnProfile([](TfrmUserInfo& profile) {
        control<QPlainTextEdit>(profile, "memoComments")->setPlainText(QStringLiteral("likes dice games"));
        typeInto(profile, "edtPassword1", QStringLiteral("secret2"));
        typeInto(profile, "edtPassword2", QStringLiteral("secret2"));
    }));
    QCOMPARE(alice.own().Comments, QByteArray("likes/r/dice/r/games"));
    QCOMPARE(alice.own().Password, QByteArray("secret2"));
    QCOMPARE(alice.own().City, QByteArray("Leeds"));
    QVERIFY(alice.prompter.messages.isEmpty());

    WireClient again;
    QVERIFY(again.logIn(server.port(), "alice", "secret2"));
    again.send("USERINFO|alice|");
    const QByteArray stored = again.waitForLine("USERINFO|");
    TVexaUser record;
    QVERIFY(record.Parse(QByteArrayView(stored).sliced(qstrlen("USERINFO|"))));
    QCOMPARE(record.Comments, QByteArray("likes/r/dice/r/games"));
    // The edit kept what it did not touch, the e-mail that only the owner sees included.
    QCOMPARE(record.City, QByteArray("Leeds"));
    QCOMPARE(record.Email, QByteArray("alice@example.org"));
}

void TestLobbydWindows::messagesBothWays()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Client zoe(server);
    QVERIFY(zoe.createAccount(QStringLiteral("zoe"), QStringLiteral("secret1"), QStringLiteral("Leeds")));
    Client bob(server);
    QVERIFY(bob.createAccount(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("York")));
    QTRY_VERIFY(zoe.state().lbnames().contains("bob"));

    // Each writes in a sending window and reads in a reading window of the other's client.
    const auto write = [](const QByteArray& to, const QString& text) {
        auto* sending = visibleWindow<Tprivatemessageto>(
            [&to](const Tprivatemessageto& window) { return window.recipient() == to; });
        QVERIFY(sending);
        QTest::keyClicks(control<QPlainTextEdit>(*sending, "memo_message"), text);
        clickButton(*sending, "button_send");
    };
    const auto read = [](Client& at, const QByteArray& from) -> Tprivatemessagefrom* {
        PrivateMessages& messages = at.window->session().messages();
        if (!QTest::qWaitFor([&] { return messages.hasUnreadFrom(from); }))
            return nullptr;
        at.window->accounts().showaprivatemessage(messages.waitingIndexOf(from));
        return visibleWindow<Tprivatemessagefrom>(
            [&from](const Tprivatemessagefrom& window) { return window.sender() == from; });
    };
    zoe.window->accounts().createtomessage("bob");
    write("bob", QStringLiteral("hello bob | bring dice"));
    Tprivatemessagefrom* atBob = read(bob, "zoe");
    QVERIFY(atBob);
    QVERIFY(control<QTextBrowser>(*atBob, "memo_message")->toPlainText().endsWith(" hello bob | bring dice"));
    // The sender went to the top of bob's list when the message came.
    QCOMPARE(bob.state().lbnames().entryAt(0), QByteArray("zoe:1:Lobby Chat:"));
    QCOMPARE(bob.state().lbnames().entryAt(1), QByteArray("bob:1:Lobby Chat:"));

    clickButton(*atBob, "button_reply");
    write("zoe", QStringLiteral("on my way"));
    Tprivatemessagefrom* atZoe = read(zoe, "bob");
    QVERIFY(atZoe);
    QVERIFY(control<QTextBrowser>(*atZoe, "memo_message")->toPlainText().endsWith(" on my way"));
    QVERIFY(zoe.prompter.messages.isEmpty() && bob.prompter.messages.isEmpty());
}

void TestLobbydWindows::longMessages()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Client zoe(server);
    QVERIFY(zoe.createAccount(QStringLiteral("zoe"), QStringLiteral("secret1"), QStringLiteral("Leeds")));
    WireClient bob;
    QVERIFY(bob.logIn(server.port(), "bob", "secret1", true));
    QTRY_VERIFY(zoe.state().lbnames().contains("bob"));

    // Far past the 2 KB of a chat line, within the letter's 8 KB: it arrives whole, with a line
    // break where the box wrapped it.
    const QString letter = QStringLiteral("roll the dice ").repeated(500);
    zoe.window->accounts().createtomessage("bob");
    auto* sending = visibleWindow<Tprivatemessageto>();
    QVERIFY(sending);
    auto* input = control<QPlainTextEdit>(*sending, "memo_message");
    input->insertPlainText(letter);
    clickButton(*sending, "button_send");
    QTRY_VERIFY(!visibleWindow<Tprivatemessageto>());
    const QByteArray received = bob.waitForLine("SEND|zoe|PMES|");
    QVERIFY(received.size() > 7000);
    QCOMPARE(QString::fromLatin1(received).section(QLatin1Char('+'), 1).remove(QStringLiteral("/r/")), letter);
    QVERIFY(zoe.prompter.messages.isEmpty());

    // Past what the server passes on: the window keeps it and says so; nothing goes, nothing is
    // logged as written.
    const std::size_t logged = zoe.window->session().messages().log().size();
    zoe.window->accounts().createtomessage("bob");
    sending = visibleWindow<Tprivatemessageto>();
    QVERIFY(sending);
    input = control<QPlainTextEdit>(*sending, "memo_message");
    input->insertPlainText(letter + letter);
    clickButton(*sending, "button_send");
    QCOMPARE(visibleWindow<Tprivatemessageto>(), sending);
    QCOMPARE(input->toPlainText(), letter + letter);
    QVERIFY(control<QLabel>(*sending, "label_notsent")->text().contains(QStringLiteral("too long to send")));
    QCOMPARE(zoe.window->session().messages().log().size(), logged);
    QVERIFY(bob.sync());
    QVERIFY(!bob.has("SEND|zoe|PMES|"));
}

void TestLobbydWindows::takenNameKeepsTheNewAccount()
{
    LobbydProcess server;
    QVERIFY(server.start());
    WireClient first;
    QVERIFY(first.logIn(server.port(), "amy", "secret9", true));

    Client second(server);
    QStringList reopened;
    int profiles = 0;
    second.window->accounts().dlgNewUser.setRunner([&](TfrmUserInfo& profile) {
        profile.show();
        if (++profiles == 1) {
            typeInto(profile, "edtUserId", QStringLiteral("amy"));
            typeInto(profile, "edtPassword1", QStringLiteral("secret1"));
            typeInto(profile, "edtPassword2", QStringLiteral("secret1"));
            typeInto(profile, "edtCity", QStringLiteral("Leeds"));
        } else {
            // Everything typed is back, the password included; only the name needs mending.
            for (const char* box : {"edtUserId", "edtPassword1", "edtPassword2", "edtCity"})
                reopened.append(control<QLineEdit>(profile, box)->text());
            typeInto(profile, "edtUserId", QStringLiteral("amy2"));
        }
        clickButton(profile, "FlatButton1");
        return profile.result();
    });
    LoginStep create{QString(), QString()};
    create.use = [](TfrmConnectionInfo& box) { clickButton(box, "button_close"); };
    LoginStep again{QString(), QString()};
    again.use = [](TfrmConnectionInfo& box) { QVERIFY(box.newAccount); };
    second.script = {create, again};
    second.window->session().login().showloginbox();
    QVERIFY(QTest::qWaitFor([&] { return second.window->session().connection().CurrentUser() != nullptr; }));
    QCOMPARE(second.prompter.messages, QStringList{"That user name is taken."});
    QCOMPARE(reopened, (QStringList{"amy", "secret1", "secret1", "Leeds"}));
    QCOMPARE(second.shown.back().userId, QStringLiteral("amy2"));
    QCOMPARE(second.own().UserName, QByteArray("amy2"));
    QCOMPARE(second.own().City, QByteArray("Leeds"));
    WireClient again2;
    QVERIFY(again2.logIn(server.port(), "amy2", "secret1"));
}

void TestLobbydWindows::lostConnectionLogsInWithTheNewPassword()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Client alice(server);
    QVERIFY(alice.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("Leeds")));
    QVERIFY(alice.editOwnProfile([](TfrmUserInfo& profile) {
        typeInto(profile, "edtPassword1", QStringLiteral("secret2"));
        typeInto(profile, "edtPassword2", QStringLiteral("secret2"));
    }));

    // The server goes away and comes back: the client says so on the status line, not in a box,
    // and logs in by itself with the password the profile changed.
    QSignalSpy loggedIn(&alice.window->session(), &LobbySession::loggedIn);
    QCOMPARE(server.stop(), 0);
    QTRY_COMPARE(alice.status(),
                 QStringLiteral("Connection to Server has been lost. Logging in again in 2 seconds..."));
    QVERIFY(server.start());
    QVERIFY(loggedIn.wait(15'000));
    QVERIFY(alice.prompter.messages.isEmpty());
    QTRY_VERIFY(alice.state().lbnames().contains("alice"));

    // Without the automatic login, a server that dies says so in a box.
    alice.window->session().optionsController().switchClick(OptionSwitch::Reconnect);
    server.kill();
    QTRY_COMPARE(alice.prompter.messages, QStringList{"Connection to Server has been lost."});
    QCOMPARE(alice.status(), QStringLiteral("You are Disconnected."));
}

void TestLobbydWindows::chatNewsAndShouts()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Client amy(server);
    QVERIFY(amy.createAccount(QStringLiteral("amy"), QStringLiteral("secret1"), QStringLiteral("Leeds")));
    WireClient bob;
    QVERIFY(bob.logIn(server.port(), "bob", "secret1", true));
    bob.send("JOINSUBJECT|Plonk");
    amy.window->session().connection().JoinSubject("Plonk");
    QTRY_COMPARE(amy.text("label_gamename"), QStringLiteral("Plonk"));
    QTRY_VERIFY(amy.state().listbox_gameroom().contains("bob"));

    // Typed into the room input as a player types: the first key empties "<Enter Chat Here>".
    auto* room = amy.find<ui::ChatInput>("mychat_gameroom");
    QCOMPARE(room->text(), QStringLiteral("<Enter Chat Here>"));
    QTest::keyClicks(room, QStringLiteral("hi bob <b>|"));
    QTest::keyClick(room, Qt::Key_Return);
    QCOMPARE(room->text(), QString());
    QCOMPARE(bob.waitForLine("SEND|amy|CHAT|"), QByteArray("SEND|amy|CHAT|hi bob <b>||clBlack"));
    QTRY_VERIFY(amy.paneText("mainchat_gameroom").endsWith(QStringLiteral("\namy: hi bob <b>|")));

    bob.send("SEND|CHAT|hello amy|clRed");
    QTRY_VERIFY(amy.paneText("mainchat_gameroom").endsWith(QStringLiteral("\nbob: hello amy")));
    const ChatLines* roomLines = amy.find<ui::ChatView>("mainchat_gameroom")->lines();
    QCOMPARE(roomLines->line(roomLines->count() - 1).colour, QColor(0xFF, 0x00, 0x00));

    // Lobby chat comes back to its sender too.
    auto* lobby = amy.find<ui::ChatInput>("mychat");
    QTest::keyClicks(lobby, QStringLiteral("hello all"));
    QTest::keyClick(lobby, Qt::Key_Return);
    QCOMPARE(bob.waitForLine("SEND|amy|GHAT|"), QByteArray("SEND|amy|GHAT|hello all|clBlack"));
    QTRY_VERIFY(amy.paneText("listbox_alerts").endsWith(QStringLiteral("\namy: hello all")));
    bob.send("SEND|GHAT|/me waves|clBlue");
    QTRY_VERIFY(amy.paneText("listbox_alerts").endsWith(QStringLiteral("\nbob waves")));

    QCOMPARE(server.command({QStringLiteral("news"), QStringLiteral("Cup on Friday/r/8pm sharp")}).trimmed(),
             QByteArray("ok"));
    QTRY_COMPARE(amy.paneText("memo_news"), QStringLiteral("Cup on Friday\n8pm sharp"));
    // Shown in front of the room amy is in.
    auto* news = amy.find<QWidget>("panel_news");
    auto* roomPanel = amy.find<QWidget>("panel_gameroom");
    QVERIFY(!news->isHidden() && !roomPanel->isHidden());
    QCOMPARE(news->parentWidget(), roomPanel->parentWidget());
    const QObjectList layers = roomPanel->parentWidget()->children();
    QVERIFY(layers.indexOf(news) > layers.indexOf(roomPanel));
    QCOMPARE(server.command({QStringLiteral("shout"), QStringLiteral("Back in 5, rebootsoon")}).trimmed(),
             QByteArray("ok"));
    QTRY_COMPARE(amy.prompter.messages,
                 QStringList{QStringLiteral("The Server will be going DOWN for Maintaince in a few minutes.")});
}

QTEST_MAIN(TestLobbydWindows)
#include "tst_lobbyd_windows.moc"
