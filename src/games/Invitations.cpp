#include "Invitations.h"

namespace marlix {

void Invitations::inviteClick(const QByteArray& selectedPlayer, const QByteArray& game)
{
    if (!game.isEmpty())
        m_ports.sendInvite(selectedPlayer + "|" + game);
}

void Invitations::vexaInviteReceived(QByteArrayView text, QByteArrayView id)
{
    // A player in a game, or one who takes no invitations, never learns of it.
    if (m_ports.gameRunning() || !m_ports.acceptInvitations())
        return;
    m_view = {id.toByteArray(), text.toByteArray(), true};
    emit viewChanged();
}

void Invitations::FlatButton1Click()
{
    m_view.shown = false;
    emit viewChanged();
}

void Invitations::FlatButton2Click()
{
    if (!m_view.shown)
        return;
    m_ports.joinit(m_view.from + " - " + m_view.game);
    FlatButton1Click();
}

} // namespace marlix
