/*
 * Tests SettingsStore against real files in temporary folders. The cases cover where the settings
 * file lives, how an old file beside the program is moved, and what a fresh or hand-written file
 * loads as. They also cover how lists, the remembered login and options are written and read back,
 * and what closing writes. Fixture builds a store over a data folder and a bin folder and calls
 * getinifile first, which fixes the path without creating the file. Writes report ok with an error
 * string, and values from a failed write stay in force for later reads and for the next successful
 * write.
 */
#include "TestSuites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "TempFolder.h"
#include "settings/ColorText.h"
#include "settings/SettingsStore.h"
#include "wire/EncryptIt.h"

using marlix::OptionSwitch;

namespace {

// One user's settings in temporary folders: the application-data folder and the program's folder.
class Fixture
{
public:
    // The bin folder is made by hand; getinifile makes the data folder itself, as location shows,
    // but not the file.
    Fixture() : store({m_folder.path("data"), m_folder.path("bin")})
    {
        QDir().mkpath(m_folder.path("bin"));
        store.getinifile();
    }

    // The store puts its file in a Marlix subfolder under the data folder.
    QString settingsPath() const { return m_folder.path("data/Marlix/marlixlobby.ini"); }
    QString oldPath() const { return m_folder.path("bin/marlixlobby.ini"); }
    QString folderPath(const QString& name) const { return m_folder.path(name); }
    void writeSettings(const QByteArray& content) const { TempFolder::write(settingsPath(), content); }
    QByteArray settings() const { return TempFolder::read(settingsPath()); }

private:
    // Declared before store, so the folder exists when the store is built from its paths and is
    // removed only after the store is destroyed.
    TempFolder m_folder;

public:
    marlix::SettingsStore store;
};

} // namespace

Q_DECLARE_METATYPE(marlix::LoadedSettings)

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void location();
    void migration_data();
    void migration();
    void defaults();
    void switchPolarity_data();
    void switchPolarity();
    void loadedValues_data();
    void loadedValues();
    void lists_data();
    void lists();
    void shrunkList();
    void hugeCountIsBounded();
    void listsWrittenAndReadBack();
    void passwordRoundTrip_data();
    void passwordRoundTrip();
    void passwordNotSaved();
    void passwordTheFileCannotHold();
    void optionsRoundTrip();
    void optionsWrittenInOrder();
    void restoreDefaultsKeepsThreeSwitches();
    void switchControlNames();
    void closeWritesLayoutPositionsAndFlags();
    void closeDeletesDownloadsEvenWhenWritingFails();
    void unsavedKeysStayInForce();
    void singleKeys();
};

void TestSettingsStore::location()
{
    TempFolder folder;
    // Despite the trailing slash on the data path, the returned path must match the plain folder
    // path.
    marlix::SettingsStore store({folder.path("data/"), folder.path("bin")});
    QCOMPARE(store.getinifile(), folder.path("data/Marlix/marlixlobby.ini"));
    QVERIFY(QFileInfo(folder.path("data/Marlix")).isDir());
    // Nothing is written until the first change.
    QVERIFY(!QFileInfo::exists(store.path()));
}

void TestSettingsStore::migration_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<bool>("newFile");
    QTest::addColumn<QByteArray>("expectedSettings");
    QTest::addColumn<bool>("oldFileRemains");
    // Each row gives which files exist beforehand, the text expected at the new location and
    // whether the old file remains. An old file alone is moved, when both exist the new one is
    // read and the old one is kept, and with neither no file appears.
    QTest::newRow("old file moved") << true << false << QByteArray("[Setting]\nName=old\n") << false;
    QTest::newRow("settings folder wins, old file left alone")
        << true << true << QByteArray("[Setting]\nName=new\n") << true;
    QTest::newRow("no file anywhere") << false << false << QByteArray() << false;
}

void TestSettingsStore::migration()
{
    QFETCH(bool, oldFile);
    QFETCH(bool, newFile);
    TempFolder folder;
    QDir().mkpath(folder.path("bin"));
    QDir().mkpath(folder.path("data/Marlix"));
    if (oldFile)
        TempFolder::write(folder.path("bin/marlixlobby.ini"), "[Setting]\nName=old\n");
    if (newFile)
        TempFolder::write(folder.path("data/Marlix/marlixlobby.ini"), "[Setting]\nName=new\n");
    marlix::SettingsStore store({folder.path("data"), folder.path("bin")});
    QTEST(TempFolder::read(store.getinifile()), "expectedSettings");
    QTEST(QFileInfo::exists(folder.path("bin/marlixlobby.ini")), "oldFileRemains");
    // The data folder must hold exactly one file when any file existed and none otherwise, hidden
    // files included, so a move leaves no copy behind.
    QCOMPARE(QDir(folder.path("data/Marlix")).entryList(QDir::Files | QDir::Hidden).size(), oldFile || newFile ? 1 : 0);
}

void TestSettingsStore::defaults()
{
    Fixture fixture;
    const marlix::LoadedSettings loaded = fixture.store.loadinifile();
    QCOMPARE(loaded.assist, QByteArray());
    // An empty Assist value still counts as on.
    QVERIFY(marlix::assistOn(loaded.assist));
    QVERIFY(loaded.friends.isEmpty());
    QVERIFY(loaded.ignored.isEmpty());
    QVERIFY(loaded.favs.isEmpty());
    const marlix::OptionsState& options = loaded.options;
    QCOMPARE(options.show, marlix::NoticesChoice::ShowAll);
    for (int i = 0; i < marlix::kOptionSwitchCount; ++i) {
        const auto option = static_cast<OptionSwitch>(i);
        // Every switch defaults to on except SentWithEnter and TourneyAlert.
        const bool offByDefault = option == OptionSwitch::SentWithEnter || option == OptionSwitch::TourneyAlert;
        QCOMPARE(options.isOn(option), !offByDefault);
    }
    QCOMPARE(options.textColor, QColor(Qt::black));
    QCOMPARE(options.actionColor, QColor(Qt::black));
    QCOMPARE(options.textFont, QByteArray());
    // A file without Textfont loads an empty font, while a default OptionsState saves a named
    // font, as optionsWrittenInOrder shows; for that reason loadedValues sets textFont empty for
    // missing keys.
    QCOMPARE(options.textSize, QByteArray("8"));
    QCOMPARE(options.boxTextSize, QByteArray("8"));
    for (const QByteArray& flag : loaded.expanded)
        QCOMPARE(flag, QByteArray("1"));
    // A file without the four position keys loads these values, the same ones the reset button
    // writes.
    QCOMPARE(loaded.pmPositions, (marlix::PmPositions{165, 171, 232, 239}));
    QCOMPARE(fixture.store.RestoreFormPositionGlobal(), marlix::WindowLayout());
    const marlix::RememberedLogin login = fixture.store.readLogin();
    QVERIFY(login.name.isEmpty() && login.password.isEmpty() && !login.save);
    // Reading creates no file.
    QVERIFY(!QFileInfo::exists(fixture.settingsPath()));
}

void TestSettingsStore::switchPolarity_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("onUnlessFalse");
    QTest::addColumn<bool>("onlyIfTrue");
    // There are two readings. Assist and most switches are on unless the text is exactly "false",
    // while OnlyIfTrue switches are on only for exactly "true". Case matters, and a quoted false
    // also reads as false.
    QTest::newRow("true") << QByteArray("true") << true << true;
    QTest::newRow("false") << QByteArray("false") << false << false;
    QTest::newRow("TRUE") << QByteArray("TRUE") << true << false;
    QTest::newRow("FALSE") << QByteArray("FALSE") << true << false;
    QTest::newRow("1") << QByteArray("1") << true << false;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("empty") << QByteArray("") << true << false;
    QTest::newRow("quoted false") << QByteArray("\"false\"") << false << false;
}

void TestSettingsStore::switchPolarity()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, onUnlessFalse);
    QFETCH(bool, onlyIfTrue);
    Fixture fixture;
    // The same text is written for Assist and for every switch key, so each reading is checked on
    // every switch in one file.
    QByteArray content = "[Setting]\nAssist=" + stored + "\n";
    for (int i = 0; i < marlix::kOptionSwitchCount; ++i)
        content += QByteArray(marlix::optionSwitchInfo(static_cast<OptionSwitch>(i)).key) + '=' + stored + '\n';
    fixture.writeSettings(content);
    const marlix::LoadedSettings loaded = fixture.store.loadinifile();
    QCOMPARE(marlix::assistOn(loaded.assist), onUnlessFalse);
    for (int i = 0; i < marlix::kOptionSwitchCount; ++i) {
        const marlix::OptionSwitchInfo& info = marlix::optionSwitchInfo(static_cast<OptionSwitch>(i));
        const bool onlyIfTrueSwitch =
            info.option == OptionSwitch::SentWithEnter || info.option == OptionSwitch::TourneyAlert;
        // Also pins which switches carry OnlyIfTrue, so giving another switch that polarity fails
        // here.
        QCOMPARE(info.polarity == marlix::SwitchPolarity::OnlyIfTrue, onlyIfTrueSwitch);
        QVERIFY2(loaded.options.isOn(info.option) == (onlyIfTrueSwitch ? onlyIfTrue : onUnlessFalse), info.key);
    }
}

void TestSettingsStore::loadedValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<marlix::LoadedSettings>("expected");

    marlix::LoadedSettings values;
    values.assist = "false";
    values.options.show = marlix::NoticesChoice::ShowNone;
    values.options.textColor = QColor(0xFF, 0x80, 0x00);
    values.options.actionColor = QColor(Qt::red);
    values.options.textFont = "DejaVu Sans";
    values.options.textSize = "11";
    values.options.boxTextSize = "14";
    values.expanded = {"2", "1", "", "2", "1", "1", "x"};
    values.pmPositions = {10, 20, 30, 40};
    // Section and key names match without regard to case, as SETTING and assist show. Each
    // expansion flag keeps only the first character of its value, so 2abc reads 2 and xyz reads x.
    // An empty value stays empty, and a missing key reads 1.
    QTest::newRow("values as stored")
        << QByteArray("[SETTING]\nassist=false\nShow=2\nTextcolor=$000080FF\nActioncolor=clred\n"
                      "Textfont=DejaVu Sans\nTextsize=11\nBoxtextsize=14\nPmfromleft=10\nPmfromtop=20\n"
                      "Pmtoleft=30\nPmtotop=40\n[expanded]\nFavorite=2abc\nDice=\nCard=2\nZedLadder=xyz\n")
        << values;

    // What the file gives for keys it lacks.
    marlix::LoadedSettings missing;
    missing.options.textFont = "";
    // A Show value outside the known choices loads as the default, ShowAll.
    QTest::newRow("a notices choice that does not exist") << QByteArray("[Setting]\nShow=7\n") << missing;

    marlix::LoadedSettings broken = missing;
    // Non-numeric text is kept for the sizes, empty text included, while Show, the colours and
    // Pmtotop fall back to their defaults; 239 is that default.
    broken.options.textSize = "abc";
    broken.options.boxTextSize = "";
    broken.pmPositions.toTop = 239;
    QTest::newRow("texts that are no values")
        << QByteArray("[Setting]\nShow=abc\nTextcolor=nonsense\nActioncolor=\nTextsize=abc\nBoxtextsize=\n"
                      "Pmtotop=xyz\n")
        << broken;
}

void TestSettingsStore::loadedValues()
{
    QFETCH(QByteArray, content);
    QFETCH(marlix::LoadedSettings, expected);
    Fixture fixture;
    fixture.writeSettings(content);
    const marlix::LoadedSettings loaded = fixture.store.loadinifile();
    QCOMPARE(loaded.assist, expected.assist);
    QCOMPARE(loaded.options.show, expected.options.show);
    QCOMPARE(loaded.options.textColor, expected.options.textColor);
    QCOMPARE(loaded.options.actionColor, expected.options.actionColor);
    QCOMPARE(loaded.options.textFont, expected.options.textFont);
    // The options are compared whole after the named fields, so a mismatch in one of those is
    // reported by name first.
    QCOMPARE(loaded.options, expected.options);
    QCOMPARE(loaded.pmPositions, expected.pmPositions);
    for (size_t i = 0; i < loaded.expanded.size(); ++i)
        QCOMPARE(loaded.expanded[i], expected.expanded[i]);
}

void TestSettingsStore::lists_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("friends");
    QTest::addColumn<QByteArrayList>("ignored");
    QTest::addColumn<QByteArrayList>("favs");

    // A list is read only when its count key is in [Setting] and is a number of at least 0. The
    // count is the last index, so Friends=1 reads entries 0 and 1 and skips 2. Each friend comes
    // back with a leading 1, ignored and favourite names come back as stored, and a gap in the
    // indices reads as an empty name.
    QTest::newRow("no count keys") << QByteArray("[Friends]\n0=ann\n") << QByteArrayList() << QByteArrayList()
                                   << QByteArrayList();
    QTest::newRow("count -1") << QByteArray("[Setting]\nFriends=-1\n[Friends]\n0=ann\n") << QByteArrayList()
                              << QByteArrayList() << QByteArrayList();
    QTest::newRow("count 1: two friends, offline")
        << QByteArray("[Setting]\nFriends=1\n[Friends]\n0=ann\n1=bob\n2=stale\n") << QByteArrayList{"1ann", "1bob"}
        << QByteArrayList() << QByteArrayList();
    QTest::newRow("ignored and favourites as stored")
        << QByteArray("[Setting]\nIgnored=0\nFavs=1\n[Ignored]\n0=troll\n[Favs]\n0=Card Night\n1=Word Play\n")
        << QByteArrayList() << QByteArrayList{"troll"} << QByteArrayList{"Card Night", "Word Play"};
    QTest::newRow("count not a number") << QByteArray("[Setting]\nFavs=two\n[Favs]\n0=Card Night\n") << QByteArrayList()
                                        << QByteArrayList() << QByteArrayList();
    QTest::newRow("missing entry reads empty") << QByteArray("[Setting]\nIgnored=2\n[Ignored]\n0=a\n2=c\n")
                                               << QByteArrayList() << QByteArrayList{"a", "", "c"} << QByteArrayList();
}

void TestSettingsStore::lists()
{
    QFETCH(QByteArray, content);
    Fixture fixture;
    fixture.writeSettings(content);
    const marlix::LoadedSettings loaded = fixture.store.loadinifile();
    QTEST(loaded.friends, "friends");
    QTEST(loaded.ignored, "ignored");
    QTEST(loaded.favs, "favs");
}

void TestSettingsStore::shrunkList()
{
    Fixture fixture;
    // Saving a shorter list rewrites the count and the first entries but leaves higher indices in
    // the file, where the count hides them on reading. The first character of each friend is
    // dropped when writing, and reading puts a 1 back.
    QVERIFY(fixture.store.saveFriends({"0a", "1b", "0c", "1d", "0e"}).ok);
    QVERIFY(fixture.store.saveFriends({"1x", "0y"}).ok);
    QCOMPARE(fixture.settings(), QByteArray("[Setting]\nFriends=1\n[Friends]\n0=x\n1=y\n2=c\n3=d\n4=e\n"));
    QCOMPARE(fixture.store.loadinifile().friends, (QByteArrayList{"1x", "1y"}));
    QVERIFY(fixture.store.saveFriends({}).ok);
    QVERIFY(fixture.store.loadinifile().friends.isEmpty());
    // An empty list is stored as a count of -1, which reads back as no entries.
    QVERIFY(fixture.settings().startsWith("[Setting]\nFriends=-1\n"));
}

void TestSettingsStore::hugeCountIsBounded()
{
    // A damaged count must not make the program build billions of entries.
    Fixture fixture;
    // The count is the largest int; loading must stay capped at no more than 100000 names, and
    // entries past the last stored index read as empty.
    fixture.writeSettings("[Setting]\nFavs=2147483647\n[Favs]\n0=Card Night\n1=Word Play\n");
    const QByteArrayList favs = fixture.store.loadinifile().favs;
    QVERIFY(favs.size() <= 100000);
    QCOMPARE(favs.mid(0, 3), (QByteArrayList{"Card Night", "Word Play", ""}));
}

void TestSettingsStore::listsWrittenAndReadBack()
{
    Fixture fixture;
    // Surrounding blanks, quotes and an equals sign must all survive the round trip unchanged.
    const QByteArrayList names{"ann", " spaced ", "\"quoted\"", "a=b"};
    QVERIFY(fixture.store.saveIgnored(names).ok);
    QVERIFY(fixture.store.saveFavs({"Card Night"}).ok);
    const marlix::LoadedSettings loaded = fixture.store.loadinifile();
    QCOMPARE(loaded.ignored, names);
    QCOMPARE(loaded.favs, QByteArrayList{"Card Night"});
    // A list that cannot be kept whole is not written at all.
    QVERIFY(!fixture.store.saveIgnored({"ok", "bad\nname"}).ok);
    QCOMPARE(fixture.store.loadinifile().ignored, names);
}

void TestSettingsStore::passwordRoundTrip_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("letters") << QByteArray("secret");
    // Scrambled, "0" becomes a blank, "2" a double and "7" a single quote, "-" an "=".
    QTest::newRow("blank at both ends once scrambled") << QByteArray("0abc0");
    QTest::newRow("all blanks once scrambled") << QByteArray("000");
    QTest::newRow("in double quotes once scrambled") << QByteArray("2pass2");
    QTest::newRow("in single quotes once scrambled") << QByteArray("7pass7");
    QTest::newRow("equals signs once scrambled") << QByteArray("-=-");
    QTest::newRow("semicolon and bracket once scrambled") << QByteArray("+K");
    // Bytes above 127 must pass through as the same single bytes.
    QTest::newRow("Windows-1252 letters") << QByteArray("\xE9t\xE9\xFF");
    QTest::newRow("nine characters") << QByteArray("123456789");
    QTest::newRow("empty") << QByteArray();
}

void TestSettingsStore::passwordRoundTrip()
{
    QFETCH(QByteArray, password);
    Fixture fixture;
    // With the save flag true, the scrambled password is written along with the name.
    QVERIFY(fixture.store.saveLogin({"ann", password, true}).ok);
    const marlix::RememberedLogin login = fixture.store.readLogin();
    QCOMPARE(login.name, QByteArray("ann"));
    QCOMPARE(login.password, password);
    QVERIFY(login.save);
    // The file holds the scrambled form, not the password.
    if (!password.isEmpty())
        QVERIFY(!fixture.settings().contains("Password=" + password + "\n"));
}

void TestSettingsStore::passwordNotSaved()
{
    Fixture fixture;
    QVERIFY(fixture.store.saveLogin({"ann", "secret", true}).ok);
    QVERIFY(fixture.store.saveLogin({"bob", "secret", false}).ok);
    // Saving without the flag writes Save=false and an empty Password even though a password was
    // given.
    QCOMPARE(fixture.settings(), QByteArray("[Setting]\nName=bob\nSave=false\nPassword=\n"));
    const marlix::RememberedLogin login = fixture.store.readLogin();
    QCOMPARE(login.name, QByteArray("bob"));
    QVERIFY(login.password.isEmpty());
    QVERIFY(!login.save);
}

void TestSettingsStore::passwordTheFileCannotHold()
{
    // A control character that scrambles into a line break would split the line: the name is kept, the
    // password is not remembered.
    Fixture fixture;
    // Decrypt is applied to text holding a line break, giving a password whose scrambled form
    // contains that break.
    const QByteArray password = marlix::Decrypt("ab\ncd");
    QVERIFY(fixture.store.saveLogin({"ann", password, true}).ok);
    const marlix::RememberedLogin login = fixture.store.readLogin();
    QCOMPARE(login.name, QByteArray("ann"));
    QVERIFY(login.password.isEmpty());
    QVERIFY(!login.save);
    // The file ends with four lines, as for a login saved without its password, so the break never
    // reached the file.
    QCOMPARE(fixture.settings().count('\n'), 4);
}

void TestSettingsStore::optionsRoundTrip()
{
    Fixture fixture;
    marlix::OptionsState options;
    for (int i = 0; i < marlix::kOptionSwitchCount; ++i)
        options.toggle(static_cast<OptionSwitch>(i));
    options.show = marlix::NoticesChoice::ShowOnlyFriends;
    options.textColor = QColor(0x12, 0x34, 0x56);
    options.actionColor = QColor(Qt::darkMagenta);
    options.textFont = "DejaVu Serif";
    options.textSize = "big";
    options.boxTextSize = "12";
    QVERIFY(fixture.store.saveOptions(options).ok);
    QCOMPARE(fixture.store.loadinifile().options, options);
}

void TestSettingsStore::optionsWrittenInOrder()
{
    Fixture fixture;
    marlix::OptionsState options;
    options.setOn(OptionSwitch::LobbyChat, false);
    options.textColor = QColor(0xFF, 0x80, 0x00);
    QVERIFY(fixture.store.saveOptions(options).ok);
    // Keys come in a fixed order: Show, then each switch key, then sizes, font and colours, then
    // Reconnect and Notify. The orange text colour is written as $000080FF and the default black
    // action colour as clBlack.
    QCOMPARE(fixture.settings(),
             QByteArray("[Setting]\nShow=0\nFlashfriends1=true\nPmalert1=true\nPmsound1=true\nSentwithenter1=false\n"
                        "Acceptinvites1=true\nLobbyalerts=true\nLobbyalertssound=true\nTourneyalert1=false\n"
                        "Lobbychat1=false\nUpdates=true\nPmlog=true\nTextsize=8\nTextfont=MS Sans Serif\n"
                        "Boxtextsize=8\nTextcolor=$000080FF\nActioncolor=clBlack\nReconnect=true\nNotify=true\n"));
}

void TestSettingsStore::restoreDefaultsKeepsThreeSwitches()
{
    marlix::OptionsState options;
    for (int i = 0; i < marlix::kOptionSwitchCount; ++i)
        options.toggle(static_cast<OptionSwitch>(i));
    options.show = marlix::NoticesChoice::ShowNone;
    options.textColor = QColor(Qt::red);
    options.actionColor = QColor(Qt::blue);
    options.textFont = "";
    options.textSize = "11";
    options.boxTextSize = "big";
    // Everything returns to default except PmLog, LobbyAlerts and LobbyAlertsSound, which keep the
    // off state the toggle gave them.
    options.restoreDefaults();

    marlix::OptionsState expected;
    for (OptionSwitch kept : {OptionSwitch::PmLog, OptionSwitch::LobbyAlerts, OptionSwitch::LobbyAlertsSound})
        expected.setOn(kept, false);
    QCOMPARE(options, expected);
}

void TestSettingsStore::switchControlNames()
{
    // Control names are matched without regard to case, so both spellings resolve.
    QCOMPARE(marlix::optionSwitchFromControlName("image_Lobbychat1"), std::optional(OptionSwitch::LobbyChat));
    QCOMPARE(marlix::optionSwitchFromControlName("IMAGE_PMLOG"), std::optional(OptionSwitch::PmLog));
    QCOMPARE(marlix::optionSwitchFromControlName("image_nothing"), std::optional<OptionSwitch>());
    // Only positive sizes below some bound are accepted: 11 passes, while text, zero, negatives
    // and 100000 give no size.
    QCOMPARE(marlix::textPointSize("11"), std::optional(11));
    QCOMPARE(marlix::textPointSize("big"), std::optional<int>());
    QCOMPARE(marlix::textPointSize("0"), std::optional<int>());
    QCOMPARE(marlix::textPointSize("-8"), std::optional<int>());
    QCOMPARE(marlix::textPointSize("100000"), std::optional<int>());
}

void TestSettingsStore::closeWritesLayoutPositionsAndFlags()
{
    Fixture fixture;
    // The comment line, the existing keys and the Friends section must all survive the close
    // write, with new keys appended to [Setting] and the new section added at the end.
    fixture.writeSettings("; kept\n[Setting]\nName=ann\nFriends=0\n[Friends]\n0=bob\n");
    marlix::CloseState state;
    state.layout.setBounds(QRect(136, 51, 880, 660));
    state.layout.panelTop = 77;
    state.layout.panelLeftside1 = 300;
    state.layout.panelCreateTop = 1;
    state.layout.panelCreateLeft = 2;
    state.pmPositions = {1, 2, 3, 4};
    // Empty flags are not written, so only Favorite, Dice and ZedLadder appear, and the unwritten
    // slots read 1 on reload.
    state.expanded = {"2", "", "1", "", "", "", "2"};
    QVERIFY(fixture.store.FormClose(state).ok);
    QCOMPARE(fixture.settings(),
             QByteArray("; kept\n[Setting]\nName=ann\nFriends=0\nTop=51\nLeft=136\nHeight=660\nWidth=880\n"
                        "panel_top=77\npanel_leftside1=300\npanel_createtop=1\npanel_createleft=2\nPmfromleft=1\n"
                        "Pmfromtop=2\nPmtoleft=3\nPmtotop=4\n[Friends]\n0=bob\n[Expanded]\nFavorite=2\nDice=1\n"
                        "ZedLadder=2\n"));
    // The written layout reads back equal, bounds and panel values together.
    QCOMPARE(fixture.store.RestoreFormPositionGlobal(), state.layout);
    const marlix::LoadedSettings loaded = fixture.store.loadinifile();
    QCOMPARE(loaded.pmPositions, state.pmPositions);
    QCOMPARE(loaded.expanded, (marlix::ExpansionFlags{"2", "1", "1", "1", "1", "1", "2"}));
    // The stored bob comes back with the leading 1 that reading adds.
    QCOMPARE(loaded.friends, QByteArrayList{"1bob"});
}

void TestSettingsStore::closeDeletesDownloadsEvenWhenWritingFails()
{
    Fixture fixture;
    // The settings folder is gone: every write fails.
    QVERIFY(QDir(fixture.folderPath("data/Marlix")).removeRecursively());
    const QString installer = fixture.folderPath("game-setup.exe");
    TempFolder::write(installer, "MZ");
    marlix::CloseState state;
    // One download exists and one was never there; the missing one must not stop the close.
    state.downloadedFiles = {installer, fixture.folderPath("already-gone.exe")};
    const marlix::IniWriteResult result = fixture.store.FormClose(state);
    // The failure is reported with a message, and the existing download is still deleted.
    QVERIFY(!result.ok);
    QVERIFY(!result.errorString.isEmpty());
    QVERIFY(!QFileInfo::exists(installer));
}

void TestSettingsStore::unsavedKeysStayInForce()
{
    Fixture fixture;
    fixture.writeSettings("[Setting]\nName=ann\nNews=1\n");
    // A folder in the file's place: no write can replace it.
    const QByteArray before = fixture.settings();
    // The original text was kept, so the same file can be put back for the second half.
    QVERIFY(QFile::remove(fixture.settingsPath()));
    QVERIFY(QDir().mkpath(fixture.settingsPath()));
    // Each save reports failure, and the second News value replaces the first among the kept
    // values.
    QVERIFY(!fixture.store.saveNews("7").ok);
    QVERIFY(!fixture.store.saveLogin({"bob", "pw", true}).ok);
    QVERIFY(!fixture.store.saveFriends({"0amy", "1cy"}).ok);
    QVERIFY(!fixture.store.saveNews("8").ok);
    // What could not be written is read as if the file held it.
    QCOMPARE(fixture.store.readNews(), QByteArray("8"));
    QCOMPARE(fixture.store.readLogin().name, QByteArray("bob"));
    QCOMPARE(fixture.store.loadinifile().friends, (QByteArrayList{"1amy", "1cy"}));

    // Once the file can be written again, the next write saves them all.
    QVERIFY(QDir(fixture.settingsPath()).removeRecursively());
    fixture.writeSettings(before);
    QVERIFY(fixture.store.saveHosting("Dice").ok);
    // The one successful write saves every pending value: Name is replaced in place, News is
    // updated, Save, Password and Friends are appended, Hosting comes last and the Friends section
    // is added.
    QCOMPARE(fixture.settings(),
             QByteArray("[Setting]\nName=bob\nNews=8\nSave=true\nPassword=" + marlix::Encrypt("pw") +
                        "\nFriends=1\nHosting=Dice\n[Friends]\n0=amy\n1=cy\n"));
}

void TestSettingsStore::singleKeys()
{
    Fixture fixture;
    QVERIFY(fixture.store.saveNews("1234").ok);
    QVERIFY(fixture.store.saveHosting("Card Night").ok);
    QVERIFY(fixture.store.saveAssist("false").ok);
    QVERIFY(fixture.store.saveSentWithEnter(true).ok);
    QVERIFY(fixture.store.savePmPositions({1, 2, 3, 4}).ok);
    // An empty Hosting keeps the key with no value rather than removing it, and the key keeps the
    // place where it was first saved.
    QVERIFY(fixture.store.saveHosting("").ok);
    QCOMPARE(fixture.settings(), QByteArray("[Setting]\nNews=1234\nHosting=\nAssist=false\nSentwithenter1=true\n"
                                            "Pmfromleft=1\nPmfromtop=2\nPmtoleft=3\nPmtotop=4\n"));
    QCOMPARE(fixture.store.readNews(), QByteArray("1234"));
    const marlix::LoadedSettings loaded = fixture.store.loadinifile();
    // Assist=false turns assist off, and the separate SentWithEnter save writes the same key that
    // loading reads for that switch.
    QVERIFY(!marlix::assistOn(loaded.assist));
    QVERIFY(loaded.options.isOn(OptionSwitch::SentWithEnter));
}

// The shared main creates this suite, runs it and deletes it.
QObject* makeTestSettingsStore()
{
    return new TestSettingsStore;
}

#include "tst_settingsstore.moc"
