#pragma once

#include <memory>

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QStringListModel>
#include <QUrl>

#include "platform/Port.h"

class QSaveFile;

namespace marlix {

class ChatLinePort;
class Prompter;

// The name a download is saved under: the last segment of the address's path. Empty when that is no
// plain file name (empty, "." or "..", a path separator or a control character in it), so nothing
// can land outside the download folder.
QString downloadFileName(const QUrl& url);
// The file a download named fileName (a plain file name) is saved as: directly inside folder,
// whatever the name starts with.
QString downloadPath(const QString& folder, const QString& fileName);

// What the download window `Tdownload` shows.
struct DownloadView
{
    QString gameName; // label_gamename and label_gamename2
    QString status;   // infolabel3
    QString progress; // infolabel
    QString fileName; // infolabel2 (hidden)
    int tag = 0;      // infolabel's tag: 1 while running or after success, 2 after an abort or failure
    bool getEnabled = true;
    bool abortEnabled = false;
    // The progress bar: bytes so far and the announced length (-1 when the site sends none), and
    // the rate in bytes a second.
    qint64 received = 0;
    qint64 total = -1;
    qint64 rate = 0;
};

struct DownloadPorts
{
    Prompter& prompter;
    ChatLinePort& chat;
    // The lobby web site, ending in "/".
    QUrl site;
    // Where downloads are saved (the settings folder).
    QString folder;
    // The download path of a download menu item, by its name ("get_" + game); false when there is none.
    Port<bool(QByteArrayView itemName, QByteArray& path)> itemPath{};
};

// Downloads of game installers from the lobby web site and their installation. One at a time, the
// installer's run included; it runs on whether or not its window is shown.
class GameDownloads : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* ComingSoonText = "Stay Tuned, this Game is coming soon!";
    static constexpr const char* BusyText =
        "You are currently downloading a game. Please try again after the download and installation is complete.";
    static constexpr const char* UserAgent = "Mozilla/3.0 (compatible)";
    static constexpr const char* AcceptTypes = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    static inline const QStringList InstallerSwitches{QStringLiteral("/SP-"), QStringLiteral("/silent"),
                                                      QStringLiteral("/noicons")};
    static constexpr const char* InstallErrorText = "An Error has Occurred.";
    // How much of an installer's error output is kept to tell why it failed.
    static constexpr qsizetype InstallerErrorBytes = 4096;
    // A lobby that closes while an installer runs lets it finish this long before ending it.
    static constexpr int InstallerCloseWaitMs = 30'000;

    explicit GameDownloads(DownloadPorts ports, QObject* parent = nullptr);
    ~GameDownloads() override;

    const DownloadView& view() const { return m_view; }
    const QUrl& url() const { return m_url; }
    // A transfer or its installer runs.
    bool running() const { return m_reply != nullptr || m_installer != nullptr; }
    // Every file saved in this run, deleted when the lobby closes.
    QStringListModel& listbox_downloaded() { return m_downloaded; }

    // Prepares the window for a download menu item and shows it; false when it was refused.
    bool downloadpopup(QByteArrayView itemName);
    void getbuttonClick();
    void abortbuttonClick();
    // Updates or installs game without questions; false when the download was refused.
    bool autoupdate(QByteArrayView game);

signals:
    void viewChanged();
    void showWindow();
    void closeWindow();
    // The download of game and its installation ended: installed when the installer ran to a good end.
    void finished(const QByteArray& game, bool installed);

private:
    void onMetaData();
    void onData();
    void onFinished();
    void fail(const QString& progress, const QString& status);
    void endTransfer();
    void install();
    void installerEnded(const QString& failure);

    DownloadPorts m_ports;
    QNetworkAccessManager m_network;
    QUrl m_url;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<QProcess> m_installer;
    QByteArray m_installerErrors;
    QByteArray m_game;
    QElapsedTimer m_clock;
    QString m_path;
    DownloadView m_view;
    QStringListModel m_downloaded;
    bool m_headersSeen = false;
    bool m_errorPage = false;
};

} // namespace marlix
