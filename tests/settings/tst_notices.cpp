/*
 * Checks that DesktopNotices passes a private message, an entry alert and a friend arrival to the
 * notification port only when the Notify switch is on and the window is not active. It also checks
 * that each notice passed on carries a target naming its source. A recording port keeps the
 * summary and body text and the targets in call order. The window-active state comes from a lambda
 * handed in with the options and the port.
 */
#include <QTest>

#include "platform/NotificationPort.h"
#include "settings/DesktopNotices.h"
#include "settings/OptionsState.h"

using namespace marlix;

namespace {

// Joins summary and body with " | " so that one string comparison checks both, and keeps targets
// in a parallel list that shares the same call-order index.
struct RecordedNotifications : NotificationPort
{
    void notify(const QString& summary, const QString& body, const NoticeTarget& target) override
    {
        shown.append(summary + " | " + body);
        targets.append(target);
    }
    QStringList shown;
    QList<NoticeTarget> targets;
};

} // namespace

class TestNotices : public QObject
{
    Q_OBJECT
private slots:
    void notifiesOnlyWhenAway_data();
    void notifiesOnlyWhenAway();
    void eachCarriesWhatItAnnounced();
};

void TestNotices::notifiesOnlyWhenAway_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<QStringList>("shown");
    const QStringList message{"Private message | zoe sent you a PM"};
    const QStringList alert{"Entered Alert | ann entered Card Night"};
    // The friend name reaches the body with its markup untouched, so the expected text keeps the
    // <b> tags.
    const QStringList arrival{"Friend online | <b>amy</b> has connected."};
    QTest::newRow("message, away") << "message" << false << true << message;
    QTest::newRow("alert, away") << "alert" << false << true << alert;
    QTest::newRow("friend, away") << "friend" << false << true << arrival;
    QTest::newRow("message, window active") << "message" << true << true << QStringList();
    QTest::newRow("alert, switched off") << "alert" << false << false << QStringList();
    QTest::newRow("friend, active and off") << "friend" << true << false << QStringList();
}

void TestNotices::notifiesOnlyWhenAway()
{
    QFETCH(QString, event);
    QFETCH(bool, windowActive);
    QFETCH(bool, switchOn);
    QFETCH(QStringList, shown);
    OptionsState options;
    // Notify starts on in a fresh OptionsState, so rows with switchOn true exercise the default
    // and rows with false turn it off.
    QVERIFY(options.isOn(OptionSwitch::Notify));
    options.setOn(OptionSwitch::Notify, switchOn);
    RecordedNotifications notifier;
    // The lambda reports the row's window state; an active window must suppress the notice even
    // while Notify is on.
    DesktopNotices notices({options, notifier, [windowActive] { return windowActive; }});
    if (event == QLatin1String("message"))
        notices.messageWaiting("zoe");
    else if (event == QLatin1String("alert"))
        notices.entryAlertQueued("Card Night", "ann");
    else
        notices.friendArrived("<b>amy</b>");
    QCOMPARE(notifier.shown, shown);
}

void TestNotices::eachCarriesWhatItAnnounced()
{
    OptionsState options;
    RecordedNotifications notifier;
    // The window never reports active and Notify keeps its default, so all three notices pass
    // through and their targets can be read by index.
    DesktopNotices notices({options, notifier, [] { return false; }});
    notices.messageWaiting("bob");
    notices.entryAlertQueued("Card Night", "ann");
    notices.friendArrived("amy");
    QCOMPARE(notifier.targets.size(), 3);
    QCOMPARE(notifier.targets[0].kind, NoticeTarget::Message);
    QCOMPARE(notifier.targets[0].sender, QByteArray("bob"));
    QCOMPARE(notifier.targets[1].kind, NoticeTarget::Alert);
    QCOMPARE(notifier.targets[1].room + '+' + notifier.targets[1].name, QByteArray("Card Night+ann"));
    QCOMPARE(notifier.targets[2].kind, NoticeTarget::Lobby);
}

QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
