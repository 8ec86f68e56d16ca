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

void LobbyUpdate::autoupdatelobby()
{
    // A failed start is not reported: the lobby closes either way, as the player was told.
    m_ports.startUpdater();
    m_ports.closeLobby();
}

void LobbyUpdate::DownloadLobby1Click()
{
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
