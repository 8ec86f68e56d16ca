#include <algorithm>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include <signal.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "accounts/AccountDatabase.h"
#include "accounts/OperatorCommands.h"
#include "accounts/PostgresMigrations.h"
#include "accounts/ThreadedAccountService.h"
#include "support/PostgresScratch.h"
#include "wire/AccountRules.h"

using namespace marlix;
using namespace marlix::server;
using marlix::test::PostgresScratch;

namespace {

constexpr char Secret[] = "secret1";
constexpr char LoginRefused[] = "Invalid user name or password.";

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

// Waits on the test's event loop for the one answer the call asks for, and checks what every answer
// must be: delivered on the routing thread, without a password.
AccountAnswer answerTo(const std::function<void(AccountService::Done)>& call)
{
    std::optional<AccountAnswer> answer;
    QEventLoop loop;
    call([&](AccountAnswer received) {
        answer = received;
        loop.quit();
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
        QVERIFY(received.user.Password.isEmpty());
    });
    loop.exec();
    return *answer;
}

constexpr double MillisecondsPerDay = 86'400'000;

// Now as a day number, to the millisecond below.
TDateTime dayNumberNow()
{
    return QDateTime::currentMSecsSinceEpoch() / MillisecondsPerDay + QDate(1899, 12, 30).daysTo(QDate(1970, 1, 1));
}

Poster testThreadPoster()
{
    return [](std::function<void()> call) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
    };
}

// The service on a database, answering on the test's thread; two workers, so jobs overlap.
class Accounts
{
public:
    explicit Accounts(const AccountDatabase& database, HashCost cost = HashCost::LoadTest)
        : service(database, cost, 2, testThreadPoster())
    {}

    // A login as the lobby makes it: the password checked, then the login counted.
    AccountAnswer login(const QByteArray& name, const QByteArray& password = Secret)
    {
        const AccountAnswer checked =
            answerTo([&](AccountService::Done done) { service.checkPassword(name, password, std::move(done)); });
        if (checked.outcome != AccountOutcome::Ok)
            return checked;
        return answerTo([&](AccountService::Done done) { service.countLogin(name, std::move(done)); });
    }
    AccountAnswer create(const TVexaUser& record)
    {
        return answerTo([&](AccountService::Done done) { service.create(record, std::move(done)); });
    }
    AccountAnswer find(const QByteArray& name)
    {
        return answerTo([&](AccountService::Done done) { service.find(name, std::move(done)); });
    }
    AccountAnswer update(const TVexaUser& record)
    {
        return answerTo([&](AccountService::Done done) { service.update(record, std::move(done)); });
    }
    AccountAnswer setAccountClass(const QByteArray& name, const QByteArray& accountClass)
    {
        return answerTo(
            [&](AccountService::Done done) { service.setAccountClass(name, accountClass, std::move(done)); });
    }

    ThreadedAccountService service;
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

StoredAccount storedAccount(const QByteArray& name)
{
    StoredAccount account;
    account.user.UserName = name;
    account.passwordHash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2g";
    return account;
}

int niceOf(const QString& statPath)
{
    // Nice is the 19th field of the line, the 17th after the command's closing parenthesis.
    const QByteArray stat = fileBytes(statPath);
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(16).toInt();
}

int mainThreadNice()
{
    return niceOf(QStringLiteral("/proc/self/stat"));
}

// Threads of this process whose nice value is above the main thread's.
int nicerThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        count += niceOf(tasks.filePath(task + QStringLiteral("/stat"))) > mainThreadNice() ? 1 : 0;
    return count;
}

} // namespace

class TestAccounts : public QObject
{
    Q_OBJECT

private slots:
    // Every test runs on each engine, each time on a new empty database.
    void initTestCase_data();
    void init();

    void accountRules_data();
    void accountRules();
    void recordRules_data();
    void recordRules();
    void hats_data();
    void hats();

    void createThenLogin();
    void loginRefusalsLookAlike_data();
    void loginRefusalsLookAlike();
    void takenName_data();
    void takenName();
    void createsTogetherOneNameOnce();
    void refusals_data();
    void refusals();
    void updateKeepsServerFields();
    void passwordChange();
    void passwordStoredOnlyAsHash();
    void cheapHashUpgradedOnLogin();
    void bookkeeping();
    void operatorCommands();
    void restartKeepsAccounts();
    void serviceThreadsRunNicer();
    void shutdownAnswersEveryJob();
    void acknowledgedWritesSurviveKill();
    void profileKeepsItsBytes();
    void failedWriteRollsBackAlone();
    void createRacingAnotherServer();
    void migrationsAppliedOnce();
    void connectionLostBetweenTransactions();
    void accountsFileOwnerOnly_data();
    void accountsFileOwnerOnly();
    void storageErrorNamesTheFile_data();
    void storageErrorNamesTheFile();
    void databaseUrls_data();
    void databaseUrls();

private:
    const AccountDatabase& database() const { return *m_database; }

    std::unique_ptr<PostgresScratch> m_postgres;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_postgresDatabase;
    QString m_url;
    std::optional<AccountDatabase> m_database;
};

void TestAccounts::initTestCase_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("SQLite") << false;
    QTest::newRow("PostgreSQL") << true;
}

void TestAccounts::init()
{
    QFETCH_GLOBAL(bool, postgres);
    m_folder = std::make_unique<QTemporaryDir>();
    m_database.reset();
    if (postgres) {
        if (PostgresScratch::programFolder().isEmpty())
            QSKIP("PostgreSQL is not installed here; scripts/deps.sh installs it");
        if (!m_postgres) {
            m_postgres = std::make_unique<PostgresScratch>();
            QVERIFY(m_postgres->start());
        }
        m_postgresDatabase = m_postgres->createDatabase();
        QVERIFY(!m_postgresDatabase.isEmpty());
        m_url = m_postgres->url(m_postgresDatabase);
    } else {
        m_url = QStringLiteral("sqlite:") + m_folder->filePath(QStringLiteral("accounts.sqlite"));
    }
    m_database = AccountDatabase::fromUrl(m_url.toStdString());
}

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
    QTest::newRow("harmless name") << QByteArray("classic") << QByteArray(Secret) << QByteArray();
    QTest::newRow("last entry of the list")
        << QByteArray("Whores_r_us") << QByteArray(Secret) << QByteArray("That is not a valid username");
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

void TestAccounts::hats_data()
{
    QTest::addColumn<QByteArray>("accountClass");
    QTest::addColumn<QByteArray>("hat");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("2") << QByteArray("W") << QByteArray("2") << true;
    QTest::newRow("198") << QByteArray("W") << QByteArray("198") << true;
    QTest::newRow("the default") << QByteArray("W") << QByteArray("1") << true;
    QTest::newRow("199") << QByteArray("W") << QByteArray("199") << false;
    QTest::newRow("0") << QByteArray("W") << QByteArray("0") << false;
    QTest::newRow("leading zero") << QByteArray("W") << QByteArray("07") << false;
    QTest::newRow("sign") << QByteArray("W") << QByteArray("+7") << false;
    QTest::newRow("not a number") << QByteArray("W") << QByteArray("x") << false;
    QTest::newRow("empty") << QByteArray("W") << QByteArray() << false;
    QTest::newRow("3 for a player") << QByteArray("W") << QByteArray("3") << false;
    QTest::newRow("3 for S") << QByteArray("S") << QByteArray("3") << true;
    QTest::newRow("3 for T") << QByteArray("T") << QByteArray("3") << false;
    QTest::newRow("4 for a player") << QByteArray("W") << QByteArray("4") << false;
    QTest::newRow("4 for S") << QByteArray("S") << QByteArray("4") << false;
    QTest::newRow("4 for T") << QByteArray("T") << QByteArray("4") << true;
    QTest::newRow("4 for H") << QByteArray("H") << QByteArray("4") << true;
}

void TestAccounts::hats()
{
    QFETCH(QByteArray, accountClass);
    QFETCH(QByteArray, hat);
    QFETCH(bool, allowed);
    Accounts accounts(database());
    TVexaUser record = newRecord("alice");
    record.Hat = hat;
    // A new account gets its hat by the same rule, as a player.
    if (accountClass == "W")
        QCOMPARE(accounts.create(record).user.Hat, allowed ? hat : QByteArray("1"));
    else
        QCOMPARE(accounts.create(record).outcome, AccountOutcome::Ok);
    QCOMPARE(accounts.setAccountClass("alice", accountClass).outcome, AccountOutcome::Ok);
    record.Password.clear();
    record.Hat = "5";
    QCOMPARE(accounts.update(record).user.Hat, QByteArray("5"));

    // An unfit hat keeps the one worn and does not refuse the rest of the edit.
    record.Hat = hat;
    record.City = "Porto";
    const AccountAnswer answer = accounts.update(record);
    QCOMPARE(answer.outcome, AccountOutcome::Ok);
    QCOMPARE(answer.user.Hat, allowed ? hat : QByteArray("5"));
    QCOMPARE(answer.user.City, QByteArray("Porto"));
}

void TestAccounts::createThenLogin()
{
    Accounts accounts(database());
    const TDateTime before = dayNumberNow();
    const AccountAnswer created = accounts.create(newRecord("alice"));
    QCOMPARE(created.outcome, AccountOutcome::Ok);
    const TVexaUser& user = created.user;
    QCOMPARE(user.UserName, QByteArray("alice"));
    QCOMPARE(user.City, QByteArray("Lisbon"));
    QCOMPARE(user.Gender, QByteArray("Female"));
    QCOMPARE(user.AccountClass, QByteArray("W"));
    QCOMPARE(user.Hat, QByteArray("1"));
    QCOMPARE(user.LoginCount, 1);
    QVERIFY(user.MemberSince >= before && user.MemberSince <= dayNumberNow() + 1 / MillisecondsPerDay);
    QCOMPARE(user.FirstLogin, user.MemberSince);
    QCOMPARE(user.ServerDate, user.MemberSince);

    const AccountAnswer loggedIn = accounts.login("alice");
    QCOMPARE(loggedIn.outcome, AccountOutcome::Ok);
    QCOMPARE(loggedIn.user.LoginCount, 2);
    QCOMPARE(loggedIn.user.FirstLogin, user.FirstLogin);
    QCOMPARE(loggedIn.user.MemberSince, user.MemberSince);
    QVERIFY(loggedIn.user.ServerDate >= user.ServerDate);
    QCOMPARE(accounts.find("alice").user.Write(), loggedIn.user.Write());
    QCOMPARE(accounts.find("bob").outcome, AccountOutcome::Refused);
}

void TestAccounts::loginRefusalsLookAlike_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("wrong password") << QByteArray("alice") << QByteArray("secret2");
    QTest::newRow("unknown name") << QByteArray("bob") << QByteArray(Secret);
    QTest::newRow("name in other case") << QByteArray("Alice") << QByteArray(Secret);
    QTest::newRow("empty password") << QByteArray("alice") << QByteArray();
    QTest::newRow("separator in name") << QByteArray("ali|ce") << QByteArray(Secret);
    QTest::newRow("zero byte in name") << QByteArray("alice\0x", 7) << QByteArray(Secret);
    QTest::newRow("name beyond UTF-8") << QByteArray("alic\xff") << QByteArray(Secret);
}

void TestAccounts::loginRefusalsLookAlike()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, password);
    Accounts accounts(database());
    QCOMPARE(accounts.create(newRecord("alice")).outcome, AccountOutcome::Ok);
    const AccountAnswer answer = accounts.login(name, password);
    QCOMPARE(answer.outcome, AccountOutcome::Refused);
    QCOMPARE(answer.message, QByteArray(LoginRefused));
    QCOMPARE(answer.user.Write(), TVexaUser().Write());
    QCOMPARE(accounts.find("alice").user.LoginCount, 1);
}

void TestAccounts::takenName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("same") << QByteArray("alice");
    QTest::newRow("upper case") << QByteArray("ALICE");
    QTest::newRow("mixed case") << QByteArray("aLiCe");
}

void TestAccounts::takenName()
{
    QFETCH(QByteArray, name);
    Accounts accounts(database());
    QCOMPARE(accounts.create(newRecord("alice")).outcome, AccountOutcome::Ok);
    const AccountAnswer answer = accounts.create(newRecord(name, "other1"));
    QCOMPARE(answer.outcome, AccountOutcome::Refused);
    QCOMPARE(answer.message, QByteArray("That user name is taken."));
    QCOMPARE(accounts.login("alice").outcome, AccountOutcome::Ok);
}

void TestAccounts::createsTogetherOneNameOnce()
{
    // Creates in flight together share transactions; two spellings of one name are among them.
    Accounts accounts(database());
    QByteArrayList names;
    for (int i = 0; i < 40; ++i)
        names.append("player" + QByteArray::number(i));
    names.insert(20, "twin");
    names.insert(20, "TWIN");
    QList<AccountAnswer> answers;
    QEventLoop loop;
    for (const QByteArray& name : names) {
        accounts.service.create(newRecord(name), [&](AccountAnswer answer) {
            answers.append(answer);
            if (answers.size() == names.size())
                loop.quit();
        });
    }
    loop.exec();
    const auto taken = std::count_if(answers.begin(), answers.end(),
                                     [](const AccountAnswer& a) { return a.message == "That user name is taken."; });
    QCOMPARE(taken, 1);
    const bool upperWon = accounts.find("TWIN").outcome == AccountOutcome::Ok;
    QCOMPARE(accounts.find("twin").outcome, upperWon ? AccountOutcome::Refused : AccountOutcome::Ok);
    for (const QByteArray& name : names) {
        if (!name.startsWith("player"))
            continue;
        QCOMPARE(accounts.login(name).user.LoginCount, 2);
    }
}

void TestAccounts::refusals_data()
{
    QTest::addColumn<bool>("creating");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("new account, name rule")
        << true << QByteArray("UserName") << QByteArray("a b c") << QByteArray("No Spaces allowed in Usernames.");
    QTest::newRow("new account, control byte") << true << QByteArray("City") << QByteArray("Lis\x1b[2Jbon")
                                               << QByteArray("City cannot hold control characters, \"|\" or \"^\".");
    QTest::newRow("new account, gender") << true << QByteArray("Gender") << QByteArray("Robot")
                                         << QByteArray("Gender must be Female, Male or Unknown.");
    QTest::newRow("edit, separator") << false << QByteArray("City") << QByteArray("Lis|bon")
                                     << QByteArray("City cannot hold control characters, \"|\" or \"^\".");
    QTest::newRow("edit, long first name") << false << QByteArray("FirstName") << QByteArray(25, 'a')
                                           << QByteArray("First name must be at most 24 characters.");
    QTest::newRow("edit, short password")
        << false << QByteArray("Password") << QByteArray("abc") << QByteArray("Password is too short");
    QTest::newRow("edit, password is the id") << false << QByteArray("Password") << QByteArray("alice")
                                              << QByteArray("Your password cannot be the same as your username");
    QTest::newRow("edit, common password")
        << false << QByteArray("Password") << QByteArray("PASSWORD") << QByteArray("That is not a valid password");
}

void TestAccounts::refusals()
{
    QFETCH(bool, creating);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, message);
    Accounts accounts(database());
    const QHash<QByteArray, QByteArray TVexaUser::*> fields = {{"UserName", &TVexaUser::UserName},
                                                               {"City", &TVexaUser::City},
                                                               {"Gender", &TVexaUser::Gender},
                                                               {"FirstName", &TVexaUser::FirstName},
                                                               {"Password", &TVexaUser::Password}};
    TVexaUser record = newRecord("alice");
    if (!creating) {
        QCOMPARE(accounts.create(record).outcome, AccountOutcome::Ok);
        record.Password.clear();
    }
    const QByteArray before = accounts.find("alice").user.Write();
    record.*fields.value(field) = value;
    const AccountAnswer answer = creating ? accounts.create(record) : accounts.update(record);
    QCOMPARE(answer.outcome, AccountOutcome::Refused);
    QCOMPARE(answer.message, message);
    // Nothing of a refused job is kept.
    QCOMPARE(accounts.find("alice").user.Write(), before);
    QCOMPARE(accounts.find(record.UserName).outcome, creating ? AccountOutcome::Refused : AccountOutcome::Ok);
    QCOMPARE(accounts.login("alice").outcome, creating ? AccountOutcome::Refused : AccountOutcome::Ok);
}

void TestAccounts::updateKeepsServerFields()
{
    Accounts accounts(database());
    QCOMPARE(accounts.create(newRecord("alice")).outcome, AccountOutcome::Ok);
    const TVexaUser stored = accounts.login("alice").user;

    TVexaUser forged = stored;
    forged.LoginCount = 999;
    forged.FirstLogin = 1;
    forged.MemberSince = 1;
    forged.MinutesPlayed = 5000;
    forged.SilenceLeft = -1;
    forged.AccountClass = "S";
    forged.ServerDate = 2;
    forged.OtherDate = 3;
    forged.OtherNumber = 4;
    forged.Extra = "extra";
    forged.Hat = "3";
    forged.City = "Porto";
    forged.Comments = TVexaUser::CommentsToWire("likes chess");
    const AccountAnswer answer = accounts.update(forged);
    QCOMPARE(answer.outcome, AccountOutcome::Ok);

    TVexaUser expected = stored;
    expected.City = "Porto";
    expected.Comments = forged.Comments;
    QCOMPARE(answer.user.Write(), expected.Write());
    QCOMPARE(accounts.find("alice").user.Write(), expected.Write());
}

void TestAccounts::passwordChange()
{
    Accounts accounts(database());
    TVexaUser record = newRecord("alice");
    QCOMPARE(accounts.create(record).outcome, AccountOutcome::Ok);

    record.Password.clear();
    record.City = "Porto";
    QCOMPARE(accounts.update(record).outcome, AccountOutcome::Ok);
    QCOMPARE(accounts.login("alice").outcome, AccountOutcome::Ok);

    record.Password = "newpass";
    QCOMPARE(accounts.update(record).outcome, AccountOutcome::Ok);
    QCOMPARE(accounts.login("alice").message, QByteArray(LoginRefused));
    QCOMPARE(accounts.login("alice", "newpass").outcome, AccountOutcome::Ok);
}

void TestAccounts::passwordStoredOnlyAsHash()
{
    QFETCH_GLOBAL(bool, postgres);
    const QByteArray password = "Qz7wXy3";
    {
        Accounts accounts(database());
        QCOMPARE(accounts.create(newRecord("alice", password)).outcome, AccountOutcome::Ok);
        QCOMPARE(accounts.login("alice", password).outcome, AccountOutcome::Ok);
        // PostgreSQL's files are its server's; the SQLite file and its log are ours to read.
        for (const char* suffix : {"", "-wal"}) {
            if (!postgres)
                QVERIFY(!fileBytes(m_folder->filePath(QStringLiteral("accounts.sqlite") + suffix)).contains(password));
        }
    }
    const std::optional<StoredAccount> stored = database().open()->find("alice");
    QVERIFY(stored);
    QVERIFY(stored->passwordHash.startsWith("$argon2id$"));
    QVERIFY(stored->user.Password.isEmpty());
}

void TestAccounts::cheapHashUpgradedOnLogin()
{
    const auto storedHash = [this] { return database().open()->find("alice")->passwordHash; };
    {
        Accounts cheap(database());
        QCOMPARE(cheap.create(newRecord("alice")).outcome, AccountOutcome::Ok);
        // A cheap service verifies by the stored cost and never changes the hash.
        QCOMPARE(cheap.login("alice").outcome, AccountOutcome::Ok);
    }
    const QByteArray cheapHash = storedHash();
    QVERIFY(cheapHash.startsWith("$argon2id$v=19$m=8,t=1,"));
    {
        Accounts standard(database(), HashCost::Standard);
        QCOMPARE(standard.login("alice", "wrong1").outcome, AccountOutcome::Refused);
        QCOMPARE(storedHash(), cheapHash);
        QCOMPARE(standard.login("alice").outcome, AccountOutcome::Ok);
        QVERIFY(storedHash().startsWith("$argon2id$v=19$m=19456,t=2,"));
        QCOMPARE(standard.login("alice").user.LoginCount, 4);
    }
}

void TestAccounts::bookkeeping()
{
    Accounts accounts(database());
    QCOMPARE(accounts.create(newRecord("alice")).outcome, AccountOutcome::Ok);
    accounts.service.addMinutesPlayed("alice", 30);
    accounts.service.addMinutesPlayed("alice", 15);
    accounts.service.addMinutesPlayed("nobody", 15);
    accounts.service.setSilencedUntil("alice", 1'900'000'000);
    // Writes commit in order: once a later one is answered, these are stored.
    QCOMPARE(accounts.setAccountClass("alice", "W").outcome, AccountOutcome::Ok);
    AccountAnswer answer = accounts.find("alice");
    QCOMPARE(answer.user.MinutesPlayed, 45);
    QCOMPARE(answer.silencedUntil, qint64{1'900'000'000});
    QCOMPARE(accounts.login("alice").silencedUntil, qint64{1'900'000'000});

    accounts.service.addMinutesPlayed("alice", std::numeric_limits<qint32>::max());
    QCOMPARE(accounts.setAccountClass("alice", "W").user.MinutesPlayed, std::numeric_limits<qint32>::max());
}

void TestAccounts::operatorCommands()
{
    TVexaUser record = newRecord("mod");
    record.Hat = "4";
    const AccountAnswer created = createAccountNow(database(), record, "T");
    QCOMPARE(created.outcome, AccountOutcome::Ok);
    QCOMPARE(created.user.AccountClass, QByteArray("T"));
    QCOMPARE(created.user.Hat, QByteArray("4"));
    QCOMPARE(created.user.LoginCount, 0);
    QCOMPARE(created.user.FirstLogin, 0.0);
    QVERIFY(created.user.MemberSince > 0);
    QCOMPARE(createAccountNow(database(), newRecord("MOD"), "T").message, QByteArray("That user name is taken."));
    QCOMPARE(createAccountNow(database(), newRecord("other"), "X").outcome, AccountOutcome::Refused);

    {
        Accounts accounts(database());
        const AccountAnswer firstLogin = accounts.login("mod");
        QCOMPARE(firstLogin.user.LoginCount, 1);
        QVERIFY(firstLogin.user.FirstLogin >= created.user.MemberSince);
    }

    // Moving to a class that may not wear the hat takes it off.
    const AccountAnswer demoted = setAccountClassNow(database(), "mod", "W");
    QCOMPARE(demoted.user.AccountClass, QByteArray("W"));
    QCOMPARE(demoted.user.Hat, QByteArray("1"));
    QCOMPARE(setAccountClassNow(database(), "mod", "S").user.AccountClass, QByteArray("S"));
    QCOMPARE(setAccountClassNow(database(), "mod", "s").message, QByteArray("An account class is W, T, H or S."));
    QCOMPARE(setAccountClassNow(database(), "nobody", "S").message, QByteArray("No such user."));
}

void TestAccounts::restartKeepsAccounts()
{
    QByteArray before;
    {
        Accounts accounts(database());
        TVexaUser record = newRecord("alice");
        QCOMPARE(accounts.create(record).outcome, AccountOutcome::Ok);
        record.Password = "newpass";
        record.Comments = TVexaUser::CommentsToWire("hello there");
        before = accounts.update(record).user.Write();
    }
    Accounts accounts(database());
    QCOMPARE(accounts.find("alice").user.Write(), before);
    const AccountAnswer answer = accounts.login("alice", "newpass");
    QCOMPARE(answer.outcome, AccountOutcome::Ok);
    QCOMPARE(answer.user.LoginCount, 2);
}

void TestAccounts::serviceThreadsRunNicer()
{
    if (mainThreadNice() > 14)
        QSKIP("the test already runs at about the lowest priority");
    const int before = nicerThreads();
    Accounts accounts(database());
    // Two workers and the writer, each lowering itself as it starts.
    QTRY_COMPARE(nicerThreads(), before + 3);
}

void TestAccounts::shutdownAnswersEveryJob()
{
    {
        Accounts accounts(database());
        QCOMPARE(accounts.create(newRecord("alice")).outcome, AccountOutcome::Ok);
    }
    // Holds the one worker in its first answer, so the other logins stay queued until it opens.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    auto answers = std::make_shared<QList<AccountAnswer>>();
    constexpr int Logins = 12;
    {
        ThreadedAccountService service(database(), HashCost::LoadTest, 1, [gate](std::function<void()> call) {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&gate] { return gate->open; });
            testThreadPoster()(std::move(call));
        });
        for (int i = 0; i < Logins; ++i)
            service.checkPassword("alice", "wrong1", [answers](AccountAnswer answer) { answers->append(answer); });
        QCOMPARE(service.waitingJobs(), std::size_t{Logins});
        service.addMinutesPlayed("alice", 7);
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->opened.notify_all();
    }
    QTRY_COMPARE(answers->size(), Logins);
    QCoreApplication::processEvents();
    QCOMPARE(answers->size(), Logins);
    for (const AccountAnswer& answer : *answers) {
        const bool expected = answer.message == LoginRefused || (answer.outcome == AccountOutcome::Failed &&
                                                                 answer.message == "The server is shutting down.");
        QVERIFY2(expected, answer.message.constData());
    }
    // The bookkeeping queued last was written all the same.
    Accounts accounts(database());
    QCOMPARE(accounts.find("alice").user.MinutesPlayed, 7);
}

void TestAccounts::acknowledgedWritesSurviveKill()
{
    for (int round = 0; round < 3; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(ACCOUNTS_STREAM_WRITER), {m_url, QStringLiteral("r%1n").arg(round)});
        QVERIFY(writer.waitForStarted());
        // Name to the last city acknowledged for it.
        QHash<QByteArray, QByteArray> acknowledged;
        int acknowledgements = 0;
        const auto readAcknowledgements = [&] {
            while (writer.canReadLine()) {
                const QList<QByteArray> fields = writer.readLine().trimmed().split(' ');
                QCOMPARE(fields.size(), 3);
                QCOMPARE(fields[0], QByteArray("ACK"));
                acknowledged[fields[1]] = fields[2];
                ++acknowledgements;
            }
        };
        // A different point in the stream each round.
        const int killAfter = 40 + round * 200;
        while (acknowledgements < killAfter) {
            QVERIFY2(writer.waitForReadyRead(30000), writer.readAllStandardError().constData());
            readAcknowledgements();
        }
        QCOMPARE(::kill(static_cast<pid_t>(writer.processId()), SIGKILL), 0);
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        readAcknowledgements();

        const std::unique_ptr<AccountStore> store = database().open();
        for (auto it = acknowledged.cbegin(); it != acknowledged.cend(); ++it) {
            const std::optional<StoredAccount> account = store->find(it.key());
            QVERIFY2(account, it.key().constData());
            // An edit may have committed without its acknowledgement getting out; never the reverse.
            if (it.value() == "edited")
                QCOMPARE(account->user.City, QByteArray("edited"));
            else
                QVERIFY(account->user.City == "created" || account->user.City == "edited");
        }
    }
}

void TestAccounts::profileKeepsItsBytes()
{
    // The lobby's text is 8-bit, not UTF-8: a city beyond ASCII comes back byte for byte.
    Accounts accounts(database());
    TVexaUser record = newRecord("alice");
    record.City = "Z\xfcrich";
    QCOMPARE(accounts.create(record).user.City, record.City);
    QCOMPARE(accounts.find("alice").user.City, record.City);
}

void TestAccounts::failedWriteRollsBackAlone()
{
    const std::unique_ptr<AccountStore> first = database().open();
    first->insert(storedAccount("alice"));

    // A second connection inserts the name in other letters: "taken", and the rest of its group stays.
    const std::unique_ptr<AccountStore> second = database().open();
    second->begin();
    second->savepoint();
    QVERIFY(second->countLogin("alice", 45000.5));
    QVERIFY_THROWS_EXCEPTION(AccountNameTaken, second->insert(storedAccount("ALICE")));
    second->rollbackToSavepoint();
    second->savepoint();
    QVERIFY(second->setSilencedUntil("alice", 1'900'000'000));
    second->insert(storedAccount("bob"));
    second->releaseSavepoint();
    second->commit();

    const std::optional<StoredAccount> alice = first->find("alice");
    QVERIFY(alice);
    QCOMPARE(alice->user.LoginCount, 0);
    QCOMPARE(alice->silencedUntil, qint64{1'900'000'000});
    QVERIFY(first->find("bob"));
    QVERIFY(!first->find("ALICE"));
    QVERIFY(first->nameTaken("ALICE"));
}

void TestAccounts::createRacingAnotherServer()
{
    QFETCH_GLOBAL(bool, postgres);
    if (!postgres)
        QSKIP("an SQLite file has one writer at a time");
    // Another server's writer has inserted the name and not committed yet: this server's checks
    // cannot see it, and its insert waits on the other's until that commits.
    const std::unique_ptr<AccountStore> other = database().open();
    other->begin();
    other->insert(storedAccount("alice"));
    Accounts accounts(database());
    std::optional<AccountAnswer> answer;
    accounts.service.create(newRecord("ALICE"), [&answer](AccountAnswer received) { answer = received; });
    QTRY_COMPARE(m_postgres->query(m_postgresDatabase, "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type "
                                                       "= 'Lock' AND datname = current_database()"),
                 QByteArray("1"));
    other->commit();
    QTRY_VERIFY(answer);
    QCOMPARE(answer->outcome, AccountOutcome::Refused);
    QCOMPARE(answer->message, QByteArray("That user name is taken."));
    QCOMPARE(accounts.find("alice").outcome, AccountOutcome::Ok);
    QCOMPARE(accounts.find("ALICE").outcome, AccountOutcome::Refused);
    // The writer goes on as before.
    QCOMPARE(accounts.create(newRecord("bob")).outcome, AccountOutcome::Ok);
}

void TestAccounts::migrationsAppliedOnce()
{
    QFETCH_GLOBAL(bool, postgres);
    if (!postgres)
        QSKIP("the SQLite file keeps its schema's version in itself");
    const QByteArray count = "SELECT count(*) FROM schema_migrations";
    database().open();
    const QByteArray appliedAt = m_postgres->query(m_postgresDatabase, "SELECT max(applied_at) FROM schema_migrations");
    database().open();
    QCOMPARE(m_postgres->query(m_postgresDatabase, count), QByteArray::number(postgresMigrations().size()));
    QCOMPARE(m_postgres->query(m_postgresDatabase, "SELECT max(applied_at) FROM schema_migrations"), appliedAt);

    QVERIFY(!m_postgres->query(m_postgresDatabase, "INSERT INTO schema_migrations (version) VALUES ('9999_later')")
                 .isNull());
    try {
        database().open();
        QFAIL("a database a newer server migrated was opened");
    } catch (const AccountStoreError& error) {
        QVERIFY2(QByteArray(error.what()).contains("newer server"), error.what());
    }
}

void TestAccounts::connectionLostBetweenTransactions()
{
    QFETCH_GLOBAL(bool, postgres);
    if (!postgres)
        QSKIP("an SQLite file has no connection to lose");
    const std::unique_ptr<AccountStore> store = database().open();
    store->insert(storedAccount("alice"));
    // As when the database restarts: the server ends every connection but the asker's.
    const QByteArray others = "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()";
    QCOMPARE(m_postgres->query(m_postgresDatabase, "SELECT count(pg_terminate_backend(pid)) " + others),
             QByteArray("1"));
    QTRY_COMPARE(m_postgres->query(m_postgresDatabase, "SELECT count(*) " + others), QByteArray("0"));
    // The job that finds the connection gone fails; the next one has a new connection.
    QVERIFY_THROWS_EXCEPTION(AccountStoreError, store->find("alice"));
    QVERIFY(store->find("alice"));
    store->begin();
    QVERIFY(store->countLogin("alice", 45000.5));
    store->commit();
    QCOMPARE(store->find("alice")->user.LoginCount, 1);
}

void TestAccounts::accountsFileOwnerOnly_data()
{
    QTest::addColumn<bool>("leftOpen");
    QTest::newRow("a new file") << false;
    QTest::newRow("files an older server left open to others") << true;
}

void TestAccounts::accountsFileOwnerOnly()
{
    QFETCH_GLOBAL(bool, postgres);
    QFETCH(bool, leftOpen);
    if (postgres)
        QSKIP("PostgreSQL keeps its own files");
    const QString path = m_folder->filePath(QStringLiteral("accounts.sqlite"));
    const QStringList files{path, path + "-wal", path + "-shm"};
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    // The usual umask, under which files are made readable by everyone unless their maker says otherwise.
    const mode_t umaskBefore = ::umask(022);
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    if (leftOpen) {
        database().open();
        for (const QString& file : files) {
            QFile loose(file);
            QVERIFY(loose.open(QIODevice::ReadWrite));
            QVERIFY(loose.setPermissions(ownerOnly | QFile::ReadGroup | QFile::ReadOther));
        }
    }
    {
        Accounts accounts(database());
        QCOMPARE(accounts.create(newRecord("alice")).outcome, AccountOutcome::Ok);
        for (const QString& file : files) {
            QVERIFY2(QFile::exists(file), qPrintable(file));
            QCOMPARE(QFile::permissions(file), ownerOnly);
        }
    }
}

void TestAccounts::storageErrorNamesTheFile_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QByteArray>("content");
    // As in a folder the server may not write: SQLite cannot make its log beside the file.
    QTest::newRow("log cannot be made") << "accounts.sqlite-wal" << QByteArray();
    QTest::newRow("not a database") << "accounts.sqlite" << QByteArray(4096, 'x');
}

void TestAccounts::storageErrorNamesTheFile()
{
    QFETCH_GLOBAL(bool, postgres);
    QFETCH(QString, blocked);
    QFETCH(QByteArray, content);
    if (postgres)
        QSKIP("a PostgreSQL database is no file");
    if (content.isEmpty()) {
        QVERIFY(QDir(m_folder->path()).mkdir(blocked));
    } else {
        QFile file(m_folder->filePath(blocked));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    try {
        Accounts accounts(database());
        QFAIL("the accounts opened");
    } catch (const AccountStoreError& error) {
        QVERIFY2(QByteArray(error.what()).contains(m_folder->filePath("accounts.sqlite").toUtf8()), error.what());
    }
}

void TestAccounts::databaseUrls_data()
{
    QTest::addColumn<QString>("url");
    // For logs; empty when the URL is refused.
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "postgresql://lobby:hunter2@db.example:5432/accounts"
                                       << "postgresql://lobby:***@db.example:5432/accounts";
    QTest::newRow("short scheme") << "postgres://lobby:hunter2@db/accounts"
                                  << "postgres://lobby:***@db/accounts";
    QTest::newRow("no password") << "postgresql://lobby@db/accounts"
                                 << "postgresql://lobby@db/accounts";
    QTest::newRow("no user") << "postgresql://db/accounts"
                             << "postgresql://db/accounts";
    QTest::newRow("encoded @ in the password") << "postgresql://lobby:hun%40ter2@db/accounts"
                                               << "postgresql://lobby:***@db/accounts";
    QTest::newRow("password parameter") << "postgresql://db/accounts?sslmode=require&password=hunter2&user=lobby"
                                        << "postgresql://db/accounts?sslmode=require&password=***&user=lobby";
    QTest::newRow("password parameter first") << "postgresql://db/accounts?password=hunter2"
                                              << "postgresql://db/accounts?password=***";
    QTest::newRow("SQLite file") << "sqlite:folder/accounts.sqlite"
                                 << "sqlite:folder/accounts.sqlite";
    QTest::newRow("SQLite without a path") << "sqlite:"
                                           << "";
    QTest::newRow("another engine") << "mysql://lobby:hunter2@db/accounts"
                                    << "";
    QTest::newRow("key and value") << "host=db password=hunter2"
                                   << "";
}

void TestAccounts::databaseUrls()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    try {
        const AccountDatabase accepted = AccountDatabase::fromUrl(url.toStdString());
        QCOMPARE(QString::fromStdString(accepted.description()), shown);
    } catch (const std::invalid_argument& error) {
        QVERIFY2(shown.isEmpty(), error.what());
        QVERIFY(!QByteArray(error.what()).contains("hunter2"));
    }
}

QTEST_GUILESS_MAIN(TestAccounts)

#include "tst_accounts.moc"
