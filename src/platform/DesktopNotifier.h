#pragma once

#include <QObject>
#include <QSet>

#include "platform/NotificationPort.h"

namespace marlix {

// Notifications through the desktop's notification service on the session bus
// (org.freedesktop.Notifications). Without a session bus or a service nothing is shown and
// nothing waits.
class DesktopNotifier : public QObject, public NotificationPort
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    void notify(const QString& summary, const QString& body) override;

signals:
    // The user clicked one of our notifications.
    void clicked();

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    // Ids of our notifications still on the screen; the service tells every program of every click.
    QSet<uint> m_shown;
};

} // namespace marlix
