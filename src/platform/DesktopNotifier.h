#pragma once

#include <QHash>
#include <QObject>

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

    void notify(const QString& summary, const QString& body, const NoticeTarget& target) override;

signals:
    // The user clicked one of our notifications: what it announced.
    void clicked(const marlix::NoticeTarget& target);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    // Our notifications still on the screen by their ids, with what each announced; the service
    // tells every program of every click.
    QHash<uint, NoticeTarget> m_shown;
};

} // namespace marlix
