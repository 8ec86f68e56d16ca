/*
 * Qt Test cases for the options dialog. Opening it is refused without a connection; once
 * connected, changes take effect at once, and the Done button writes them to the settings ini.
 * Restore defaults resets switches and the main window's geometry, and screen-reader actions turn
 * a switch. The switches are tool buttons, read back through their accessible interface with
 * spokenState, and each change is also checked against the session's option state.
 */
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include "settings/ui/Optionsform.h"
#include "support/LobbyWindowFixture.h"

using namespace marlix;
using namespace marlix::test;

class TestOptionsForm : public QObject
{
    Q_OBJECT
private slots:
    void refusedWhileDisconnected();
    void changeAndDone();
    void restoreDefaultsSizesWindow();
    void switchTurnedByScreenReader_data();
    void switchTurnedByScreenReader();
};

namespace {

// Returns nullptr when the dialog is missing or stays hidden, which is the expected result while
// disconnected.
TOptions* openOptions(Lobby& lobby)
{
    lobby.find<QAction>("OtherOptions1")->trigger();
    auto* options = lobby.find<TOptions>("Options");
    return options && options->isVisible() ? options : nullptr;
}

// What a screen reader reads of a switch: a check box, on or off.
QString spokenState(QWidget* button)
{
    // Anything not shown as a checkable check box gives "no switch", so a compare with "On" or
    // "Off" fails instead of passing on a plain button.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    if (node->role() != QAccessible::CheckBox || !node->state().checkable)
        return QStringLiteral("no switch");
    return node->state().checked ? QStringLiteral("On") : QStringLiteral("Off");
}

void typeInto(QComboBox* box, const QString& text)
{
    // Selecting first makes the typed text replace the editable combo's current text rather than
    // add to it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
}

} // namespace

void TestOptionsForm::refusedWhileDisconnected()
{
    Lobby lobby;
    QVERIFY(!openOptions(lobby));
    // Only the prompter's message is expected; the dialog itself never shows.
    QCOMPARE(lobby.prompter.messages, QStringList{"In order to use this feature you must be connected to The Lobby."});
}

void TestOptionsForm::changeAndDone()
{
    Lobby lobby;
    lobby.window->show();
    QVERIFY(lobby.logIn());
    TOptions* options = openOptions(lobby);
    QVERIFY(options);

    auto* pmlog = options->findChild<QToolButton*>(QStringLiteral("image_pmlog"));
    // PmLog starts on, so one click turns it off, both as spoken and in the session options.
    QTest::mouseClick(pmlog, Qt::LeftButton);
    QCOMPARE(spokenState(pmlog), QStringLiteral("Off"));
    QVERIFY(!lobby.window->session().options().isOn(OptionSwitch::PmLog));
    // The third radio button, index 2, is the one that later reads back as Show=2.
    options->findChildren<QRadioButton*>().at(2)->click();
    typeInto(options->findChild<QComboBox*>(QStringLiteral("textsize")), QStringLiteral("11"));
    // The box text size takes a non-numeric value and is saved verbatim.
    typeInto(options->findChild<QComboBox*>(QStringLiteral("boxtextsize")), QStringLiteral("big"));
    // In force at once: the chat panes take the size, the lists keep theirs.
    QCOMPARE(lobby.find<QWidget>("mainchat_gameroom")->font().pointSize(), 11);
    QCOMPARE(lobby.find<QWidget>("listbox_alerts")->font().pointSize(), 8);

    QTest::mouseClick(options->findChild<QPushButton*>(QStringLiteral("button_done")), Qt::LeftButton);
    QVERIFY(!options->isVisible());
    const IniFile ini(lobby.window->session().settings().path());
    QCOMPARE(ini.readString("Setting", "Pmlog"), QByteArray("false"));
    QCOMPARE(ini.readString("Setting", "Show"), QByteArray("2"));
    QCOMPARE(ini.readString("Setting", "Textsize"), QByteArray("11"));
    QCOMPARE(ini.readString("Setting", "Boxtextsize"), QByteArray("big"));
    // Pmalert1 was never touched, yet it is written as well.
    QCOMPARE(ini.readString("Setting", "Pmalert1"), QByteArray("true"));
}

void TestOptionsForm::restoreDefaultsSizesWindow()
{
    Lobby lobby;
    lobby.window->show();
    QVERIFY(lobby.logIn());
    TOptions* options = openOptions(lobby);
    QVERIFY(options);
    auto* pmalert = options->findChild<QToolButton*>(QStringLiteral("image_pmalert1"));
    QCOMPARE(spokenState(pmalert), QStringLiteral("On"));
    QTest::mouseClick(pmalert, Qt::LeftButton);
    QCOMPARE(spokenState(pmalert), QStringLiteral("Off"));
    QTest::mouseClick(options->findChild<QPushButton*>(QStringLiteral("button_restore")), Qt::LeftButton);
    QCOMPARE(spokenState(pmalert), QStringLiteral("On"));
    // Restore also moves and resizes the main window; QTRY waits for the window system to apply
    // the geometry.
    QTRY_COMPARE(lobby.window->frameGeometry(), QRect(3, 2, 800, 591));
    // The close box keeps the changes for the run and writes nothing.
    options->close();
    // The close box saves nothing, so the key reads back empty.
    QCOMPARE(IniFile(lobby.window->session().settings().path()).readString("Setting", "Pmalert1"), QByteArray());
}

void TestOptionsForm::switchTurnedByScreenReader_data()
{
    QTest::addColumn<QString>("action");
    // Each row runs the case once, with the toggle and then the press action.
    QTest::newRow("toggle") << QAccessibleActionInterface::toggleAction();
    QTest::newRow("press") << QAccessibleActionInterface::pressAction();
}

void TestOptionsForm::switchTurnedByScreenReader()
{
    QFETCH(QString, action);
    Lobby lobby;
    lobby.window->show();
    QVERIFY(lobby.logIn());
    TOptions* options = openOptions(lobby);
    QVERIFY(options);
    auto* tourney = options->findChild<QToolButton*>(QStringLiteral("image_tourneyalert1"));
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(tourney)->actionInterface();
    // Fails here if the switch does not offer the action of this row.
    QVERIFY(actions && actions->actionNames().contains(action));
    // The option changes with what the screen reader reads, and only with it.
    for (const bool on : {true, false}) {
        // The switch starts off, so the first action turns it on and the second turns it back off.
        actions->doAction(action);
        QCOMPARE(spokenState(tourney), on ? QStringLiteral("On") : QStringLiteral("Off"));
        QCOMPARE(lobby.window->session().options().isOn(OptionSwitch::TourneyAlert), on);
    }
}

// Creates the application and runs each private slot, the data-driven one once per row.
QTEST_MAIN(TestOptionsForm)
#include "tst_optionsform.moc"
