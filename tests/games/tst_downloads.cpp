/*
 * Runs the game download flow end to end against a local HTTP server, with real shell installers.
 * Site wires a GameDownloads to that server through DownloadPorts and maps lobby item names such
 * as "get_Plonk" to server paths. Each test routes those paths to bodies with a chosen status,
 * announced length and pacing. It picks a game with downloadpopup (or autoupdate), starts with
 * getbuttonClick or stops with abortbuttonClick, then checks the DownloadView, the emitted
 * signals, the download folder and the log that each installer appends to when it starts.
 */
#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "games/GameCatalogue.h"
#include "games/GameDownloads.h"
#include "support/HttpTestServer.h"
#include "support/LobbyRecorder.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using marlix::test::HttpTestServer;

namespace {

// Upper bound for one download plus its installer; a test fails rather than hangs past it.
constexpr int WaitMs = 20'000;

// Fills every byte with 'a' to 'z' in turn, so bodies are predictable and can be compared byte for
// byte; body(28) ends in "ab".
QByteArray body(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// A stand-in installer of size bytes: it notes how it was started, then runs the test's lines.
QByteArray installer(const QByteArray& then = "exit 0", int size = 0)
{
    // The echo appends the script's own path and switches to the log that started() reads, so each
    // launch leaves one line.
    QByteArray script = "#!/bin/sh\necho \"$0 $*\" >> \"$MARLIX_TEST_OUT/started\"\n" + then + '\n';
    // The padding line adds its filler plus 2 bytes for '#' and '\n', so the script becomes
    // exactly size bytes: an 80-byte script with size 100 gets 18 filler bytes. When size is too
    // small, including the default 0, no padding is added.
    if (script.size() + 2 <= size)
        script += '#' + body(size - int(script.size()) - 2) + '\n';
    return script;
}

// The downloads against a real local site; the installers run for real.
struct Site
{
    // The members are already built here, so the temporary folder exists. listen() must come
    // before ports(), which reads http.base(). The environment variable is set in this process so
    // the installers it launches inherit it.
    Site()
    {
        QVERIFY(http.listen());
        qputenv("MARLIX_TEST_OUT", QFile::encodeName(dir.path()));
        downloads = std::make_unique<GameDownloads>(ports());
    }

    DownloadPorts ports()
    {
        DownloadPorts p{prompter, chat, QUrl(QString::fromLatin1(http.base())), dir.filePath(QStringLiteral("dl"))};
        // Unknown item names return false, which is how refusals gets its "get_Unknown" case. The
        // lambda holds this, so it must not outlive the Site.
        p.itemPath = [this](QByteArrayView name, QByteArray& path) {
            const auto found = paths.constFind(name.toByteArray());
            if (found == paths.constEnd())
                return false;
            path = *found;
            return true;
        };
        return p;
    }

    QString folder() const { return dir.filePath(QStringLiteral("dl")); }
    // Until the download and its installer have ended.
    bool run()
    {
        // The spy is made before the click so a finished signal emitted during getbuttonClick
        // itself is counted, not missed by wait().
        QSignalSpy finished(downloads.get(), &GameDownloads::finished);
        downloads->getbuttonClick();
        return !finished.isEmpty() || finished.wait(WaitMs);
    }
    // Each installer start: its path and switches.
    QStringList started() const
    {
        // A missing log means no installer has started, which gives an empty list.
        QFile log(dir.filePath(QStringLiteral("started")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    HttpTestServer http;
    test::ScriptedPrompter prompter;
    test::LobbyRecorder chat;
    // Lobby item name to server path, relative to http.base().
    QHash<QByteArray, QByteArray> paths;
    // Declared last so it is destroyed first, before the server, prompter and recorder that
    // ports() hands it.
    std::unique_ptr<GameDownloads> downloads;
};

} // namespace

class TestDownloads : public QObject
{
    Q_OBJECT
private slots:
    void fileName_data();
    void fileName();
    void refusals();
    void successRunsTheInstaller();
    void throttledShowsProgress();
    void abortStopsAndRunsNothing();
    void failures_data();
    void failures();
    void installerFailures_data();
    void installerFailures();
    void redirectOnTheSameFooting();
    void installerWritesItsRecord();
    void autoupdateSaysSoAndStarts();
};

void TestDownloads::fileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    // Only the last path segment names the file. Names that are empty or only dots, or that would
    // hold a separator or control character once decoded, give an empty name.
    QTest::newRow("last segment") << QStringLiteral("http://h/dl/setup.exe") << QStringLiteral("setup.exe");
    QTest::newRow("query is not the name") << QStringLiteral("http://h/dl/setup.sh?x=1") << QStringLiteral("setup.sh");
    QTest::newRow("empty") << QStringLiteral("http://h/dl/") << QString();
    QTest::newRow("dot") << QStringLiteral("http://h/dl/.") << QString();
    QTest::newRow("dot dot") << QStringLiteral("http://h/dl/..") << QString();
    QTest::newRow("encoded slash") << QStringLiteral("http://h/dl/a%2Fb") << QString();
    QTest::newRow("encoded backslash") << QStringLiteral("http://h/dl/..%5Cb") << QString();
    QTest::newRow("control character") << QStringLiteral("http://h/dl/a%0Ab") << QString();
    QTest::newRow("encoded dots") << QStringLiteral("http://h/dl/%2E%2E") << QString();
}

void TestDownloads::fileName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(downloadFileName(QUrl(url)), name);
}

void TestDownloads::refusals()
{
    Site s;
    s.paths.insert("get_Soon", "games/test/x.sh");
    s.paths.insert("get_Plonk", "games/plonk/setup.sh");
    // The paced body keeps this download running, so the later popup meets a busy downloader.
    s.http.route("/games/plonk/setup.sh", {200, body(40'000), -1, true, {}, 4'000, 5});
    QSignalSpy shown(s.downloads.get(), &GameDownloads::showWindow);

    // A mapped item can still be refused with the coming-soon text; an unmapped one is refused
    // without any message, since only two messages are recorded below.
    QVERIFY(!s.downloads->downloadpopup("get_Soon"));
    QVERIFY(!s.downloads->downloadpopup("get_Unknown"));
    QVERIFY(s.downloads->downloadpopup("get_Plonk"));
    QCOMPARE(s.downloads->view().gameName, QStringLiteral("Plonk"));
    QCOMPARE(s.downloads->url().toString(), QString::fromLatin1(s.http.base() + "games/plonk/setup.sh"));
    s.downloads->getbuttonClick();
    QVERIFY(!s.downloads->downloadpopup("get_Plonk"));
    QCOMPARE(s.prompter.messages,
             (QStringList{QLatin1String(GameDownloads::ComingSoonText), QLatin1String(GameDownloads::BusyText)}));
    // Neither refusal nor the busy reply shows the window; only the accepted popup does.
    QCOMPARE(shown.count(), 1);
    // Ends the running transfer before the Site is torn down.
    s.downloads->abortbuttonClick();
}

void TestDownloads::successRunsTheInstaller()
{
    Site s;
    s.paths.insert("get_Plonk", "dl/setup.sh");
    const QByteArray file = installer("exit 0", 100'000);
    s.http.route("/dl/setup.sh", {200, file, -1, true, {}, 0, 5});
    QSignalSpy closed(s.downloads.get(), &GameDownloads::closeWindow);
    // Two rounds of the same game: the second download reuses the file name, so the folder keeps
    // one file while the list shows it twice.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(s.downloads->downloadpopup("get_Plonk"));
        QVERIFY(s.run());
    }
    const QString savedPath = QDir(s.folder()).filePath(QStringLiteral("setup.sh"));
    const DownloadView& view = s.downloads->view();
    // A success leaves tag 1; aborts and failures in the other tests leave tag 2.
    QCOMPARE(view.tag, 1);
    QCOMPARE(view.progress, QStringLiteral("Received 100000 bytes"));
    QCOMPARE(view.fileName, QStringLiteral("setup.sh"));
    QVERIFY(view.getEnabled && !view.abortEnabled);
    QFile saved(savedPath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), file);
    // The saved file is made executable so the shell installer can be launched directly.
    QVERIFY(saved.permissions() & QFile::ExeOwner);
    QCOMPARE(s.started(), QStringList(2, savedPath + QStringLiteral(" /SP- /silent /noicons")));
    QCOMPARE(view.status, QStringLiteral("Installed"));
    QCOMPARE(closed.count(), 2);
    // Listed twice, one file; the folder holds nothing else.
    QCOMPARE(s.downloads->listbox_downloaded().stringList(), (QStringList{savedPath, savedPath}));
    QCOMPARE(QDir(s.folder()).entryList(QDir::Files), QStringList{QStringLiteral("setup.sh")});
    // Only the last request is checked; each download sends these headers.
    const QByteArray request = s.http.requests.back();
    QVERIFY(request.contains("\r\nUser-Agent: Mozilla/3.0 (compatible)"));
    QVERIFY(request.contains("\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
}

void TestDownloads::throttledShowsProgress()
{
    Site s;
    s.paths.insert("get_Plonk", "dl/setup.sh");
    s.paths.insert("get_Rollick", "dl/rollick.sh");
    s.http.route("/dl/setup.sh", {200, installer("exit 0", 30'000), -1, true, {}, 3'000, 5});
    // The same paced body, but without a length header, so no total can be known.
    s.http.route("/dl/rollick.sh", {200, installer("exit 0", 30'000), -1, false, {}, 3'000, 5});
    for (const char* game : {"get_Plonk", "get_Rollick"}) {
        QVERIFY(s.downloads->downloadpopup(game));
        QStringList progress;
        QList<qint64> totals;
        // Consecutive equal progress texts are kept once, while every total is recorded.
        connect(s.downloads.get(), &GameDownloads::viewChanged, this, [&] {
            const DownloadView& view = s.downloads->view();
            if (progress.isEmpty() || progress.back() != view.progress)
                progress.append(view.progress);
            totals.append(view.total);
        });
        QVERIFY(s.run());
        // The lambda holds references to this round's locals; without this it would fire during
        // the next round with those locals gone.
        s.downloads->disconnect(this);
        QCOMPARE(progress.front(), QStringLiteral("Loading"));
        QVERIFY(progress.at(1).startsWith(QStringLiteral("Loading.")));
        // The pieces show one after another, each count above the last.
        QList<qint64> counts;
        for (const QString& line : progress) {
            // Picks lines of the form "12000 bytes" and leaves out the final "Received ..." line.
            if (line.endsWith(QStringLiteral(" bytes")) && !line.startsWith(QStringLiteral("Received")))
                counts.append(line.section(QLatin1Char(' '), 0, 0).toLongLong());
        }
        // 30000 bytes sent in paced pieces should give at least three intermediate counts.
        QVERIFY2(counts.size() >= 3, qPrintable(progress.join(u'|')));
        QVERIFY(std::is_sorted(counts.begin(), counts.end()) && counts.front() < counts.back());
        QCOMPARE(counts.back(), 30'000);
        QCOMPARE(progress.back(), QStringLiteral("Received 30000 bytes"));
        // A site that tells the length lets the bar show the share; one that does not leaves it busy.
        QCOMPARE(totals.contains(30'000), QByteArray(game) == "get_Plonk");
        QCOMPARE(s.downloads->view().status, QStringLiteral("Installed"));
    }
}

void TestDownloads::abortStopsAndRunsNothing()
{
    Site s;
    s.paths.insert("get_Plonk", "dl/setup.sh");
    // A large, slowly paced body, so the abort lands mid-transfer.
    s.http.route("/dl/setup.sh", {200, body(200'000), -1, true, {}, 1'000, 20});
    QVERIFY(s.downloads->downloadpopup("get_Plonk"));
    QSignalSpy finished(s.downloads.get(), &GameDownloads::finished);
    s.downloads->getbuttonClick();
    // Waits until some bytes have arrived, so the abort interrupts a download that has started.
    QTRY_VERIFY(s.downloads->view().received > 0);
    s.downloads->abortbuttonClick();
    // finished is counted straight after the call, so the abort emits it synchronously.
    QCOMPARE(finished.count(), 1);
    const DownloadView& view = s.downloads->view();
    QCOMPARE(view.tag, 2);
    QCOMPARE(view.progress, QStringLiteral("Download has been aborted."));
    QCOMPARE(view.status, QStringLiteral("Download Aborted"));
    QVERIFY(view.getEnabled && !view.abortEnabled);
    QVERIFY(s.started().isEmpty());
    // No partial file is left behind.
    QVERIFY(!QFile::exists(QDir(s.folder()).filePath(QStringLiteral("setup.sh"))));
    // A new download may start at once.
    QVERIFY(s.downloads->downloadpopup("get_Plonk"));
}

void TestDownloads::failures_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("announced");
    // No route is added for this row, so the server has nothing at that path.
    QTest::newRow("404") << QByteArray("dl/missing.sh") << 404 << qint64(-1);
    QTest::newRow("500") << QByteArray("dl/broken.sh") << 500 << qint64(-1);
    // The header announces 50000 bytes but only 10000 are sent.
    QTest::newRow("short body") << QByteArray("dl/short.sh") << 200 << qint64(50'000);
    // The path's last segment is empty, so there is no file name to save under.
    QTest::newRow("no file name") << QByteArray("dl/") << 200 << qint64(-1);
}

void TestDownloads::failures()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(qint64, announced);
    Site s;
    s.paths.insert("get_Plonk", path);
    if (status != 404)
        s.http.route('/' + path, {status, body(10'000), announced, true, {}, 0, 5});
    QVERIFY(s.downloads->downloadpopup("get_Plonk"));
    QVERIFY(s.run());
    const DownloadView& view = s.downloads->view();
    QCOMPARE(view.tag, 2);
    QCOMPARE(view.progress, QStringLiteral("Download Aborted"));
    // Only non-empty is required, since the reason differs from row to row.
    QVERIFY(!view.status.isEmpty());
    QVERIFY(s.started().isEmpty());
    QVERIFY(QDir(s.folder()).entryList(QDir::Files).isEmpty());
}

void TestDownloads::installerFailures_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("status");
    QTest::newRow("exit code")
        << installer("echo 'no room left on the disk' >&2; exit 1")
        << "An Error has Occurred. The installer failed with exit code 1. no room left on the disk";
    // The script sends SIGSEGV to its own shell.
    QTest::newRow("crash") << installer("kill -SEGV $$") << "An Error has Occurred. The installer crashed.";
    QTest::newRow("its interpreter is missing")
        << QByteArray("#!/no/such/interpreter\n") << "An Error has Occurred. The installer could not be started: ";
}

void TestDownloads::installerFailures()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, status);
    Site s;
    s.paths.insert("get_Plonk", "dl/setup.sh");
    s.http.route("/dl/setup.sh", {200, file, -1, true, {}, 0, 5});
    QSignalSpy closed(s.downloads.get(), &GameDownloads::closeWindow);
    QSignalSpy finished(s.downloads.get(), &GameDownloads::finished);
    QVERIFY(s.downloads->downloadpopup("get_Plonk"));
    QVERIFY(s.run());
    // The window stays open with the reason, and the next download may start.
    QVERIFY2(s.downloads->view().status.startsWith(status), qPrintable(s.downloads->view().status));
    QCOMPARE(closed.count(), 0);
    QCOMPARE(finished.count(), 1);
    // The second argument of finished is false when the installer fails.
    QCOMPARE(finished.front().at(1).toBool(), false);
    QVERIFY(!s.downloads->running());
    QVERIFY(s.downloads->view().getEnabled);
}

void TestDownloads::redirectOnTheSameFooting()
{
    Site s;
    s.paths.insert("get_Plonk", "dl/old.sh");
    // Redirects the first path to a second one on the same server.
    s.http.route("/dl/old.sh", {302, {}, -1, true, s.http.base() + "dl/new.sh", 0, 5});
    s.http.route("/dl/new.sh", {200, installer("exit 0", 1'000), -1, true, {}, 0, 5});
    QVERIFY(s.downloads->downloadpopup("get_Plonk"));
    QVERIFY(s.run());
    QCOMPARE(s.downloads->view().progress, QStringLiteral("Received 1000 bytes"));
    // Saved under the name the lobby asked for.
    QCOMPARE(s.started().size(), 1);
    // The first word of the log line is the installer's path.
    QCOMPARE(QFileInfo(s.started().front().section(QLatin1Char(' '), 0, 0)).fileName(), QStringLiteral("old.sh"));
}

void TestDownloads::installerWritesItsRecord()
{
    Site s;
    // Points the installer script and InstallRecords at a file inside the temporary folder.
    qputenv("MARLIX_INSTALLS", QFile::encodeName(s.dir.filePath(QStringLiteral("installs.ini"))));
    s.paths.insert("get_Plonk", "dl/setup.sh");
    // A stand-in installer: it takes the three switches and leaves the record the lobby reads.
    s.http.route("/dl/setup.sh", {200,
                                  "#!/bin/sh\n"
                                  "[ \"$*\" = \"/SP- /silent /noicons\" ] || exit 3\n"
                                  "printf '[Plonk]\\nInstallPath=%s\\nVersion=1.4\\n' \"$0\" > \"$MARLIX_INSTALLS\"\n",
                                  -1,
                                  true,
                                  {},
                                  0,
                                  5});
    QVERIFY(s.downloads->downloadpopup("get_Plonk"));
    QVERIFY(s.run());
    QCOMPARE(s.downloads->view().status, QStringLiteral("Installed"));
    // Reads back the record the script wrote; its install path is the saved installer's own path
    // ($0).
    const InstallRecord record = InstallRecords(s.dir.path()).read("Plonk");
    QCOMPARE(record.version, QByteArray("1.4"));
    QCOMPARE(QString::fromLocal8Bit(record.installPath), QDir(s.folder()).filePath(QStringLiteral("setup.sh")));
}

void TestDownloads::autoupdateSaysSoAndStarts()
{
    Site s;
    s.paths.insert("get_Plonk", "dl/setup.sh");
    s.http.route("/dl/setup.sh", {200, installer(), -1, true, {}, 0, 5});
    QSignalSpy finished(s.downloads.get(), &GameDownloads::finished);
    // autoupdate starts the download by itself, with no popup or click.
    QVERIFY(s.downloads->autoupdate("Plonk"));
    QVERIFY(finished.wait(WaitMs));
    QCOMPARE(s.started().size(), 1);
    // Exactly one announcement, in red, in the room chat, with the game's name in capitals.
    QCOMPARE(s.chat.lines.size(), 1);
    const test::LobbyRecorder::Line& line = s.chat.lines.front();
    QCOMPARE(line.text,
             QStringLiteral(":PLONK is Automatically Updating. You will have to restart the game after update "
                            "is finished.:"));
    QCOMPARE(line.colour, QColor(Qt::red));
    QVERIFY(line.roomChat);
}

// A console application object is enough here; the event loop serves the network transfer and the
// installer processes.
QTEST_GUILESS_MAIN(TestDownloads)
#include "tst_downloads.moc"
