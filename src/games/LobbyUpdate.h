#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QUrl>

#include "games/SelfUpdate.h"
#include "platform/Port.h"

namespace marlix {

class Prompter;

// Whether the catalogue's lobby version asks this lobby to update: not when the texts are equal,
// nor when either is no number once its dots are gone; otherwise when ours is the smaller number.
bool lobbyUpdateWanted(QByteArrayView own, QByteArrayView offered);

struct LobbyUpdatePorts
{
    Prompter& prompter;
    // This lobby's version, as About and --version show it.
    QByteArray ownVersion;
    // The lobby web site, ending in "/".
    QUrl site;
    // "Automatic Updates", as it is at the moment of asking.
    Port<bool()> automaticUpdates{};
    // Writes the updater out and starts it; false when that failed.
    Port<bool()> startUpdater{};
    // The last self-update: what it went for and how it ended.
    Port<UpdateAttempt()> readAttempt{};
    Port<void(const UpdateAttempt& attempt)> writeAttempt{};
    // Closes the main window: the program ends.
    Port<void()> closeLobby{};
    Port<void(const QUrl& page)> openUrl{};
    // Installed by the system's package manager (installedAsPackage): that manager replaces it,
    // never the lobby itself.
    bool packaged = false;
};

// The lobby's own update: the version check of the catalogue's "vers:" line, the update panel of the
// welcome page and the self-update.
class LobbyUpdate : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* UpdateQuestion = "The Lobby needs to be updated. It will close and install the new "
                                                  "version. Would you like to proceed with the update?";
    static constexpr const char* DownloadLobbyQuestion =
        "You have choosen to download The Lobby. The Lobby will close and download will begin. Would you like to "
        "proceed?";
    static constexpr const char* InstallerPath = "lobby/gwdsetup.exe";
    // Where the site serves the lobby's packages, and what a packaged lobby says of a newer version.
    static constexpr const char* PackagesPath = "lobby/";
    static constexpr const char* NewerVersionNotice = "A newer version of The Lobby (%1) is out. ";
    static constexpr const char* PackagedNotice =
        "This lobby was installed as a package of your system and does not replace itself: update it with "
        "your package manager, or download the new package from %1";
    static constexpr const char* NoUpdaterText =
        "The Lobby could not start its updater, so it stays open and unchanged. Please try again later.";

    explicit LobbyUpdate(LobbyUpdatePorts ports, QObject* parent = nullptr);

    // `panel_downloadlobby`.
    bool panelVisible() const { return m_panelVisible; }

    void versionOffered(QByteArrayView version);
    void autoupdatelobby();
    void DownloadLobby1Click();
    void button_downloadlobbyClick();
    void button_closedownloadlobbyClick();

    // What the player is told of a self-update that did not reach its version.
    static QString failureText(const UpdateAttempt& attempt, QByteArrayView ownVersion);

signals:
    // The update panel is shown in front or hidden; hideNews: the news panel gives way to it.
    void panelChanged(bool visible, bool hideNews);

private:
    void showPanel(bool hideNews);
    // What a packaged lobby does instead of updating itself: it points to the package.
    void tellPackaged();
    // Tells the player once of a self-update that failed; true when one failed on version.
    bool failedOn(QByteArrayView version);

    LobbyUpdatePorts m_ports;
    // The version the catalogue offered last, which a self-update goes for.
    QByteArray m_offered;
    bool m_panelVisible = false;
    // A newer version is told of once; the menu's Download tells again when asked.
    bool m_toldPackaged = false;
};

} // namespace marlix
