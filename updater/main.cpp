/*
 * Waits for a running lobby to end, then fetches and runs the lobby's installer and starts the
 * lobby again with its own arguments. The launch arguments give the lobby's process id, the
 * download site, the lobby folder and the program to restart. The download runs inside the Qt
 * event loop: a timer polls until the lobby is gone, then starts the download, whose finished
 * signal ends the loop. A failed update is written to the folder's update record and to standard
 * error, so the restarted lobby can report it.
 */
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include "games/GameDownloads.h"
#include "games/LobbyUpdate.h"
#include "games/SelfUpdate.h"
#include "platform/ChatLinePort.h"
#include "platform/Prompter.h"

namespace {

constexpr int PollMs = 100;
// After 60 s, or 600 polls of 100 ms, the download starts even if the lobby still runs.
constexpr int LobbyEndWaitMs = 60'000;
constexpr const char* LobbyItem = "get_Lobby";

// Nobody sits in front of the updater: what a box would say goes to standard error.
class ErrorPrompter : public marlix::Prompter, public marlix::ChatLinePort
{
public:
    void showMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    // Every question is answered no and every file name is empty, so no step waits for a person.
    bool askYesNo(const QString&) override { return false; }
    QString askSaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    void addlinetochat(const QString& line, const QColor&) override { showMessage(line); }
    void addlinetoalerts(const QString& line, const QColor&) override { showMessage(line); }
    void clearRoomChat() override {}
};

bool running(qint64 pid)
{
    // Signal 0 only checks the process: any error, including a process that is gone, counts as
    // ended.
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<marlix::UpdaterLaunch> launch =
        marlix::UpdaterLaunch::fromArguments(QCoreApplication::arguments().mid(1));
    if (!launch) {
        std::fputs("usage: marlix-lobby-updater --wait PID --site URL --folder DIR --restart PROGRAM -- [ARGS...]\n",
                   stderr);
        return 2;
    }

    ErrorPrompter prompter;
    marlix::DownloadPorts ports{prompter, prompter, launch->site, launch->folder};
    // Only the item named get_Lobby maps to a path, which is the installer's.
    ports.itemPath = [](QByteArrayView name, QByteArray& path) {
        path = marlix::LobbyUpdate::InstallerPath;
        return name == LobbyItem;
    };
    // The installer puts the new lobby where this one lives.
    qputenv(marlix::LobbyProgramVariable, QFile::encodeName(launch->lobbyProgram));
    bool installed = false;
    marlix::GameDownloads downloads(ports);
    QObject::connect(&downloads, &marlix::GameDownloads::finished, &app, [&](const QByteArray&, bool ok) {
        installed = ok;
        // The quit is queued, so the finished handler returns before the event loop stops.
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });

    // The lobby's files are replaced only once it has ended.
    QTimer poll;
    const QDeadlineTimer deadline(LobbyEndWaitMs);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (running(launch->lobbyPid) && !deadline.hasExpired())
            return;
        poll.stop();
        // A false answer ends the loop at once, and installed stays false.
        if (!downloads.downloadpopup(LobbyItem))
            QCoreApplication::quit();
        else
            downloads.getbuttonClick();
    });
    poll.start(PollMs);
    QCoreApplication::exec();

    if (!installed) {
        // The lobby that comes back tells the player; standard error keeps it for whoever runs this.
        const marlix::DownloadView& view = downloads.view();
        marlix::UpdateAttempt attempt = marlix::UpdateAttempt::read(launch->folder);
        // Empty status gives a fixed text, tag 2 puts progress before the status, and any other
        // tag gives the status alone.
        attempt.failure = view.status.isEmpty() ? QStringLiteral("Its installer could not be fetched.")
                          : view.tag == 2       ? view.progress + QStringLiteral(": ") + view.status
                                                : view.status;
        attempt.told = false;
        prompter.showMessage(QStringLiteral("The lobby was not updated: ") + attempt.failure);
        if (!attempt.write(launch->folder))
            prompter.showMessage(QStringLiteral("The lobby will not know: its folder cannot be written."));
    }
    // Downloaded files are removed whether or not the install succeeded.
    for (const QString& file : downloads.listbox_downloaded().stringList())
        QFile::remove(file);
    // Updated or not, the player gets a working lobby back.
    const bool restarted = QProcess::startDetached(launch->lobbyProgram, launch->lobbyArguments);
    // Exit code 0 only when the install succeeded and the lobby restarted.
    return installed && restarted ? 0 : 1;
}
