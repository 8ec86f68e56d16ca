/*
 * Sends moderator commands through the admin port as bar-separated payloads that start with the
 * moderator's own name. Only the kick also tells the moderator, through the prompter, that it was
 * sent.
 */
#include "Moderation.h"

#include "platform/Cp1252.h"
#include "platform/Prompter.h"

namespace marlix {

Moderation::Moderation(ModerationPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {}

void Moderation::send(std::initializer_list<QByteArrayView> parts)
{
    // Every part, the last included, is followed by a bar: "mod" silencing "bob" for 5 minutes
    // sends "mod|SILENCE|bob|5|".
    QByteArray payload = m_ports.ownName() + '|';
    for (QByteArrayView part : parts)
        payload += part.toByteArray() + '|';
    m_ports.sendAdmin(payload);
}

void Moderation::N5Minutes1Click(QByteArrayView target, int minutes)
{
    send({"SILENCE", target, QByteArray::number(minutes)});
}

void Moderation::RemoveSilence1Click(QByteArrayView target)
{
    send({"UNSILENCE", target});
}

void Moderation::Kick1Click(QByteArrayView target)
{
    send({"BOOT", target});
    m_ports.prompter.showMessage(QStringLiteral("You have booted ") + fromCp1252(target) +
                                 QStringLiteral(" off the server"));
}

} // namespace marlix
