/*
 * Checks that with a session bus address that leads nowhere, notify returns and no click is ever
 * raised.
 */
#include <QSignalSpy>
#include <QTest>

#include "platform/DesktopNotifier.h"

using namespace marlix;

class TestNotifier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noBusShowsNothingAndWaitsForNothing();
};

// Runs before any test function, so the address is in place before the notifier exists.
void TestNotifier::initTestCase()
{
    // A bus address that leads nowhere, as on a machine without a desktop session.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
}

void TestNotifier::noBusShowsNothingAndWaitsForNothing()
{
    DesktopNotifier notifier;
    QSignalSpy clicked(&notifier, &DesktopNotifier::clicked);
    notifier.notify(QStringLiteral("Private message"), QStringLiteral("zoe sent you a PM"), {});
    // One pass of the event loop lets any queued reply or signal arrive before the clicks are
    // counted.
    QCoreApplication::processEvents();
    QCOMPARE(clicked.count(), 0);
}

QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
