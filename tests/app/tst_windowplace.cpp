// The main window's place and size from one start to the next. Run offscreen and on a virtual screen
// under a real window manager (tests/support/with-window-manager.sh), which frames the window after
// it asked for its bounds.

#include <memory>
#include <optional>

#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "app/ui/lobbyform.h"
#include "platform/IniFile.h"
#include "settings/SettingsStore.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using namespace marlix::test;

class TestWindowPlace : public QObject
{
    Q_OBJECT
private slots:
    void restartsKeepTheFrame_data();
    void restartsKeepTheFrame();
    void optionBoundsAtFirstPress_data();
    void optionBoundsAtFirstPress();

private:
    SettingsFolders folders() const
    {
        return {m_dir.filePath(QStringLiteral("appdata")), m_dir.filePath(QStringLiteral("program"))};
    }
    // One start of the program: the main window shown, the login box turned away.
    std::unique_ptr<Tlobby> start();
    void saveBounds(const QRect& bounds);
    WindowLayout saved() const { return SettingsStore(folders()).RestoreFormPositionGlobal(); }

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
};

std::unique_ptr<Tlobby> TestWindowPlace::start()
{
    LobbyConfig config;
    config.serverHost = QStringLiteral("127.0.0.1");
    config.settingsFolders = folders();
    auto window =
        std::make_unique<Tlobby>(config, &m_prompter, [](TfrmConnectionInfo&) { return int(QDialog::Rejected); });
    window->show();
    return window;
}

void TestWindowPlace::saveBounds(const QRect& bounds)
{
    SettingsStore store(folders());
    IniFile ini(store.getinifile());
    QVERIFY(ini.writeAll({{"Setting", "Left", QByteArray::number(bounds.left())},
                          {"Setting", "Top", QByteArray::number(bounds.top())},
                          {"Setting", "Width", QByteArray::number(bounds.width())},
                          {"Setting", "Height", QByteArray::number(bounds.height())}}));
}

void TestWindowPlace::restartsKeepTheFrame_data()
{
    QTest::addColumn<QRect>("savedBounds"); // empty: nothing saved
    QTest::addColumn<QRect>("frame");
    QTest::newRow("first start") << QRect() << QRect(3, 2, 772, 561);
    // Within the offscreen platform's 800 x 600 screen as well.
    QTest::newRow("a place the user chose") << QRect(10, 30, 780, 560) << QRect(10, 30, 780, 560);
}

void TestWindowPlace::restartsKeepTheFrame()
{
    QFETCH(QRect, savedBounds);
    QFETCH(QRect, frame);
    QVERIFY(m_dir.isValid());
    QDir(folders().applicationData).removeRecursively();
    if (!savedBounds.isNull())
        saveBounds(savedBounds);
    std::optional<WindowLayout> firstRun;
    for (int run = 1; run <= 4; ++run) {
        const std::unique_ptr<Tlobby> window = start();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The frame the user sees, title bar included, is where the last run left it.
        QTRY_COMPARE(window->frameGeometry(), frame);
        window->close();
        const WindowLayout written = saved();
        QCOMPARE(written.bounds(), frame);
        // The panes do not creep either.
        QCOMPARE(written, firstRun.value_or(written));
        firstRun = written;
    }
}

void TestWindowPlace::optionBoundsAtFirstPress_data()
{
    QTest::addColumn<bool>("restoreDefaults"); // else "Reset Lobby Location Settings"
    QTest::addColumn<QRect>("frame");
    QTest::newRow("Restore Defaults") << true << QRect(3, 2, 800, 591);
    QTest::newRow("Reset Lobby Location Settings") << false << QRect(3, 2, 772, 561);
}

void TestWindowPlace::optionBoundsAtFirstPress()
{
    QFETCH(bool, restoreDefaults);
    QFETCH(QRect, frame);
    QDir(folders().applicationData).removeRecursively();
    saveBounds(QRect(10, 30, 780, 560));
    const std::unique_ptr<Tlobby> window = start();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_COMPARE(window->frameGeometry(), QRect(10, 30, 780, 560));

    OptionsController& options = window->session().optionsController();
    if (restoreDefaults)
        options.button_restoreClick();
    else
        options.button_resetlobbylocationClick();
    QTRY_COMPARE(window->frameGeometry(), frame);
    window->close();
    const WindowLayout written = saved();
    QCOMPARE(written.bounds(), frame);
    if (restoreDefaults) {
        QCOMPARE(written.panelTop, OptionsController::RestoredPanelTop);
        QCOMPARE(written.panelLeftside1, OptionsController::RestoredPanelLeftside1);
    }
}

QTEST_MAIN(TestWindowPlace)
#include "tst_windowplace.moc"
