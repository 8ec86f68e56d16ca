/*
 * Turns three lobby happenings into desktop notifications. Each body is built from the CP1252
 * names it is given, and each notification carries a NoticeTarget for its click. One private gate
 * decides whether any of them is shown.
 */
#include "settings/DesktopNotices.h"

#include "platform/Cp1252.h"
#include "platform/NotificationPort.h"
#include "settings/OptionsState.h"

namespace marlix {

DesktopNotices::DesktopNotices(NoticePorts ports) : m_ports(std::move(ports)) {}

void DesktopNotices::messageWaiting(QByteArrayView sender)
{
    notify(QStringLiteral("Private message"), fromCp1252(sender) + QStringLiteral(" sent you a PM"),
           {NoticeTarget::Message, sender.toByteArray(), {}, {}});
}

void DesktopNotices::entryAlertQueued(QByteArrayView room, QByteArrayView name)
{
    notify(QStringLiteral("Entered Alert"), fromCp1252(name) + QStringLiteral(" entered ") + fromCp1252(room),
           {NoticeTarget::Alert, {}, room.toByteArray(), name.toByteArray()});
}

void DesktopNotices::friendArrived(QByteArrayView name)
{
    notify(QStringLiteral("Friend online"), fromCp1252(name) + QStringLiteral(" has connected."), {});
}

void DesktopNotices::notify(const QString& summary, const QString& body, const NoticeTarget& target)
{
    // Shown only while the Notify switch is on and the main window is not active; otherwise the
    // notice is dropped, not kept for later.
    if (!m_ports.options.isOn(OptionSwitch::Notify) || m_ports.mainWindowActive())
        return;
    m_ports.notifier.notify(summary, body, target);
}

} // namespace marlix
