#include "LobbyUpdate.h"

#include <optional>

#include "platform/Prompter.h"

namespace marlix {

namespace {

std::optional<qlonglong> dotless(QByteArrayView version)
{
    QByteArray digits = version.toByteArray();
    digits.replace('.', QByteArray());
    bool ok = false;
    const qlonglong number = digits.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(number) : std::nullopt;
}

} // namespace

bool lobbyUpdateWanted(QByteArrayView own, QByteArrayView offered)
{
    if (own == offered)
        return false;
    const std::optional<qlonglong> ours = dotless(own);
    const std::optional<qlonglong> theirs = dotless(offered);
    return ours && theirs && *ours < *theirs;
}

LobbyUpdate::LobbyUpdate(LobbyUpdatePorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {}

void LobbyUpdate::versionOffered(QByteArrayView version)
{
    if (!lobbyUpdateWanted(m_ports.ownVersion, version))
        return;
    m_offered = version.toByteArray();
    if (m_ports.packaged) {
        if (!m_toldPackaged)
            tellPackaged();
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
    const QString newer =
        m_offered.isEmpty() ? QString() : QLatin1String(NewerVersionNotice).arg(QString::fromLatin1(m_offered));
    const QUrl packages = m_ports.site.resolved(QUrl(QLatin1String(PackagesPath)));
    m_ports.prompter.showMessage(newer + QLatin1String(PackagedNotice).arg(packages.toString()));
}

void LobbyUpdate::autoupdatelobby()
{
    if (m_ports.packaged) {
        tellPackaged();
        return;
    }
    // A failed start is not reported: the lobby closes either way, as the player was told.
    m_ports.startUpdater();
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
    m_ports.openUrl(m_ports.site.resolved(QUrl(QLatin1String(InstallerPath))));
    m_ports.closeLobby();
}

void LobbyUpdate::button_closedownloadlobbyClick()
{
    m_panelVisible = false;
    emit panelChanged(false, false);
}

} // namespace marlix
