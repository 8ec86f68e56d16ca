#include "ProfileController.h"

namespace marlix {

ProfileController::ProfileController(ProfilePorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{}

void ProfileController::ViewProfileClick(QByteArrayView name)
{
    if (name.isEmpty())
        return;
    // The request is remembered by name, not as a bare flag: a request the server refused (no such
    // player) must not make the next profile that comes unasked, such as the answer to an own
    // edit, open a window.
    m_requested = name.toByteArray();
    m_ports.requestUserInfo(name);
}

void ProfileController::vexaLoginSuccess(const QByteArray& loginPassword)
{
    m_ownPassword = loginPassword;
    m_requested.clear();
    fillOwnPassword();
}

void ProfileController::fillOwnPassword()
{
    TVexaUser* own = m_ports.currentUser();
    if (own && own->Password.isEmpty())
        own->Password = m_ownPassword;
}

void ProfileController::vexaUserInfo(const TVexaUser& user)
{
    TVexaUser* own = m_ports.currentUser();
    const bool isOwn = own == &user;
    if (isOwn)
        fillOwnPassword();
    if (m_requested.isEmpty() || user.UserName != m_requested)
        return;
    m_requested.clear();
    // The window works on a copy: while it is open, the connection goes on and may replace the
    // record it came from.
    TVexaUser shown = user;
    if (!m_ports.execute(shown, isOwn) || !isOwn)
        return;
    TVexaUser* current = m_ports.currentUser();
    if (!current || current->UserName != shown.UserName)
        return;
    *current = std::move(shown);
    m_ports.sendUserUpdate();
    if (current->Password == m_ownPassword)
        return;
    m_ownPassword = current->Password;
    m_ports.passwordChanged(m_ownPassword);
}

} // namespace marlix
