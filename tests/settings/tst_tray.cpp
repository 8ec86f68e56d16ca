/*
 * Drives TrayController through its timer tick with hand-set inputs, then checks the picture, hint
 * and mail button it shows and which window a click asks for. The Tray fixture gives the
 * controller ports whose lambdas read the fixture's own alerts and senders on every call, so a
 * test can change those fields between ticks. Click and notification tests tick once first, so the
 * controller has a hint, then change the senders to check that the target is looked up again by
 * name.
 */
#include <QByteArrayList>
#include <QSignalSpy>
#include <QTest>

#include "settings/OptionsState.h"
#include "settings/TrayController.h"

using namespace marlix;

Q_DECLARE_METATYPE(marlix::TrayState)

namespace {

// The tick's inputs as plain values the test sets.
struct Tray
{
    // This works because options, alerts and senders are declared before controller and so already
    // exist. The lambdas capture this, so a copied Tray would still read the original's fields.
    Tray() : controller(ports()) {}

    TrayPorts ports()
    {
        TrayPorts given{options};
        given.alertsWaiting = [this] { return alerts > 0; };
        // QList::value(0) gives an empty QByteArray when no sender waits.
        given.firstWaitingSender = [this] { return senders.value(0); };
        // Gives -1 once the named sender no longer waits; the cast narrows qsizetype to int.
        given.waitingIndexOf = [this](QByteArrayView name) { return static_cast<int>(senders.indexOf(name)); };
        return given;
    }

    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            controller.Timer1Timer();
    }
    // The pictures of the next ticks.
    QList<int> pictures(int count)
    {
        QList<int> shown;
        for (int i = 0; i < count; ++i) {
            controller.Timer1Timer();
            shown.append(controller.state().picture);
        }
        return shown;
    }

    OptionsState options;
    int alerts = 0;
    QByteArrayList senders;
    TrayController controller;
};

} // namespace

class TestTray : public QObject
{
    Q_OBJECT
private slots:
    void alertsBeforeMessages();
    void messageAlertOff();
    void clickTargets_data();
    void clickTargets();
    void noticeTargets_data();
    void noticeTargets();
};

void TestTray::alertsBeforeMessages()
{
    Tray tray;
    QSignalSpy changes(&tray.controller, &TrayController::stateChanged);
    tray.ticks(2);
    QCOMPARE(changes.count(), 0);
    tray.alerts = 1;
    tray.senders = {"amy", "bob"};
    // With an alert waiting, pictures 4 and 5 alternate and the mail button stays hidden although
    // messages wait.
    QCOMPARE(tray.pictures(3), (QList<int>{4, 5, 4}));
    QCOMPARE(tray.controller.state().hint, QStringLiteral("Entered Alert"));
    QVERIFY(!tray.controller.state().mailVisible);
    tray.alerts = 0;
    // Once the alert is gone, pictures 1 and 2 alternate and the hint names the first waiting
    // sender.
    QCOMPARE(tray.pictures(3), (QList<int>{1, 2, 1}));
    QCOMPARE(tray.controller.state().hint, QStringLiteral("amy"));
    QVERIFY(tray.controller.state().mailVisible);
    tray.senders.clear();
    QCOMPARE(tray.pictures(2), (QList<int>{0, 0}));
    QCOMPARE(tray.controller.state(), TrayState());
    // stateChanged fires only on a change: 0 for the idle ticks, 3 + 3 for the alternating
    // pictures and 1 for the return to idle, 7 in all.
    QCOMPARE(changes.count(), 7);
}

void TestTray::messageAlertOff()
{
    Tray tray;
    tray.options.setOn(OptionSwitch::PmAlert, false);
    tray.senders = {"amy"};
    QCOMPARE(tray.pictures(2), (QList<int>{0, 0}));
    QVERIFY(!tray.controller.state().mailVisible);
    QSignalSpy main(&tray.controller, &TrayController::mainWindowWanted);
    tray.controller.systrayiconClick();
    QCOMPARE(main.count(), 1);
}

void TestTray::clickTargets_data()
{
    QTest::addColumn<int>("alerts");
    QTest::addColumn<QByteArrayList>("sendersAtTick");
    QTest::addColumn<QByteArrayList>("sendersAtClick");
    QTest::addColumn<QString>("target");
    QTest::newRow("alert waits") << 1 << QByteArrayList{"amy"} << QByteArrayList{"amy"} << "alert";
    // The tick hinted amy, and bob arrived in front before the click, so amy's message is opened
    // at index 1.
    QTest::newRow("message of the hint") << 0 << QByteArrayList{"amy"} << QByteArrayList{"bob", "amy"} << "message 1";
    // amy was read between tick and click, so the click falls back to the main window.
    QTest::newRow("hint's message read meanwhile") << 0 << QByteArrayList{"amy"} << QByteArrayList{"bob"} << "main";
    QTest::newRow("idle") << 0 << QByteArrayList{} << QByteArrayList{} << "main";
}

void TestTray::clickTargets()
{
    QFETCH(int, alerts);
    QFETCH(QByteArrayList, sendersAtTick);
    QFETCH(QByteArrayList, sendersAtClick);
    QFETCH(QString, target);
    Tray tray;
    tray.alerts = alerts;
    tray.senders = sendersAtTick;
    tray.ticks(1);
    tray.senders = sendersAtClick;
    QString reached;
    connect(&tray.controller, &TrayController::enteredAlertWanted, this, [&] { reached = QStringLiteral("alert"); });
    connect(&tray.controller, &TrayController::privateMessageWanted, this,
            [&](int index) { reached = QStringLiteral("message %1").arg(index); });
    connect(&tray.controller, &TrayController::mainWindowWanted, this, [&] { reached = QStringLiteral("main"); });
    tray.controller.systrayiconClick();
    QCOMPARE(reached, target);
    // The mail button is checked only without alerts, where it must reach the same target as the
    // icon.
    if (alerts == 0) {
        reached.clear();
        tray.controller.button_mailMouseUp();
        QCOMPARE(reached, target);
    }
}

void TestTray::noticeTargets_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<QString>("target");
    QTest::newRow("the message announced") << int(NoticeTarget::Message) << QByteArray("bob") << "message 1";
    QTest::newRow("message read meanwhile") << int(NoticeTarget::Message) << QByteArray("cy") << "main";
    QTest::newRow("the alert announced") << int(NoticeTarget::Alert) << QByteArray() << "alert Card ann";
    QTest::newRow("an arrival") << int(NoticeTarget::Lobby) << QByteArray() << "main";
}

void TestTray::noticeTargets()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, sender);
    QFETCH(QString, target);
    // An alert waits and the tray shows it: a notification opens what it announced all the same.
    Tray tray;
    tray.alerts = 1;
    tray.senders = {"amy", "bob"};
    tray.ticks(1);
    QString reached;
    connect(&tray.controller, &TrayController::enteredAlertWanted, this, [&] { reached = QStringLiteral("oldest"); });
    connect(&tray.controller, &TrayController::alertWanted, this, [&](const QByteArray& room, const QByteArray& name) {
        reached = QStringLiteral("alert ") + QString::fromLatin1(room + ' ' + name);
    });
    connect(&tray.controller, &TrayController::privateMessageWanted, this,
            [&](int index) { reached = QStringLiteral("message %1").arg(index); });
    connect(&tray.controller, &TrayController::mainWindowWanted, this, [&] { reached = QStringLiteral("main"); });
    // The third and fourth fields come back as room and name in alertWanted. A message notice
    // looks its sender up in {amy, bob}, so bob is index 1 and cy is not found.
    tray.controller.noticeClicked({NoticeTarget::Kind(kind), sender, "Card", "ann"});
    QCOMPARE(reached, target);
}

QTEST_GUILESS_MAIN(TestTray)
#include "tst_tray.moc"
