#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

#include "platform/Port.h"

namespace marlix {

// What the invitation window shows.
struct InvitationView
{
    QByteArray from; // label_iname
    QByteArray game; // label_igame
    bool shown = false;
};

struct InvitationPorts
{
    Port<void(QByteArrayView text)> sendInvite{};
    // Whether a game program of this lobby runs, and whether the player takes invitations.
    Port<bool()> gameRunning{};
    Port<bool()> acceptInvitations{};
    // The join road, with a game entry.
    Port<void(const QByteArray& entry)> joinit{};
};

// Invitations to a hosted game, sent and received.
class Invitations : public QObject
{
    Q_OBJECT
public:
    explicit Invitations(InvitationPorts ports, QObject* parent = nullptr) : QObject(parent), m_ports(std::move(ports))
    {}

    const InvitationView& view() const { return m_view; }

    // Either invite item, with the player last pressed in a list and the game the item stores.
    void inviteClick(const QByteArray& selectedPlayer, const QByteArray& game);
    void vexaInviteReceived(QByteArrayView text, QByteArrayView id);
    void FlatButton1Click(); // DECLINE
    void FlatButton2Click(); // ACCEPT

signals:
    void viewChanged();

private:
    InvitationPorts m_ports;
    InvitationView m_view;
};

} // namespace marlix
