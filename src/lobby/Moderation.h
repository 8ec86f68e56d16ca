#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

#include "platform/Port.h"

namespace marlix {

class Prompter;

struct ModerationPorts
{
    Prompter& prompter;
    // The connection: the moderator command keyword and its access code are put in front.
    Port<void(QByteArrayView payload)> sendAdmin{};
    // The moderator's own user name.
    Port<QByteArray()> ownName{};
};

// A moderator silences a player for a while, lifts a silence or removes a player from the server.
// The server checks the right to do so; the client only sends and awaits no answer.
class Moderation : public QObject
{
    Q_OBJECT
public:
    explicit Moderation(ModerationPorts ports, QObject* parent = nullptr);

    // "5 Minutes", "30 Minutes" and "60 Minutes" under "Silence": the item's minutes.
    void N5Minutes1Click(QByteArrayView target, int minutes);
    void RemoveSilence1Click(QByteArrayView target);
    void Kick1Click(QByteArrayView target);

private:
    void send(std::initializer_list<QByteArrayView> parts);

    ModerationPorts m_ports;
};

} // namespace marlix
