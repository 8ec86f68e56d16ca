#pragma once

#include <QByteArrayView>
#include <QString>

#include "platform/Port.h"

namespace marlix {

class NotificationPort;
class OptionsState;
struct NoticeTarget;

struct NoticePorts
{
    const OptionsState& options;
    NotificationPort& notifier;
    // Whether the main window is the active window: the user sees the lobby, so nothing is needed.
    Port<bool()> mainWindowActive{};
};

// Desktop notifications for what waits while the user is elsewhere: a private message, an entry
// alert, a friend's arrival. Each carries what it announced, so that its click opens that message or
// that alert (`TrayController::noticeClicked`), the lobby for an arrival.
class DesktopNotices
{
public:
    explicit DesktopNotices(NoticePorts ports);

    void messageWaiting(QByteArrayView sender);
    void entryAlertQueued(QByteArrayView room, QByteArrayView name);
    void friendArrived(QByteArrayView name);

private:
    void notify(const QString& summary, const QString& body, const NoticeTarget& target);

    NoticePorts m_ports;
};

} // namespace marlix
