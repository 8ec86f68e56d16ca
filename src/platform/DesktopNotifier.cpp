#include "platform/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace marlix {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A notification that nobody reads is replaced by newer ones, not piled up without end.
constexpr int kMostShown = 20;

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifier::notify(const QString& summary, const QString& body, const NoticeTarget& target)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // The body may be read as markup by the service; names and rooms come from the network.
    call << QStringLiteral("The Lobby") << uint(0) << QStringLiteral("dialog-information") << summary
         << body.toHtmlEscaped() << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << QVariantMap()
         << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, target](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            return;
        if (m_shown.size() >= kMostShown)
            m_shown.clear();
        m_shown.insert(reply.value(), target);
    });
}

void DesktopNotifier::actionInvoked(uint id, const QString&)
{
    if (const auto shown = m_shown.constFind(id); shown != m_shown.cend()) {
        const NoticeTarget target = *shown;
        m_shown.erase(shown);
        emit clicked(target);
    }
}

void DesktopNotifier::notificationClosed(uint id, uint)
{
    m_shown.remove(id);
}

} // namespace marlix
