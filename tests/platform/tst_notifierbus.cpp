#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "platform/DesktopNotifier.h"

using namespace marlix;

Q_DECLARE_METATYPE(marlix::NoticeTarget)

namespace {

// The desktop's notification service, as much of it as the lobby uses: it numbers what it shows
// and the test clicks one.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList bodies;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString&, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        bodies.append(body);
        // Ids far from the order of the calls, as a busy desktop hands them out.
        return 40 - uint(bodies.size());
    }

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};

} // namespace

class TestNotifierBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void clickGivesWhatItAnnounced();

private:
    QProcess m_bus;
};

void TestNotifierBus::initTestCase()
{
    // A session bus of the test's own, so no desktop of the machine sees the notifications.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {"--session", "--nofork", "--print-address=1", "--address=unix:tmpdir=" + QDir::tempPath()});
    if (!m_bus.waitForStarted())
        QSKIP("dbus-daemon is not on this machine");
    QTRY_VERIFY(m_bus.canReadLine());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
}

void TestNotifierBus::cleanupTestCase()
{
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestNotifierBus::clickGivesWhatItAnnounced()
{
    NotificationService service;
    QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                                            QStringLiteral("desktop"));
    QVERIFY(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));

    DesktopNotifier notifier;
    QSignalSpy clicked(&notifier, &DesktopNotifier::clicked);
    notifier.notify(QStringLiteral("Private message"), QStringLiteral("bob sent you a PM"),
                    {NoticeTarget::Message, "bob", {}, {}});
    notifier.notify(QStringLiteral("Entered Alert"), QStringLiteral("ann entered Card"),
                    {NoticeTarget::Alert, {}, "Card", "ann"});
    // Answered: the service sent the ids, and what it sends later comes after them.
    QTRY_COMPARE(service.bodies.size(), 2);

    // Someone else's notification clicked gives nothing; ours gives what it announced.
    emit service.ActionInvoked(7, QStringLiteral("default"));
    emit service.ActionInvoked(39, QStringLiteral("default"));
    QTRY_COMPARE(clicked.size(), 1);
    auto target = clicked.takeFirst().front().value<NoticeTarget>();
    QCOMPARE(target.kind, NoticeTarget::Message);
    QCOMPARE(target.sender, QByteArray("bob"));
    emit service.ActionInvoked(38, QStringLiteral("default"));
    QTRY_COMPARE(clicked.size(), 1);
    target = clicked.takeFirst().front().value<NoticeTarget>();
    QCOMPARE(target.kind, NoticeTarget::Alert);
    QCOMPARE(target.room + '+' + target.name, QByteArray("Card+ann"));

    // Clicked once, a notification is gone: only the newest one answers now.
    notifier.notify(QStringLiteral("Friend online"), QStringLiteral("amy has connected."), {});
    QTRY_COMPARE(service.bodies.size(), 3);
    emit service.ActionInvoked(38, QStringLiteral("default"));
    emit service.ActionInvoked(39, QStringLiteral("default"));
    emit service.ActionInvoked(37, QStringLiteral("default"));
    QTRY_COMPARE(clicked.size(), 1);
    QCOMPARE(clicked.takeFirst().front().value<NoticeTarget>().kind, NoticeTarget::Lobby);
    QVERIFY(service.bodies.contains(QStringLiteral("bob sent you a PM")));
}

QTEST_GUILESS_MAIN(TestNotifierBus)
#include "tst_notifierbus.moc"
