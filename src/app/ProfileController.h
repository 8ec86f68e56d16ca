#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

#include "platform/Port.h"
#include "wire/VexaUser.h"

namespace marlix {

struct ProfilePorts
{
    // The connection: the own record (null before the first login), and the two profile lines.
    Port<TVexaUser*()> currentUser{};
    Port<void(QByteArrayView name)> requestUserInfo{};
    Port<void()> sendUserUpdate{};
    // The profile window over the record, modal: true when the user confirmed valid input, which the
    // record then holds (`TVexaUserInfoDialog::Execute`).
    Port<bool(TVexaUser& record, bool editable)> execute{};
    // The own profile went out with another password than before.
    Port<void(const QByteArray& password)> passwordChanged{};
};

// Profiles: asking the server for a player's profile, showing the answer, and sending the own profile
// back after the user edited it.
class ProfileController : public QObject
{
    Q_OBJECT
public:
    explicit ProfileController(ProfilePorts ports, QObject* parent = nullptr);

    // "View Profile" in the player and friends menus (`ViewProfile1`, `ViewProfile2`).
    void ViewProfileClick(QByteArrayView name);
    // Whose profile was asked for last and has not come yet; empty when none is awaited.
    const QByteArray& requestedProfile() const { return m_requested; }

    // The server never sends a password back, yet the own profile opens with it and an edit sends it:
    // the password the user logged in with goes into the own record.
    void vexaLoginSuccess(const QByteArray& loginPassword);
    void vexaUserInfo(const TVexaUser& user);

private:
    // Puts the known password into the own record when the server's copy came without one.
    void fillOwnPassword();

    ProfilePorts m_ports;
    QByteArray m_requested;
    QByteArray m_ownPassword;
};

} // namespace marlix
