/*
 * Decides whether the lobby should update itself to the version the catalogue offers, and carries
 * the update out. versionOffered is the entry point. failedOn reads the stored attempt record,
 * tells the user once when an earlier update did not reach its version, and clears the record when
 * it no longer applies. lobbyUpdateWanted then compares versions: a packaged lobby is only told
 * where packages are, a repeat after failure or disabled automatic updates only shows the panel,
 * and otherwise the user is asked. autoupdatelobby writes the attempt record before starting the
 * updater, so the restarted lobby can judge it.
 */
#include "LobbyUpdate.h"

#include <optional>

#include "platform/Prompter.h"

namespace marlix {

namespace {

// The dots are dropped and the rest read as one number, so "2.0.1" reads as 201; an empty text or
// any non-digit left over gives no number.
std::optional<qlonglong> dotless(QByteArrayView version)
{
    QByteArray digits = version.toByteArray();
    digits.replace('.', QByteArray());
    bool ok = false;
    const qlonglong number = digits.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(number) : std::nullopt;
}

} // namespace

// Equal texts, or a version on either side that is not a number, never ask for an update; own
// "1.4" and offered "1.5" give 14 < 15, so an update is wanted.
bool lobbyUpdateWanted(QByteArrayView own, QByteArrayView offered)
{
    if (own == offered)
        return false;
    const std::optional<qlonglong> ours = dotless(own);
    const std::optional<qlonglong> theirs = dotless(offered);
    return ours && theirs && *ours < *theirs;
}

LobbyUpdate::LobbyUpdate(LobbyUpdatePorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {}

QString LobbyUpdate::failureText(const UpdateAttempt& attempt, QByteArrayView ownVersion)
{
    const QString target =
        attempt.version.isEmpty()
            ? QStringLiteral("The Lobby could not be updated.")
            : QStringLiteral("The Lobby could not be updated to version %1.").arg(QString::fromLatin1(attempt.version));
    const QString why =
        attempt.failure.isEmpty()
            ? QStringLiteral("It is still version %1.").arg(QString::fromLatin1(ownVersion.toByteArray()))
            : attempt.failure;
    return target + QLatin1Char(' ') + why;
}

bool LobbyUpdate::failedOn(QByteArrayView version)
{
    UpdateAttempt attempt = m_ports.readAttempt();
    // The attempt record names the version the updater went for; matching the running version
    // means the update arrived.
    const bool reached = attempt.version == m_ports.ownVersion;
    // A failure is either a reason the updater wrote, or an attempted version that this lobby is
    // not.
    const bool failed = !attempt.failure.isEmpty() || (!attempt.version.isEmpty() && !reached);
    // Writing told back keeps the message to one showing, across restarts too.
    if (failed && !attempt.told) {
        attempt.told = true;
        m_ports.writeAttempt(attempt);
        m_ports.prompter.showMessage(failureText(attempt, m_ports.ownVersion));
    }
    // Remembered until the catalogue names another version; then that one is asked for afresh.
    if (!attempt.version.isEmpty() && (reached || attempt.version != version)) {
        m_ports.writeAttempt({});
        return false;
    }
    // True only when the failed version is offered again, which keeps versionOffered from asking a
    // second time.
    return failed && attempt.version == version;
}

void LobbyUpdate::versionOffered(QByteArrayView version)
{
    m_offered = version.toByteArray();
    // Runs before the wanted check, so an earlier failure is reported even when no update is
    // wanted now.
    const bool failedBefore = failedOn(version);
    if (!lobbyUpdateWanted(m_ports.ownVersion, version))
        return;
    if (m_ports.packaged) {
        // A packaged lobby is told once per run, however often a version is offered.
        if (!m_toldPackaged)
            tellPackaged();
        return;
    }
    // Asked once: after a failure only the panel offers it, so a broken update is no loop.
    if (failedBefore) {
        showPanel(false);
        return;
    }
    if (!m_ports.automaticUpdates()) {
        showPanel(false);
        return;
    }
    if (m_ports.prompter.askYesNo(QLatin1String(UpdateQuestion)))
        autoupdatelobby();
    else
        showPanel(true);
}

void LobbyUpdate::showPanel(bool hideNews)
{
    m_panelVisible = true;
    emit panelChanged(true, hideNews);
}

void LobbyUpdate::tellPackaged()
{
    m_toldPackaged = true;
    // DownloadLobby1Click can get here with no newer version offered; then only the packages
    // notice is shown.
    const QString newer = lobbyUpdateWanted(m_ports.ownVersion, m_offered)
                              ? QLatin1String(NewerVersionNotice).arg(QString::fromLatin1(m_offered))
                              : QString();
    const QUrl packages = m_ports.site.resolved(QUrl(QLatin1String(PackagesPath)));
    m_ports.prompter.showMessage(newer + QLatin1String(PackagedNotice).arg(packages.toString()));
}

void LobbyUpdate::autoupdatelobby()
{
    if (m_ports.packaged) {
        tellPackaged();
        return;
    }
    // Kept for the lobby that comes back: it tells whether the update reached its version.
    m_ports.writeAttempt({m_offered, {}, false});
    if (!m_ports.startUpdater()) {
        // Nothing would bring the lobby back: it stays, and says why.
        m_ports.writeAttempt({});
        m_ports.prompter.showMessage(QLatin1String(NoUpdaterText));
        return;
    }
    m_ports.closeLobby();
}

void LobbyUpdate::DownloadLobby1Click()
{
    if (m_ports.packaged) {
        tellPackaged();
        return;
    }
    if (m_ports.prompter.askYesNo(QLatin1String(DownloadLobbyQuestion)))
        autoupdatelobby();
}

void LobbyUpdate::button_downloadlobbyClick()
{
    // Opens the installer page, then the lobby closes so the installer can replace it.
    m_ports.openUrl(m_ports.site.resolved(QUrl(QLatin1String(InstallerPath))));
    m_ports.closeLobby();
}

void LobbyUpdate::button_closedownloadlobbyClick()
{
    m_panelVisible = false;
    emit panelChanged(false, false);
}

} // namespace marlix
