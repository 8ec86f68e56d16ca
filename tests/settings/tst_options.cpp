/*
 * Drives OptionsController through its click and box handlers against a real SettingsStore in a
 * temporary folder, then checks what it signals, what it asks of its ports and what reaches the
 * file. The Options helper wires each port either to the store or to fields it counts, and spies
 * on the controller's font, bounds, show and hide signals. Changes stay in the controller until
 * the done button saves them through the saveOptions port and hides the dialog. Restore and the
 * reset buttons emit new bounds and fonts, and the settings dialog is refused with a message while
 * disconnected.
 */
#include <optional>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "settings/OptionsController.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using marlix::test::ScriptedPrompter;

// Lets data rows and spied signal arguments carry optional sizes and ViewFonts inside QVariant.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(marlix::ViewFonts)

namespace {

// The controller over a real settings file in a temporary folder, connected unless told otherwise.
struct Options
{
    // Member order matters: dir, prompter, store and connected are declared before controller, so
    // the paths and the prompter that ports() refers to already exist inside the initializer list.
    // The spies are declared after the controller they watch.
    Options()
        : store(SettingsFolders{dir.filePath(QStringLiteral("appdata")), dir.filePath(QStringLiteral("program"))}),
          controller(ports()), fonts(&controller, &OptionsController::viewFontsChanged),
          bounds(&controller, &OptionsController::boundsWanted), shown(&controller, &OptionsController::showWanted),
          hidden(&controller, &OptionsController::hideWanted)
    {
        // getinifile settles the settings path; as the store tests show, it makes the folder but
        // no file, so later checks can tell whether anything was written.
        store.getinifile();
        // Only these two families count as installed, which lets the font rows tell a listed
        // family from a typed prefix.
        controller.setInstalledFonts({QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")});
    }

    OptionsPorts ports()
    {
        // The lambdas capture this and read fields at call time, so changing connected after
        // construction still takes effect. The save ports fail the test when the store reports a
        // failed write, and setPmPositions records what the controller pushes.
        OptionsPorts given{prompter};
        given.connected = [this] { return connected; };
        given.saveOptions = [this](const OptionsState& options) { QVERIFY(store.saveOptions(options)); };
        given.savePmPositions = [this](const PmPositions& positions) { QVERIFY(store.savePmPositions(positions)); };
        given.setPmPositions = [this](const PmPositions& positions) { pmPositions = positions; };
        given.editOwnProfile = [this] { ++profileRequests; };
        return given;
    }

    // Reads the first argument of the latest viewFontsChanged emission, or an empty ViewFonts when
    // there was none.
    ViewFonts lastFonts() const { return fonts.isEmpty() ? ViewFonts{} : fonts.last().at(0).value<ViewFonts>(); }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    SettingsStore store;
    bool connected = true;
    std::optional<PmPositions> pmPositions;
    int profileRequests = 0;
    OptionsController controller;
    QSignalSpy fonts;
    QSignalSpy bounds;
    QSignalSpy shown;
    QSignalSpy hidden;
};

} // namespace

class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void settingsRefusedWhileDisconnected_data();
    void settingsRefusedWhileDisconnected();
    void boxesChangeViews_data();
    void boxesChangeViews();
    void switchClickTogglesAndLoadSetsPolarity();
    void doneWritesAndHides();
    void restoreDefaults();
    void resets();
    void editAsksForOwnProfile();
};

// QSignalSpy can only record arguments whose types are registered with the meta-type system.
void TestOptions::initTestCase()
{
    qRegisterMetaType<ViewFonts>();
    qRegisterMetaType<std::optional<int>>();
}

void TestOptions::settingsRefusedWhileDisconnected_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected") << true;
    QTest::newRow("disconnected") << false;
}

void TestOptions::settingsRefusedWhileDisconnected()
{
    QFETCH(bool, connected);
    Options options;
    options.connected = connected;
    // When connected, the dialog is requested once through showWanted; when disconnected, nothing
    // is shown and the prompter receives the one message instead.
    options.controller.OtherOptions1Click();
    QCOMPARE(options.shown.count(), connected ? 1 : 0);
    QCOMPARE(options.prompter.messages,
             connected ? QStringList()
                       : QStringList{"In order to use this feature you must be connected to The Lobby."});
}

void TestOptions::boxesChangeViews_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("viewsChange");
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<std::optional<int>>("chatSize");
    QTest::addColumn<std::optional<int>>("boxSize");
    // Each row names the box, the typed text, whether the views change and the ViewFonts expected.
    // A valid size fills only its own field and leaves the other parts empty, while zero,
    // non-numeric sizes and a font outside the installed list emit nothing.
    QTest::newRow("text size, a number") << QByteArray("textsize") << QByteArray("11") << true << QByteArray()
                                         << std::optional(11) << std::optional<int>();
    QTest::newRow("text size, not a number") << QByteArray("textsize") << QByteArray("big") << false << QByteArray()
                                             << std::optional<int>() << std::optional<int>();
    QTest::newRow("list size, a number") << QByteArray("boxtextsize") << QByteArray("14") << true << QByteArray()
                                         << std::optional<int>() << std::optional(14);
    QTest::newRow("list size, zero") << QByteArray("boxtextsize") << QByteArray("0") << false << QByteArray()
                                     << std::optional<int>() << std::optional<int>();
    QTest::newRow("font in the list") << QByteArray("combo_fonts") << QByteArray("DejaVu Serif") << true
                                      << QByteArray("DejaVu Serif") << std::optional<int>() << std::optional<int>();
    QTest::newRow("font typed, not in the list") << QByteArray("combo_fonts") << QByteArray("DejaVu Ser") << false
                                                 << QByteArray() << std::optional<int>() << std::optional<int>();
}

void TestOptions::boxesChangeViews()
{
    QFETCH(QByteArray, box);
    QFETCH(QByteArray, text);
    QFETCH(bool, viewsChange);
    QFETCH(QByteArray, family);
    QFETCH(std::optional<int>, chatSize);
    QFETCH(std::optional<int>, boxSize);
    Options options;
    OptionsController& controller = options.controller;
    if (box == "textsize")
        controller.changetextsize(text);
    else if (box == "boxtextsize")
        controller.changeboxtextsize(text);
    else
        controller.changefonts(text);
    QCOMPARE(options.fonts.count(), viewsChange ? 1 : 0);
    if (viewsChange)
        QCOMPARE(options.lastFonts(), (ViewFonts{family, chatSize, boxSize}));
    // The box keeps what was typed, and done writes it whatever the views made of it.
    controller.button_doneClick();
    const OptionsState saved = options.store.loadinifile().options;
    // Whichever box was used, the saved field holds the raw text, so "big", "0" and the partial
    // font name all come back exactly as typed.
    QCOMPARE(box == "textsize" ? saved.textSize : box == "boxtextsize" ? saved.boxTextSize : saved.textFont, text);
}

void TestOptions::switchClickTogglesAndLoadSetsPolarity()
{
    Options options;
    OptionsController& controller = options.controller;
    QSignalSpy changed(&controller, &OptionsController::optionsChanged);
    // PmAlert starts on and TourneyAlert starts off, so one click each turns them off and on, and
    // each click emits optionsChanged once.
    controller.switchClick(OptionSwitch::PmAlert);
    controller.switchClick(OptionSwitch::TourneyAlert);
    QVERIFY(!controller.options().isOn(OptionSwitch::PmAlert));
    QVERIFY(controller.options().isOn(OptionSwitch::TourneyAlert));
    QCOMPARE(changed.count(), 2);
    // The upper-case control name still finds PmAlert and the value 1 turns it back on;
    // image_nothing matches no switch.
    controller.setimage("IMAGE_PMALERT1", 1);
    controller.setimage("image_nothing", 0);
    QVERIFY(controller.options().isOn(OptionSwitch::PmAlert));
    // Nothing reaches the file before done.
    QVERIFY(!QFile::exists(options.store.path()));
}

void TestOptions::doneWritesAndHides()
{
    Options options;
    OptionsController& controller = options.controller;
    // 2 selects ShowNone, and the following 7 leaves the saved choice at ShowNone.
    controller.radiogroup_showClick(2);
    controller.radiogroup_showClick(7);
    controller.switchClick(OptionSwitch::Updates);
    // Updates starts on, so one click saves it off. The saved state must then equal the
    // controller's state in every field, the colours included.
    controller.setTextColor(QColor(0xFF, 0x80, 0x00));
    controller.setActionColor(Qt::red);
    controller.button_doneClick();
    // Done both hides the dialog and writes the file, which is read back through a fresh load.
    QCOMPARE(options.hidden.count(), 1);
    const OptionsState saved = options.store.loadinifile().options;
    QCOMPARE(saved, controller.options());
    QCOMPARE(saved.show, NoticesChoice::ShowNone);
    QVERIFY(!saved.isOn(OptionSwitch::Updates));
    QCOMPARE(saved.actionColor, QColor(Qt::red));
}

void TestOptions::restoreDefaults()
{
    Options options;
    OptionsController& controller = options.controller;
    OptionsState changed;
    // Every switch is moved away from its default before loading, so restore has something to undo
    // on each of them.
    for (int i = 0; i < kOptionSwitchCount; ++i)
        changed.toggle(static_cast<OptionSwitch>(i));
    changed.show = NoticesChoice::ShowOnlyFriends;
    changed.textColor = Qt::red;
    changed.textFont = "DejaVu Serif";
    changed.textSize = "12";
    changed.boxTextSize = "big";
    controller.loadinifile(changed);
    // Clears the emissions caused by loading, so the counts below see only what restore emits.
    options.fonts.clear();
    controller.button_restoreClick();

    OptionsState expected;
    // Restore returns every field to its default except PmLog, LobbyAlerts and LobbyAlertsSound,
    // which keep the off state that toggling gave them.
    for (OptionSwitch kept : {OptionSwitch::PmLog, OptionSwitch::LobbyAlerts, OptionSwitch::LobbyAlertsSound})
        expected.setOn(kept, false);
    QCOMPARE(controller.options(), expected);
    QCOMPARE(options.bounds.count(), 1);
    // Restore asks for one set of bounds: the main rectangle plus two optional values, which are
    // 258 and 232 here.
    QCOMPARE(options.bounds.first().at(0).toRect(), QRect(3, 2, 800, 591));
    QCOMPARE(options.bounds.first().at(1).value<std::optional<int>>(), std::optional(258));
    QCOMPARE(options.bounds.first().at(2).value<std::optional<int>>(), std::optional(232));
    // The list size, then the chat size; "MS Sans Serif" is not installed here, so the font stays.
    QCOMPARE(options.fonts.count(), 2);
    QCOMPARE(options.fonts.at(0).at(0).value<ViewFonts>(), (ViewFonts{{}, {}, 8}));
    QCOMPARE(options.fonts.at(1).at(0).value<ViewFonts>(), (ViewFonts{{}, 8, {}}));
    // Not written until done.
    QVERIFY(!QFile::exists(options.store.path()));
}

void TestOptions::resets()
{
    Options options;
    OptionsController& controller = options.controller;
    QVERIFY(options.store.savePmPositions({1, 2, 3, 4}).ok);
    controller.button_resetpmClick();
    // Reset pushes the default positions to the open windows and also saves them, replacing the 1,
    // 2, 3, 4 written before.
    QCOMPARE(options.pmPositions, std::optional(PmPositions{165, 171, 232, 239}));
    QCOMPARE(options.store.readPmPositions(), (PmPositions{165, 171, 232, 239}));
    controller.button_resetlobbylocationClick();
    QCOMPARE(options.bounds.count(), 1);
    // The lobby location reset emits its own rectangle and leaves the second value empty, unlike
    // restore.
    QCOMPARE(options.bounds.first().at(0).toRect(), QRect(3, 2, 772, 561));
    QCOMPARE(options.bounds.first().at(1).value<std::optional<int>>(), std::optional<int>());
}

void TestOptions::editAsksForOwnProfile()
{
    Options options;
    options.controller.button_editClick();
    // The counter shows that the edit button called the editOwnProfile port exactly once.
    QCOMPARE(options.profileRequests, 1);
}

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
