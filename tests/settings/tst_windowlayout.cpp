/*
 * Checks the window layout rules with data-driven rows. It covers the bounds a window starts with
 * on a given screen, and whether restored bounds stay on screen or give way to those starting
 * bounds. It also covers the minimum sizes of the window and its panels, the int-overflow check on
 * bounds, and reading a saved layout from an ini file.
 */
#include "TestSuites.h"

#include <limits>

#include <QRect>
#include <QTest>

#include "TempFolder.h"
#include "platform/IniFile.h"
#include "settings/WindowLayout.h"

Q_DECLARE_METATYPE(marlix::WindowLayout)

class TestWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void startingBounds_data();
    void startingBounds();
    void onScreen_data();
    void onScreen();
    void minimumSizes_data();
    void minimumSizes();
    void boundsFit_data();
    void boundsFit();
    void restore_data();
    void restore();

private:
    // Holds the ini file of the restore rows; each row writes the same layout.ini, replacing the
    // previous row's content.
    TempFolder m_folder;
};

void TestWindowLayout::startingBounds_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("expected");
    // The rows match a width centred on the screen and a top at a quarter of the spare height,
    // truncated toward zero: (800 − 750) / 2 = 25 and (600 − 550) / 4 = 12.
    QTest::newRow("800 x 600") << QRect(0, 0, 800, 600) << QRect(25, 12, 750, 550);
    QTest::newRow("1152 x 864") << QRect(0, 0, 1152, 864) << QRect(136, 51, 880, 660);
    // One pixel more than 800 x 600 already takes 880 x 660 even though it overhangs: (801 − 880)
    // / 2 truncates to −39 and (601 − 660) / 4 to −14.
    QTest::newRow("801 x 601: the large size") << QRect(0, 0, 801, 601) << QRect(-39, -14, 880, 660);
    QTest::newRow("641 x 481: the middle size") << QRect(0, 0, 641, 481) << QRect(-54, -17, 750, 550);
    // At 640 x 480 the 764 x 516 size is used: (640 − 764) / 2 = −62 and (480 − 516) / 4 = −9.
    QTest::newRow("640 x 480: the design size") << QRect(0, 0, 640, 480) << QRect(-62, -9, 764, 516);
    // The offsets count from the screen's own origin: 1920 + 136 = 2056.
    QTest::newRow("a second screen to the right") << QRect(1920, 0, 1152, 864) << QRect(2056, 51, 880, 660);
}

void TestWindowLayout::startingBounds()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, expected);
    QCOMPARE(marlix::startingBounds(screen), expected);
}

void TestWindowLayout::onScreen_data()
{
    QTest::addColumn<QRect>("restored");
    QTest::addColumn<QRect>("expected");
    const QRect start(136, 51, 880, 660); // the starting bounds on 1152 x 864
    QTest::newRow("saved bounds on screen are kept") << QRect(3, 2, 772, 561) << QRect(3, 2, 772, 561);
    QTest::newRow("frame may hang over the left edge") << QRect(-4, 2, 772, 561) << QRect(-4, 2, 772, 561);
    QTest::newRow("further left is off screen") << QRect(-5, 2, 772, 561) << start;
    // With a 4-pixel side frame, the left may reach −4 and the right edge 1152 + 2 × 4 = 1160. So
    // 388 + 772 = 1160 is kept and 389 + 772 = 1161 is not.
    QTest::newRow("right edge within twice the frame") << QRect(388, 2, 772, 561) << QRect(388, 2, 772, 561);
    QTest::newRow("beyond the right edge") << QRect(389, 2, 772, 561) << start;
    QTest::newRow("frame may hang over the top") << QRect(3, -23, 772, 561) << QRect(3, -23, 772, 561);
    QTest::newRow("above the top") << QRect(3, -24, 772, 561) << start;
    // With a 23-pixel top frame, the top may reach −23 and the bottom 864 + 2 × 23 = 910. So 349 +
    // 561 = 910 is kept and 350 + 561 is not.
    QTest::newRow("bottom within twice the frame") << QRect(3, 349, 772, 561) << QRect(3, 349, 772, 561);
    QTest::newRow("below the bottom") << QRect(3, 350, 772, 561) << start;
    QTest::newRow("on a screen that is gone") << QRect(2000, 100, 772, 561) << start;
    // A damaged file can hold any number. The farthest bounds that still make a rectangle (its far
    // edge an int, as boundsFit() demands) must not wrap round onto the screen.
    constexpr int kFar = std::numeric_limits<int>::max() - 772;
    QTest::newRow("far right of any screen") << QRect(kFar, 2, 772, 561) << start;
    QTest::newRow("far below any screen") << QRect(3, kFar, 772, 561) << start;
}

void TestWindowLayout::onScreen()
{
    QFETCH(QRect, restored);
    QFETCH(QRect, expected);
    const QRect screen(0, 0, 1152, 864);
    const QSize frame(4, 23);
    QCOMPARE(marlix::formShowBounds(restored, screen, frame), expected);
    // isOnScreen must agree with formShowBounds: it is true exactly when the restored bounds come
    // back unchanged.
    QCOMPARE(marlix::isOnScreen(restored, screen, frame), restored == expected);
}

void TestWindowLayout::minimumSizes_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("expectedClient");
    QTest::addColumn<int>("panelTop");
    QTest::addColumn<int>("expectedPanelTop");
    QTest::addColumn<int>("panelBottom");
    QTest::addColumn<int>("expectedPanelBottom");
    QTest::addColumn<int>("leftside");
    QTest::addColumn<int>("expectedLeftside");
    QTest::newRow("large enough stays") << QSize(900, 700) << QSize(900, 700) << 258 << 258 << 200 << 200 << 300 << 300;
    // The minimums are a client of 764 x 446, a top panel of 77, a bottom panel of 60 and a left
    // side of 232. Smaller values are raised to them and larger ones are kept.
    QTest::newRow("exactly the minimum") << QSize(764, 446) << QSize(764, 446) << 77 << 77 << 60 << 60 << 232 << 232;
    QTest::newRow("saved height of 300, panes too small")
        << QSize(764, 300) << QSize(764, 446) << 20 << 77 << 10 << 60 << 100 << 232;
    QTest::newRow("both sides too small") << QSize(100, 100) << QSize(764, 446) << 76 << 77 << 59 << 60 << 231 << 232;
}

void TestWindowLayout::minimumSizes()
{
    QFETCH(QSize, client);
    QFETCH(int, panelTop);
    QFETCH(int, panelBottom);
    QFETCH(int, leftside);
    // QTEST compares the result with the named column of the current row.
    QTEST(marlix::FormResize(client), "expectedClient");
    QTEST(marlix::panel_topResize(panelTop), "expectedPanelTop");
    QTEST(marlix::panel_bottomResize(panelBottom), "expectedPanelBottom");
    QTEST(marlix::panel_leftside1Resize(leftside), "expectedLeftside");
}

void TestWindowLayout::boundsFit_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("fit");
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    QTest::newRow("defaults") << 3 << 2 << 772 << 561 << true;
    // The far edge is left + width − 1, so most − 771 + 772 − 1 is exactly the largest int and
    // fits; one more overflows.
    QTest::newRow("right edge at the last int") << most - 771 << 2 << 772 << 561 << true;
    QTest::newRow("right edge past it") << most - 770 << 2 << 772 << 561 << false;
    QTest::newRow("bottom edge past it") << 3 << most << 772 << 561 << false;
    // With width 0 the right edge would be least − 1, below the smallest int; width 1 puts it at
    // least itself.
    QTest::newRow("left at the first int, width 0") << least << 2 << 0 << 561 << false;
    QTest::newRow("left at the first int, width 1") << least << 2 << 1 << 561 << true;
}

void TestWindowLayout::boundsFit()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    marlix::WindowLayout layout;
    layout.left = left;
    layout.top = top;
    layout.width = width;
    layout.height = height;
    QTEST(layout.boundsFit(), "fit");
}

void TestWindowLayout::restore_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<marlix::WindowLayout>("expected");
    const marlix::WindowLayout defaults;
    QTest::newRow("no saved layout") << QByteArray() << defaults;
    marlix::WindowLayout saved;
    // These match the keys of the row below one for one; height 300 and the panel sizes 20 and 100
    // lie below the minimums yet are expected unchanged.
    saved.setBounds(QRect(-4, 60, 1000, 300));
    saved.panelTop = 20;
    saved.panelLeftside1 = 100;
    saved.panelCreateTop = 5;
    saved.panelCreateLeft = 6;
    // No checks on reading: the minimum sizes apply as the window takes the values.
    QTest::newRow("every key, as saved")
        << QByteArray("[Setting]\nLeft=-4\nTop=60\nWidth=1000\nHeight=300\npanel_top=20\npanel_leftside1=100\n"
                      "panel_createtop=5\npanel_createleft=6\n")
        << saved;
    // Values that are not plain integers, such as abc, an empty value, 1e3 or x, fall back, and
    // the row expects the whole default layout.
    QTest::newRow("not a number gives the default")
        << QByteArray("[Setting]\nLeft=abc\nTop=\nWidth=1e3\nHeight= 561 \npanel_top=x\n") << defaults;
}

void TestWindowLayout::restore()
{
    QFETCH(QByteArray, content);
    QFETCH(marlix::WindowLayout, expected);
    const QString path = m_folder.path("layout.ini");
    TempFolder::write(path, content);
    QCOMPARE(marlix::RestoreFormPositionGlobal(marlix::IniFile(path)), expected);
}

// Hands the caller a new test object to run and own, since this file defines no main of its own.
QObject* makeTestWindowLayout()
{
    return new TestWindowLayout;
}

#include "tst_windowlayout.moc"
