#pragma once

#include <QByteArrayView>
#include <QString>

#include "platform/Port.h"

namespace marlix {

class NotificationPort;
class OptionsState;

struct NoticePorts
{
    const OptionsState& options;
    NotificationPort& notifier;
    // Whether the main window is the active window: the user sees the lobby, so nothing is needed.
    Port<bool()> mainWindowActive{};
};

// Desktop notifications for what waits while the user is elsewhere: a private message, an entry
// alert, a friend's arrival. Clicking one does what a tray click does (the window layer connects it).
class DesktopNotices
{
public:
    explicit DesktopNotices(NoticePorts ports);

    void messageWaiting(QByteArrayView sender);
    void entryAlertQueued(QByteArrayView room, QByteArrayView name);
    void friendArrived(QByteArrayView name);

private:
    void notify(const QString& summary, const QString& body);

    NoticePorts m_ports;
};

} // namespace marlix
