/*
 * Runs the self-updater as a separate program against a scene built by the test: a shell process
 * that waits on its input plays the running lobby, an HTTP server in this process plays the site,
 * and a script records how the lobby is started again. Update builds that scene and run() starts
 * the updater with the launch as command-line arguments. It then ends the lobby and waits in the
 * event loop until the updater finishes. The tests then read what was left in the temporary
 * directory: the installer's mark, the restart arguments, and the UpdateAttempt record that a
 * failed update leaves for the next lobby.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "games/SelfUpdate.h"
#include "support/HttpTestServer.h"

using namespace marlix;
using marlix::test::HttpTestServer;

namespace {

// Milliseconds allowed for the updater to finish and for the installed lobby's --version run.
constexpr int WaitMs = 30'000;

// A stand-in installer: it takes the lobby's three switches and leaves a mark.
const QByteArray kInstaller = "#!/bin/sh\n"
                              "[ \"$*\" = \"/SP- /silent /noicons\" ] || exit 3\n"
                              "echo installed > \"$MARLIX_TEST_OUT/installed\"\n";

// Returns an empty array when the file cannot be opened, so a mark that was never written fails
// the comparison instead of stopping the test some other way.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The updater as the lobby starts it, for a lobby that is a process of the test's own.
struct Update
{
    Update()
    {
        // Listens first, so that the launch below can take the server's base address as the site.
        QVERIFY(http.listen());
        // The restarted lobby tells what it was started with.
        const QString relaunch = dir.filePath(QStringLiteral("lobby.sh"));
        QFile script(relaunch);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its arguments into "restarted" in the directory named by
        // MARLIX_TEST_OUT, which reaches it through the updater's environment.
        script.write("#!/bin/sh\necho \"$*\" > \"$MARLIX_TEST_OUT/restarted\"\n");
        script.close();
        QVERIFY(QFile::setPermissions(relaunch, QFile::ReadOwner | QFile::ExeOwner));
        // A shell blocked on reading one line: it stays alive until run() closes its input, so the
        // test decides when the lobby goes.
        lobby.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line")});
        QVERIFY(lobby.waitForStarted());
        // The lobby's process id, the test server as the site, the temporary directory, the
        // relaunch script and the arguments it must be restarted with; run() passes all of them to
        // the updater through arguments().
        launch = {lobby.processId(),
                  QUrl(QString::fromLatin1(http.base())),
                  dir.path(),
                  relaunch,
                  {QStringLiteral("--server"), QStringLiteral("127.0.0.1:9")}};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the updater gets this variable; the installer and the relaunch script can write
        // their marks only by receiving it from the updater.
        environment.insert(QStringLiteral("MARLIX_TEST_OUT"), dir.path());
        updater.setProcessEnvironment(environment);
    }

    // Starts the updater, then ends the lobby once the updater runs; the updater's exit code.
    int run()
    {
        // The site is asked only once the lobby has gone.
        QObject::connect(&http, &HttpTestServer::requested, &http,
                         [this] { lobbyGoneAtRequest = lobby.state() == QProcess::NotRunning; });
        // The spy is made before start, so a quick finish is still caught.
        QSignalSpy done(&updater, &QProcess::finished);
        updater.start(QStringLiteral(MARLIX_UPDATER), launch.arguments());
        // The shell's read ends and the lobby exits after the updater has already started, so the
        // requested handler can show whether the updater waited for it.
        lobby.closeWriteChannel();
        // Waited for in the event loop: the site answers from this process.
        if (!done.wait(WaitMs))
            return -1;
        // -1 stands for a timeout, which no test expects; the tests expect 0 on success and 1 on
        // failure.
        return updater.exitCode();
    }

    QString out(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
    HttpTestServer http;
    QProcess lobby;
    QProcess updater;
    UpdaterLaunch launch;
    bool lobbyGoneAtRequest = false;
};

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT
private slots:
    void argumentsRoundTrip();
    void installsAndRestarts();
    void failedUpdateKeepsTheOldLobby_data();
    void failedUpdateKeepsTheOldLobby();
    void lobbyInstallerOfTheSite_data();
    void lobbyInstallerOfTheSite();
    void extractWritesAnExecutable();
};

void TestUpdater::argumentsRoundTrip()
{
    // Every field is set, so the round trip below checks that each one survives being written out
    // as arguments and parsed back.
    const UpdaterLaunch launch{42,
                               QUrl(QStringLiteral("https://site.example/")),
                               QStringLiteral("/d"),
                               QStringLiteral("/p/lobby"),
                               {QStringLiteral("--site"), QStringLiteral("x")}};
    const std::optional<UpdaterLaunch> back = UpdaterLaunch::fromArguments(launch.arguments());
    QVERIFY(back);
    QCOMPARE(back->arguments(), launch.arguments());
    // An incomplete list and an unknown switch both give no launch at all.
    QVERIFY(!UpdaterLaunch::fromArguments({QStringLiteral("--wait"), QStringLiteral("1")}));
    QVERIFY(!UpdaterLaunch::fromArguments({QStringLiteral("--bogus"), QStringLiteral("1"), QStringLiteral("--")}));
}

void TestUpdater::installsAndRestarts()
{
    Update u;
    u.http.route("/lobby/gwdsetup.exe", {200, kInstaller, -1, true, {}, 0, 5});
    QCOMPARE(u.run(), 0);
    QVERIFY(u.lobbyGoneAtRequest);
    // The script exits with code 3 unless it gets exactly the three switches, so this mark also
    // proves the switches were passed.
    QCOMPARE(readAll(u.out("installed")), QByteArray("installed\n"));
    // The lobby is started detached, and may come a moment after the updater ended.
    QTRY_COMPARE(readAll(u.out("restarted")), QByteArray("--server 127.0.0.1:9\n"));
    // The installer does not stay behind.
    QVERIFY(!QFile::exists(u.out("gwdsetup.exe")));
}

void TestUpdater::failedUpdateKeepsTheOldLobby_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("installer");
    QTest::addColumn<QString>("failure");
    // No route is registered in this row, so the server answers 404 for the installer and the
    // failure text names that status.
    QTest::newRow("no installer on the site") << 404 << kInstaller << "Download Aborted: The site answered 404";
    // The installer writes to standard error and exits with code 1; the recorded failure must
    // carry both the exit code and that text.
    QTest::newRow("installer fails") << 200 << QByteArray("#!/bin/sh\necho 'disk full' >&2\nexit 1\n")
                                     << "The installer failed with exit code 1. disk full";
}

void TestUpdater::failedUpdateKeepsTheOldLobby()
{
    QFETCH(int, status);
    QFETCH(QByteArray, installer);
    QFETCH(QString, failure);
    Update u;
    if (status == 200)
        u.http.route("/lobby/gwdsetup.exe", {200, installer, -1, true, {}, 0, 5});
    // An attempt record for version 9.9 with no failure yet and not told; the updater must add the
    // failure and keep the version.
    QVERIFY((UpdateAttempt{"9.9", {}, false}.write(u.dir.path())));
    // The update fails, yet the old lobby is still restarted with its own arguments.
    QCOMPARE(u.run(), 1);
    QVERIFY(!QFile::exists(u.out("installed")));
    QTRY_COMPARE(readAll(u.out("restarted")), QByteArray("--server 127.0.0.1:9\n"));
    // Left for the lobby that comes back, which tells the player once.
    const UpdateAttempt attempt = UpdateAttempt::read(u.dir.path());
    QCOMPARE(attempt.version, QByteArray("9.9"));
    QVERIFY2(attempt.failure.contains(failure), qPrintable(attempt.failure));
    QVERIFY(!attempt.told);
}

void TestUpdater::lobbyInstallerOfTheSite_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("failure");
    // An empty failure means the row expects success and exit code 0.
    QTest::newRow("in place of the lobby") << "bin/marlix-lobby" << QString();
    // lobby.sh is a file, so no folder can be made under it and the updater has nothing to install
    // into.
    QTest::newRow("a folder that cannot be made") << "lobby.sh/marlix-lobby"
                                                  << "cannot be written to";
}

void TestUpdater::lobbyInstallerOfTheSite()
{
    QFETCH(QString, place);
    QFETCH(QString, failure);
    Update u;
    // The built installer named by MARLIX_LOBBY_INSTALLER is served as the site's download.
    QFile installer(QStringLiteral(MARLIX_LOBBY_INSTALLER));
    QVERIFY(installer.open(QIODevice::ReadOnly));
    u.http.route("/lobby/gwdsetup.exe", {200, installer.readAll(), -1, true, {}, 0, 5});
    const QString program = u.dir.filePath(place);
    // In the failing row, mkpath and copy both fail because lobby.sh is a file; their results are
    // not checked, so the updater itself meets the place it cannot write to.
    QDir().mkpath(QFileInfo(program).path());
    QFile::copy(u.launch.lobbyProgram, program);
    u.launch.lobbyProgram = program;
    // The new lobby starts only to say its version.
    u.launch.lobbyArguments = {QStringLiteral("--version")};
    QCOMPARE(u.run(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty()) {
        const QString said = UpdateAttempt::read(u.dir.path()).failure;
        QVERIFY2(said.contains(failure), qPrintable(said));
        return;
    }
    QProcess lobby;
    lobby.start(program, {QStringLiteral("--version")});
    QVERIFY(lobby.waitForFinished(WaitMs));
    // The last word of what --version prints must be the version the site's installer carries.
    QCOMPARE(lobby.readAllStandardOutput().trimmed().split(' ').last(), QByteArray(MARLIX_SITE_LOBBY_VERSION));
    QVERIFY(QFileInfo(program).isExecutable());
    // Only the new lobby is left in its folder: nothing else the install wrote stays beside it.
    QCOMPARE(QDir(QFileInfo(program).path()).entryList(QDir::Files), QStringList{"marlix-lobby"});
}

void TestUpdater::extractWritesAnExecutable()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy"));
    // A resource that does not exist gives false and leaves no file behind.
    QVERIFY(!ExtractRes(QStringLiteral(":/no/such/resource"), path));
    QVERIFY(!QFile::exists(path));
    // MARLIX_UPDATER is a plain file path; the copy must match it byte for byte and be executable
    // by its owner.
    QVERIFY(ExtractRes(QStringLiteral(MARLIX_UPDATER), path));
    QCOMPARE(readAll(path), readAll(QStringLiteral(MARLIX_UPDATER)));
    QVERIFY(QFile::permissions(path) & QFile::ExeOwner);
}

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
