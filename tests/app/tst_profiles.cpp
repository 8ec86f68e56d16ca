#include <algorithm>

#include <QLocale>
#include <QTest>

#include "app/UserInfoRules.h"
#include "support/LoopbackSession.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// An input every check accepts; each row of the tables changes what it is about.
UserInfoInput validInput()
{
    UserInfoInput input;
    input.userId = QStringLiteral("alice");
    input.password1 = input.password2 = QStringLiteral("secret1");
    return input;
}

int updateLines(const LoopbackLobbyServer& server)
{
    return int(std::count_if(server.received().cbegin(), server.received().cend(),
                             [](const QByteArray& line) { return line.startsWith("USERUPDATE|"); }));
}

} // namespace

class TestProfiles : public QObject
{
    Q_OBJECT
private slots:
    void confirmChecks_data();
    void confirmChecks();
    void fieldsThatCannotTravel_data();
    void fieldsThatCannotTravel();
    void hats_data();
    void hats();
    void commentsRoundTrip_data();
    void commentsRoundTrip();
    void shownTexts();
    void ownProfileEditSendsOneUpdate();
    void otherProfileOpensReadOnly();
    void onlyTheRequestedProfileOpens();
};

void TestProfiles::confirmChecks_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password1");
    QTest::addColumn<QString>("password2");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("focus");
    const int id = int(UserInfoFocus::UserId);
    const int password = int(UserInfoFocus::Password1);
    const int unchanged = int(UserInfoFocus::Unchanged);
    QTest::newRow("no user id") << ""
                                << "secret1"
                                << "secret1"
                                << "Please provide a User ID." << id;
    QTest::newRow("exclamation mark") << "al!ce"
                                      << "secret1"
                                      << "secret1"
                                      << "Special Characters are not allowed in Usernames." << id;
    QTest::newRow("letter beyond ASCII") << QStringLiteral("\u0141ukasz") << "secret1"
                                         << "secret1"
                                         << "Special Characters are not allowed in Usernames." << id;
    QTest::newRow("two characters") << "al"
                                    << "secret1"
                                    << "secret1"
                                    << "Username must be at least three letters." << id;
    QTest::newRow("space inside") << "al ice"
                                  << "secret1"
                                  << "secret1"
                                  << "No Spaces allowed in Usernames." << id;
    QTest::newRow("id before passwords") << "al"
                                         << "secret1"
                                         << "other12"
                                         << "Username must be at least three letters." << id;
    QTest::newRow("passwords differ") << "alice"
                                      << "secret1"
                                      << "secret2"
                                      << "Please make sure the Password fields match." << password;
    QTest::newRow("passwords empty") << "alice"
                                     << ""
                                     << ""
                                     << "Please make sure the Password fields match." << password;
    QTest::newRow("password of 4") << "alice"
                                   << "abcd"
                                   << "abcd"
                                   << "Password is too short" << unchanged;
    QTest::newRow("password is the id") << "alice"
                                        << "alice"
                                        << "alice"
                                        << "Your password cannot be the same as your username" << unchanged;
    QTest::newRow("password of 10") << "alice"
                                    << "abcdefghij"
                                    << "abcdefghij"
                                    << "Password is too long" << unchanged;
    QTest::newRow("offensive word inside") << "xxFuCkxx"
                                           << "secret1"
                                           << "secret1"
                                           << "That is not a valid username" << unchanged;
    QTest::newRow("offensive id before common password") << "bullshit"
                                                         << "password"
                                                         << "password"
                                                         << "That is not a valid username" << unchanged;
    QTest::newRow("password in any case") << "alice"
                                          << "PassWord"
                                          << "PassWord"
                                          << "That is not a valid password" << unchanged;
    QTest::newRow("three letters, five-letter password") << "bob"
                                                         << "abcde"
                                                         << "abcde"
                                                         << "" << unchanged;
    QTest::newRow("password of 9") << "alice"
                                   << "abcdefghi"
                                   << "abcdefghi"
                                   << "" << unchanged;
    QTest::newRow("password is the id in other case") << "alice"
                                                      << "ALICE"
                                                      << "ALICE"
                                                      << "" << unchanged;
    QTest::newRow("underscore and tilde") << "a_b~c"
                                          << "secret1"
                                          << "secret1"
                                          << "" << unchanged;
}

void TestProfiles::confirmChecks()
{
    QFETCH(QString, userId);
    QFETCH(QString, password1);
    QFETCH(QString, password2);
    QFETCH(QString, refusal);
    QFETCH(int, focus);
    UserInfoInput input = validInput();
    input.userId = userId;
    input.password1 = password1;
    input.password2 = password2;
    const std::optional<ConfirmRefusal> refused = confirmRefusal(input);
    QCOMPARE(refused ? refused->text : QString(), refusal);
    if (refused)
        QCOMPARE(int(refused->focus), focus);
}

void TestProfiles::fieldsThatCannotTravel_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    const QString forbidden = QStringLiteral(" cannot hold control characters, \"|\" or \"^\".");
    QTest::newRow("letter beyond Windows-1252")
        << QByteArray("city") << QStringLiteral("\u0141\u00f3d\u017a")
        << QStringLiteral("City/State can only use the letters and signs of Western European languages. Please "
                          "type it without \"\u0141\".");
    QTest::newRow("sign beyond the basic plane")
        << QByteArray("comments") << QStringLiteral("hi \U0001F600")
        << QStringLiteral("Comments can only use the letters and signs of Western European languages. Please "
                          "type it without \"\U0001F600\".");
    QTest::newRow("Western letters and the euro")
        << QByteArray("city") << QStringLiteral("Z\u00fcrich \u20ac") << QString();
    QTest::newRow("field separator") << QByteArray("city") << "a|b"
                                     << "City" + forbidden;
    QTest::newRow("record separator") << QByteArray("email") << "a^b"
                                      << "Email" + forbidden;
    QTest::newRow("separator in the password") << QByteArray("password") << "se|ret"
                                               << "Password" + forbidden;
    QTest::newRow("separator in the comment") << QByteArray("comments") << "one | two"
                                              << "Comments" + forbidden;
    // Line breaks in the comment are taken as blanks, as a comment is always shown on one line.
    QTest::newRow("line breaks in the comment") << QByteArray("comments") << "one\ntwo\r\nthree" << QString();
}

void TestProfiles::fieldsThatCannotTravel()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    UserInfoInput input = validInput();
    const QHash<QByteArray, QString UserInfoInput::*> fields{
        {"city", &UserInfoInput::city}, {"email", &UserInfoInput::email}, {"comments", &UserInfoInput::comments}};
    if (field == "password")
        input.password1 = input.password2 = typed;
    else
        input.*fields.value(field) = typed;
    const std::optional<ConfirmRefusal> refused = confirmRefusal(input);
    QCOMPARE(refused ? refused->text : QString(), refusal);
}

void TestProfiles::hats_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("accountClass");
    QTest::addColumn<QByteArray>("hat");
    QTest::addColumn<QString>("refusal");
    const QString wizard = QStringLiteral("You must be a Wizard in order to select this hat");
    const QString admin = QStringLiteral("You must be an Admin in order to select this hat");
    QTest::newRow("first item") << 0 << QByteArray("W") << QByteArray("2") << QString();
    QTest::newRow("wizard hat for a wizard") << 1 << QByteArray("S") << QByteArray("3") << QString();
    QTest::newRow("wizard hat for a player") << 1 << QByteArray("W") << QByteArray("17") << wizard;
    QTest::newRow("wizard hat for an admin") << 1 << QByteArray("T") << QByteArray("17") << wizard;
    QTest::newRow("admin hat for class T") << 2 << QByteArray("T") << QByteArray("4") << QString();
    QTest::newRow("admin hat for class H") << 2 << QByteArray("H") << QByteArray("4") << QString();
    QTest::newRow("admin hat for a wizard") << 2 << QByteArray("S") << QByteArray("17") << admin;
    QTest::newRow("away hat") << kAwayHatIndex << QByteArray("W") << QByteArray("198") << QString();
    QTest::newRow("last item") << 208 << QByteArray("W") << QByteArray("210") << QString();
    QTest::newRow("nothing chosen") << -1 << QByteArray("W") << QByteArray("1") << QString();
}

void TestProfiles::hats()
{
    QFETCH(int, index);
    QFETCH(QByteArray, accountClass);
    QFETCH(QByteArray, hat);
    QFETCH(QString, refusal);
    TVexaUser record;
    record.AccountClass = accountClass;
    record.Hat = "17";
    UserInfoInput input = validInput();
    input.hatIndex = index;
    QCOMPARE(storeUserInfo(input, record), refusal);
    QCOMPARE(record.Hat, hat);
    // The list's item for the stored hat is the one chosen, unless the hat was refused or none chosen.
    if (refusal.isEmpty() && index >= 0)
        QCOMPARE(hatIndexOf(record.Hat, 209), index);
}

void TestProfiles::commentsRoundTrip_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("shown");
    QTest::newRow("words") << "likes dice games" << QByteArray("likes/r/dice/r/games") << "likes dice games";
    QTest::newRow("double blank") << "a  b" << QByteArray("a/r//r/b") << "a  b";
    QTest::newRow("line breaks") << "first\nsecond\r\nthird" << QByteArray("first/r/second/r//r/third")
                                 << "first second  third";
    QTest::newRow("empty") << "" << QByteArray() << "";
}

void TestProfiles::commentsRoundTrip()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, wire);
    QFETCH(QString, shown);
    UserInfoInput input = validInput();
    input.comments = typed;
    TVexaUser record;
    QCOMPARE(storeUserInfo(input, record), QString());
    QCOMPARE(record.Comments, wire);
    QCOMPARE(QString::fromLatin1(TVexaUser::CommentsForDisplay(record.Comments)), shown);
    TVexaUser again;
    QVERIFY(again.Parse(record.Write()));
    QCOMPARE(again.Comments, wire);
}

void TestProfiles::shownTexts()
{
    QCOMPARE(shortDateText(36526.75), QLocale::system().toString(QDate(2000, 1, 1), QLocale::ShortFormat));
    QCOMPARE(shortDateText(0), QStringLiteral("N/A"));
    QCOMPARE(shortDateText(1e300), QStringLiteral("N/A"));
    QCOMPARE(hoursPlayedText(125), QStringLiteral("2:05"));
    QCOMPARE(hoursPlayedText(0), QStringLiteral("0:00"));
    QCOMPARE(hoursPlayedText(-30), QStringLiteral("0:00"));
    QCOMPARE(silenceLeftText(5), QStringLiteral("5"));
    QCOMPARE(silenceLeftText(0), QStringLiteral("N/A"));
    QCOMPARE(hatIndexOf("198", 209), kAwayHatIndex);
    QCOMPARE(hatIndexOf("1", 209), -1);
    QCOMPARE(hatIndexOf("211", 209), -1);
    QCOMPARE(hatIndexOf("cap", 209), -1);
}

void TestProfiles::ownProfileEditSendsOneUpdate()
{
    LoopbackSession s;
    TVexaUser own;
    own.City = "Leeds";
    QVERIFY(s.logIn("me", own));
    // The server never sends the password; the own record has the one the user logged in with.
    QCOMPARE(s.session.connection().CurrentUser()->Password, QByteArray("pw"));

    s.profileEdit = [](TVexaUser& record) {
        record.Comments = TVexaUser::CommentsToWire("likes dice games");
        return true;
    };
    s.session.profiles().ViewProfileClick("me");
    QCOMPARE(s.server.waitForLine("USERINFO|"), QByteArray("USERINFO|me|"));
    own.UserName = "me";
    s.server.send("USERINFO|" + own.Write());
    QTRY_COMPARE(s.profiles.size(), 1);
    QVERIFY(s.profiles.front().second);
    QCOMPARE(s.profiles.front().first.Password, QByteArray("pw"));

    TVexaUser sent = own;
    sent.Password = "pw";
    sent.Comments = "likes/r/dice/r/games";
    QCOMPARE(s.server.waitForLine("USERUPDATE|"), "USERUPDATE|me|" + sent.Write() + '|');
    // The server's answer to the update is a profile nobody asked to see.
    TVexaUser stored = sent;
    stored.Password.clear();
    stored.LoginCount = 7;
    s.server.send("USERINFO|" + stored.Write());
    QTRY_COMPARE(s.session.connection().CurrentUser()->LoginCount, 7);
    QCOMPARE(s.session.connection().CurrentUser()->Password, QByteArray("pw"));
    QCOMPARE(s.profiles.size(), 1);
    s.session.connection().SendLine("PING");
    QVERIFY(!s.server.waitForLine("PING").isEmpty());
    QCOMPARE(updateLines(s.server), 1);
}

void TestProfiles::otherProfileOpensReadOnly()
{
    LoopbackSession s;
    QVERIFY(s.logIn("me"));
    s.profileEdit = [](TVexaUser&) { return true; };
    s.session.profiles().ViewProfileClick("amy");
    QCOMPARE(s.server.waitForLine("USERINFO|"), QByteArray("USERINFO|amy|"));
    TVexaUser amy;
    amy.UserName = "amy";
    amy.Hat = "198";
    s.server.send("USERINFO|" + amy.Write());
    QTRY_COMPARE(s.profiles.size(), 1);
    QCOMPARE(s.profiles.front().first.Hat, QByteArray("198"));
    QVERIFY(!s.profiles.front().second);
    QVERIFY(s.session.profiles().requestedProfile().isEmpty());
    s.session.connection().SendLine("PING");
    QVERIFY(!s.server.waitForLine("PING").isEmpty());
    QCOMPARE(updateLines(s.server), 0);
}

void TestProfiles::onlyTheRequestedProfileOpens()
{
    LoopbackSession s;
    QVERIFY(s.logIn("me"));
    TVexaUser amy;
    amy.UserName = "amy";
    TVexaUser me;
    me.UserName = "me";
    // A profile nobody asked for opens nothing, nor does one of another player than the one asked
    // for: a request the server refused leaves no window waiting for the next profile that comes.
    s.server.send("USERINFO|" + amy.Write());
    s.session.profiles().ViewProfileClick("nobody");
    QCOMPARE(s.server.waitForLine("USERINFO|"), QByteArray("USERINFO|nobody|"));
    s.server.send({"ERROR|There is no player called nobody.", "USERINFO|" + me.Write()});
    QTRY_COMPARE(s.prompter.messages, QStringList{"There is no player called nobody."});
    s.session.profiles().ViewProfileClick("amy");
    s.server.send("USERINFO|" + amy.Write());
    QTRY_COMPARE(s.profiles.size(), 1);
    QCOMPARE(s.profiles.front().first.UserName, QByteArray("amy"));
}

QTEST_MAIN(TestProfiles)
#include "tst_profiles.moc"
