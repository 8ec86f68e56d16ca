#include <QTest>

#include "platform/NotificationPort.h"
#include "settings/DesktopNotices.h"
#include "settings/OptionsState.h"

using namespace marlix;

namespace {

struct RecordedNotifications : NotificationPort
{
    void notify(const QString& summary, const QString& body) override { shown.append(summary + " | " + body); }
    QStringList shown;
};

} // namespace

class TestNotices : public QObject
{
    Q_OBJECT
private slots:
    void notifiesOnlyWhenAway_data();
    void notifiesOnlyWhenAway();
};

void TestNotices::notifiesOnlyWhenAway_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<QStringList>("shown");
    const QStringList message{"Private message | zoe sent you a PM"};
    const QStringList alert{"Entered Alert | ann entered Card Night"};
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
    QVERIFY(options.isOn(OptionSwitch::Notify));
    options.setOn(OptionSwitch::Notify, switchOn);
    RecordedNotifications notifier;
    DesktopNotices notices({options, notifier, [windowActive] { return windowActive; }});
    if (event == QLatin1String("message"))
        notices.messageWaiting("zoe");
    else if (event == QLatin1String("alert"))
        notices.entryAlertQueued("Card Night", "ann");
    else
        notices.friendArrived("<b>amy</b>");
    QCOMPARE(notifier.shown, shown);
}

QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
