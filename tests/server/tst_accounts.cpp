#include <QTest>

#include "wire/AccountRules.h"

using namespace marlix;

namespace {

constexpr char Secret[] = "secret1";

TVexaUser newRecord(const QByteArray& name, const QByteArray& password = Secret)
{
    TVexaUser record;
    record.UserName = name;
    record.Password = password;
    record.FirstName = "Ada";
    record.City = "Lisbon";
    record.Gender = "Female";
    return record;
}

} // namespace

class TestAccounts : public QObject
{
    Q_OBJECT

private slots:
    void accountRules_data();
    void accountRules();
    void recordRules_data();
    void recordRules();
};

void TestAccounts::accountRules_data()
{
    QTest::addColumn<QByteArray>("userId");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("problem");
    QTest::newRow("fine") << QByteArray("alice") << QByteArray(Secret) << QByteArray();
    QTest::newRow("empty id") << QByteArray() << QByteArray(Secret) << QByteArray("Please provide a User ID.");
    QTest::newRow("punctuation") << QByteArray("al.ice") << QByteArray(Secret)
                                 << QByteArray("Special Characters are not allowed in Usernames.");
    QTest::newRow("letter beyond ASCII") << QByteArray("al\xe9ne") << QByteArray(Secret)
                                         << QByteArray("Special Characters are not allowed in Usernames.");
    QTest::newRow("separator") << QByteArray("al|ce") << QByteArray(Secret)
                               << QByteArray("Special Characters are not allowed in Usernames.");
    QTest::newRow("underscore and tilde") << QByteArray("a_b~c") << QByteArray(Secret) << QByteArray();
    QTest::newRow("2 characters") << QByteArray("ab") << QByteArray("abc")
                                  << QByteArray("Username must be at least three letters.");
    QTest::newRow("3 characters") << QByteArray("abc") << QByteArray(Secret) << QByteArray();
    QTest::newRow("space") << QByteArray("al ice") << QByteArray(Secret)
                           << QByteArray("No Spaces allowed in Usernames.");
    QTest::newRow("15 characters") << QByteArray("abcdefghijklmno") << QByteArray(Secret) << QByteArray();
    QTest::newRow("16 characters") << QByteArray("abcdefghijklmnop") << QByteArray(Secret)
                                   << QByteArray("Username must be at most 15 letters.");
    QTest::newRow("4-character password")
        << QByteArray("alice") << QByteArray("abcd") << QByteArray("Password is too short");
    QTest::newRow("5-character password") << QByteArray("alice") << QByteArray("abcde") << QByteArray();
    QTest::newRow("9-character password") << QByteArray("alice") << QByteArray("abcdefghi") << QByteArray();
    QTest::newRow("10-character password")
        << QByteArray("alice") << QByteArray("abcdefghij") << QByteArray("Password is too long");
    QTest::newRow("password is the id") << QByteArray("alice") << QByteArray("alice")
                                        << QByteArray("Your password cannot be the same as your username");
    QTest::newRow("long password is the id") << QByteArray("abcdefghijk") << QByteArray("abcdefghijk")
                                             << QByteArray("Your password cannot be the same as your username");
    QTest::newRow("password is the id in other case") << QByteArray("alice") << QByteArray("ALICE") << QByteArray();
    QTest::newRow("offensive word inside")
        << QByteArray("xFuCkx") << QByteArray(Secret) << QByteArray("That is not a valid username");
    QTest::newRow("whole-word entry inside a word") << QByteArray("classic") << QByteArray(Secret) << QByteArray();
    QTest::newRow("PassWord") << QByteArray("alice") << QByteArray("PassWord")
                              << QByteArray("That is not a valid password");
    QTest::newRow("offensive id before common password")
        << QByteArray("bullshit") << QByteArray("password") << QByteArray("That is not a valid username");
}

void TestAccounts::accountRules()
{
    QFETCH(QByteArray, userId);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, problem);
    QCOMPARE(newAccountProblem(userId, password), problem);
}

void TestAccounts::recordRules_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("problem");
    const QByteArray forbidden = " cannot hold control characters, \"|\" or \"^\".";
    QTest::newRow("first name of 24") << QByteArray("FirstName") << QByteArray(24, 'x') << QByteArray();
    QTest::newRow("first name of 25") << QByteArray("FirstName") << QByteArray(25, 'x')
                                      << QByteArray("First name must be at most 24 characters.");
    QTest::newRow("country of 25") << QByteArray("Country") << QByteArray(25, 'x')
                                   << QByteArray("Country must be at most 24 characters.");
    QTest::newRow("email of 48") << QByteArray("Email") << QByteArray(48, 'x') << QByteArray();
    QTest::newRow("home page of 49") << QByteArray("HomePage") << QByteArray(49, 'x')
                                     << QByteArray("Home page must be at most 48 characters.");
    QTest::newRow("ICQ of 21") << QByteArray("Icq") << QByteArray(21, '1')
                               << QByteArray("ICQ must be at most 20 characters.");
    // 100 spaces are 300 characters on the wire but 200 as shown.
    QTest::newRow("comments of 200 shown")
        << QByteArray("Comments") << TVexaUser::CommentsToWire(QByteArray(200, ' ')) << QByteArray();
    QTest::newRow("comments of 201 shown") << QByteArray("Comments") << TVexaUser::CommentsToWire(QByteArray(201, ' '))
                                           << QByteArray("Comments must be at most 200 characters.");
    QTest::newRow("gender in other case") << QByteArray("Gender") << QByteArray("uNKNOWN") << QByteArray();
    QTest::newRow("gender of another word")
        << QByteArray("Gender") << QByteArray("Robot") << QByteArray("Gender must be Female, Male or Unknown.");
    QTest::newRow("letters beyond ASCII") << QByteArray("City") << QByteArray("Z\xfcrich") << QByteArray();
    QTest::newRow("control byte") << QByteArray("City") << QByteArray("Lis\x01") << QByteArray("City" + forbidden);
    QTest::newRow("line feed") << QByteArray("Comments") << QByteArray("a\nb") << QByteArray("Comments" + forbidden);
    QTest::newRow("field separator") << QByteArray("Email") << QByteArray("a|b") << QByteArray("Email" + forbidden);
    QTest::newRow("record separator") << QByteArray("Password") << QByteArray("abc^de")
                                      << QByteArray("Password" + forbidden);
}

void TestAccounts::recordRules()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, problem);
    const QHash<QByteArray, QByteArray TVexaUser::*> fields = {
        {"FirstName", &TVexaUser::FirstName}, {"Country", &TVexaUser::Country}, {"Email", &TVexaUser::Email},
        {"HomePage", &TVexaUser::HomePage},   {"Icq", &TVexaUser::Icq},         {"Comments", &TVexaUser::Comments},
        {"Gender", &TVexaUser::Gender},       {"City", &TVexaUser::City},       {"Password", &TVexaUser::Password},
    };
    TVexaUser record = newRecord("alice");
    record.*fields.value(field) = value;
    QCOMPARE(recordProblem(record), problem);
}

QTEST_GUILESS_MAIN(TestAccounts)

#include "tst_accounts.moc"
