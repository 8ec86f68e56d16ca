/*
 * Tests the lobby's game catalogue and its self-update logic through GameCatalogue and
 * LobbyUpdate, each built from a ports struct of callbacks that the tests replace with recorders.
 * Recorded captures every tree node, alert, lobby version, favourites list and opened page, and
 * reads install records from a file in its own temporary folder; UpdateRecorder turns updater
 * starts, lobby closes, opened pages and panel changes into one ordered event list. Data-driven
 * slots cover the free functions that parse a catalogue line, split a payload on "/r/", compare
 * versions and decide whether the lobby is packaged. Later slots chain several loads or several
 * lobby starts sharing one folder, so the order of calls within them matters.
 */
#include <algorithm>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "art/GameImages.h"
#include "games/GameCatalogue.h"
#include "games/LobbyUpdate.h"
#include "games/SelfUpdate.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using marlix::test::ScriptedPrompter;

namespace {

// The catalogue with every port recorded; install records in a real file of a temporary folder.
struct Recorded
{
    // catalogue is the last member, so the folder, prompter and lists its port lambdas capture
    // through this are built before it.
    Recorded() : catalogue(ports()) {}

    CataloguePorts ports()
    {
        CataloguePorts p{prompter, QUrl(QStringLiteral("https://site.example/lobby/"))};
        // Replacing the list means each load's tree starts again from its roots.
        p.resetRoomsTree = [this](const QByteArrayList& roots) { tree = roots; };
        p.addRoomNode = [this](QByteArrayView root, QByteArrayView room, int icon) {
            tree.append(root.toByteArray() + " > " + room.toByteArray() + ' ' + QByteArray::number(icon));
        };
        p.addAlertGame = [this](QByteArrayView room) { alertGames.append(room.toByteArray()); };
        p.lobbyVersion = [this](QByteArrayView version) {
            lobbyVersions.append(version.toByteArray());
            // Records how many tree entries existed when the version was reported, to check when
            // in the load that happens.
            treeAtVersion = tree.size();
        };
        p.storeFavs = [this](const QByteArrayList& rooms) { storedFavs = rooms; };
        // Reads the same file that writeInstalls writes, so tests can change the records between
        // loads.
        p.installRecord = [this](QByteArrayView base) { return InstallRecords(dir.path()).read(base); };
        p.openUrl = [this](const QUrl& page) { opened.append(page); };
        return p;
    }

    void writeInstalls(const QByteArray& text)
    {
        // Overwrites the whole records file each time.
        QFile file(InstallRecords(dir.path()).path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Each item as "submenu name state visible".
    QByteArrayList items() const
    {
        // Submenu names come from kDownloadSubmenus indexed by the item's submenu, and the number
        // is the item's UpdateState.
        QByteArrayList shown;
        for (const DownloadItem& item : catalogue.downloadItems())
            shown.append(QByteArray(kDownloadSubmenus[size_t(item.submenu)].name) + ' ' + item.name + ' ' +
                         QByteArray::number(item.UpdateState) + (item.visible ? " shown" : " hidden"));
        return shown;
    }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    QByteArrayList tree;
    QByteArrayList alertGames;
    QByteArrayList lobbyVersions;
    qsizetype treeAtVersion = 0;
    QByteArrayList storedFavs;
    QList<QUrl> opened;
    GameCatalogue catalogue;
};

// The seven roots, in the order every load must add them before any room node.
const QByteArrayList kRoots{"Favorite Games", "Word Games",     "Dice Games",     "Card Games",
                            "Misc Games",     "ZUVizido Games", "ZedLadder Games"};

// The icon is taken from getgameimage on the lowercased room, so expected nodes use whatever icon
// that lookup gives.
QByteArray node(const char* root, const char* room)
{
    return QByteArray(root) + " > " + room + ' ' + QByteArray::number(getgameimage(QByteArray(room).toLower()));
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void parseLine_data();
    void parseLine();
    void split_data();
    void split();
    void load_data();
    void load();
    void versionPaneAndLobbyVersion();
    void linesGatherPerConnection();
    void installState_data();
    void installState();
    void installRecords();
    void itemsLastTheRun();
    void favourites();
    void descriptionPage_data();
    void descriptionPage();
    void communityPage();
    void featured_data();
    void featured();
    void featuredClickVisitsEveryEntry();
    void versionCheck_data();
    void versionCheck();
    void updatePanelButtons();
    void packagedLobbyPointsToThePackage();
    void packagedMeansUnderUsr_data();
    void packagedMeansUnderUsr();
    void failedSelfUpdateIsToldOnce();
    void selfUpdateReachedItsVersion();
};

void TestCatalogue::parseLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("fields"); // tag, category, name, version, path
    // The tag keeps its colon; everything after the fourth field goes to the path.
    QTest::newRow("game") << QByteArray("game:Dice:Plonk:1.2:games/f.exe")
                          << QByteArrayList{"game:", "Dice", "Plonk", "1.2", "games/f.exe"};
    QTest::newRow("path keeps its colons") << QByteArray("game:Dice:Plonk:1.2:http://x:80/f.exe")
                                           << QByteArrayList{"game:", "Dice", "Plonk", "1.2", "http://x:80/f.exe"};
    // With fewer fields than expected, the remaining text lands in the path and the middle fields
    // stay empty.
    QTest::newRow("missing colons leave the text for later fields")
        << QByteArray("game:Dice") << QByteArrayList{"game:", "", "", "", "Dice"};
    QTest::newRow("lobby version") << QByteArray("vers:1.7.8:") << QByteArrayList{"vers:", "1.7.8", "", "", ""};
    QTest::newRow("other tag") << QByteArray("note:a:b:c:d") << QByteArrayList{"note:", "a", "b", "c", "d"};
    // Without any colon nothing is taken, not even the tag.
    QTest::newRow("no tag") << QByteArray("plain text") << QByteArrayList{"", "", "", "", ""};
}

void TestCatalogue::parseLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, fields);
    const CatalogueLine parsed = parseCatalogueLine(line);
    QCOMPARE((QByteArrayList{parsed.tag, parsed.category, parsed.name, parsed.version, parsed.path}), fields);
}

void TestCatalogue::split_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArrayList>("lines");
    // Splitting is only on the three-character "/r/", so an empty payload still gives one line.
    QTest::newRow("empty payload is one empty line") << QByteArray() << QByteArrayList{""};
    QTest::newRow("two lines") << QByteArray("a/r/b") << QByteArrayList{"a", "b"};
    QTest::newRow("trailing break") << QByteArray("a/r/") << QByteArrayList{"a", ""};
    QTest::newRow("leading break") << QByteArray("/r/a") << QByteArrayList{"", "a"};
    // "/r" followed by anything but '/' is plain text.
    QTest::newRow("lone slashes stay") << QByteArray("a/r b/r") << QByteArrayList{"a/r b/r"};
}

void TestCatalogue::split()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArrayList, lines);
    QCOMPARE(splitCatalogue(payload), lines);
}

void TestCatalogue::load_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArrayList>("favs");
    QTest::addColumn<QByteArrayList>("nodes"); // after the seven roots
    QTest::addColumn<QByteArrayList>("items");
    QTest::addColumn<QByteArrayList>("alerts");

    QTest::newRow("empty payload: seven empty roots")
        << QByteArray() << QByteArrayList{} << QByteArrayList{} << QByteArrayList{} << QByteArrayList{};
    // A plain game gives a node under its category root, a shown download item with no install
    // record (state 2) and an alert.
    QTest::newRow("plain game") << QByteArray("game:Dice:Plonk:1.2:games/f.exe") << QByteArrayList{}
                                << QByteArrayList{node("Dice Games", "Plonk")}
                                << QByteArrayList{"DiceGames2 get_Plonk 2 shown"} << QByteArrayList{"Plonk"};
    // Domino has no root, so the item is made but no tree node.
    QTest::newRow("category without a root")
        << QByteArray("game:Domino:Dominova:1.0:g/d.sh") << QByteArrayList{} << QByteArrayList{}
        << QByteArrayList{"DominoGames2 get_Dominova 2 shown"} << QByteArrayList{"Dominova"};
    // An unknown category gives neither node nor item, yet the room is still alerted.
    QTest::newRow("unknown category") << QByteArray("game:Racing:Zoom:1.0:g/z.sh") << QByteArrayList{}
                                      << QByteArrayList{} << QByteArrayList{} << QByteArrayList{"Zoom"};
    // A zedll line ignores its category field and gives the room a ZEDLADDER suffix under its
    // ladder root, with a hidden item.
    QTest::newRow("second ladder") << QByteArray("zedll:x:Plonk:1.2:games/f.exe") << QByteArrayList{}
                                   << QByteArrayList{node("ZedLadder Games", "PlonkZEDLADDER")}
                                   << QByteArrayList{"ZedLadderGames2 get_PlonkZEDLADDER 2 hidden"}
                                   << QByteArrayList{"PlonkZEDLADDER"};
    // The myll tag does the same with a ZUVIZIDO suffix, here with an empty category field.
    QTest::newRow("first ladder") << QByteArray("myll::Plonk:1.2:games/f.exe") << QByteArrayList{}
                                  << QByteArrayList{node("ZUVizido Games", "PlonkZUVIZIDO")}
                                  << QByteArrayList{"zuVizidoGames2 get_PlonkZUVIZIDO 2 hidden"}
                                  << QByteArrayList{"PlonkZUVIZIDO"};
    // This game gets an ADULT twin with its own node and a hidden item.
    QTest::newRow("adult twin") << QByteArray("game:Card:Quorvane:1.0:g/q.sh") << QByteArrayList{}
                                << QByteArrayList{node("Card Games", "Quorvane"), node("Card Games", "ADULTQuorvane")}
                                << QByteArrayList{"CardGames2 get_Quorvane 2 shown",
                                                  "CardGames2 get_ADULTQuorvane 2 hidden"}
                                << QByteArrayList{"Quorvane", "ADULTQuorvane"};
    // Only the ladder room named in favourites goes under Favorite Games; the plain Plonk room
    // stays under Dice Games.
    QTest::newRow("a favourite ladder room moves alone")
        << QByteArray("game:Dice:Plonk:1.0:g/p.sh/r/zedll::Plonk:1.0:g/p.sh") << QByteArrayList{"PlonkZEDLADDER"}
        << QByteArrayList{node("Dice Games", "Plonk"), node("Favorite Games", "PlonkZEDLADDER")}
        << QByteArrayList{"DiceGames2 get_Plonk 2 shown", "ZedLadderGames2 get_PlonkZEDLADDER 2 hidden"}
        << QByteArrayList{"Plonk", "PlonkZEDLADDER"};
    // A room with empty version and path gets a node and an alert but no download item.
    QTest::newRow("main lobby node: no item")
        << QByteArray("game:Misc:[Lobby Chat]::") << QByteArrayList{} << QByteArrayList{"Misc Games > [Lobby Chat] 2"}
        << QByteArrayList{} << QByteArrayList{"[Lobby Chat]"};
    // Version lines, other tags and untagged text add no node, item or alert.
    QTest::newRow("other tags and the version line add nothing")
        << QByteArray("vers:0.1.0:/r/news:a:b:c:d/r/garbage") << QByteArrayList{} << QByteArrayList{}
        << QByteArrayList{} << QByteArrayList{};
}

void TestCatalogue::load()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArrayList, favs);
    QFETCH(QByteArrayList, nodes);
    QFETCH(QByteArrayList, items);
    QFETCH(QByteArrayList, alerts);
    Recorded r;
    // Favourites are loaded before the payload, since they decide where rooms are placed.
    r.catalogue.loadFavs(favs);
    r.catalogue.vexaGames(payload);
    QCOMPARE(r.tree, kRoots + nodes);
    QCOMPARE(r.items(), items);
    QCOMPARE(r.alertGames, alerts);
}

void TestCatalogue::versionPaneAndLobbyVersion()
{
    Recorded r;
    // The version field is 24 characters; the lobby is told only its first 20.
    r.catalogue.vexaGames("vers:1.7.8.123456789012345678:/r/game:Dice:Plonk:1.2:g/p.sh/r/game:Misc:[Lobby Chat]::");
    QCOMPARE(r.lobbyVersions, QByteArrayList{"1.7.8.12345678901234"});
    // Told once every room is in, though the line came first.
    QCOMPARE(r.treeAtVersion, kRoots.size() + 2);
    // Only the room with a version is listed, so Lobby Chat is left out.
    QCOMPARE(r.catalogue.versionPane(),
             (QStringList{QLatin1String(GameCatalogue::ReleaseNotes), QString(), QStringLiteral("Current Versions"),
                          QString(), QStringLiteral("Plonk : Version 1.2")}));
}

void TestCatalogue::linesGatherPerConnection()
{
    Recorded r;
    // Two payloads of one connection; the second load is built from both.
    r.catalogue.vexaGames("game:Dice:Plonk:1.0:g/p.sh");
    r.catalogue.vexaGames("game:Word:Wordlark:1.0:g/w.sh");
    // The second load is built from every line of the connection.
    QCOMPARE(r.tree, kRoots + QByteArrayList({node("Dice Games", "Plonk"), node("Word Games", "Wordlark")}));
    QCOMPARE(r.catalogue.Memo1().stringList(), (QStringList{QStringLiteral("game:Dice:Plonk:1.0:g/p.sh"),
                                                            QStringLiteral("game:Word:Wordlark:1.0:g/w.sh")}));

    // Starts a new connection, so earlier lines are dropped.
    r.catalogue.clearGamesList();
    // The payload splits into MaxLines lines plus a trailing empty one, and the memo must hold
    // exactly MaxLines rows.
    r.catalogue.vexaGames(QByteArray("game:Card:Knavish:1.0:g/k.sh/r/").repeated(GameCatalogue::MaxLines));
    QCOMPARE(r.catalogue.Memo1().rowCount(), GameCatalogue::MaxLines);
}

void TestCatalogue::installState_data()
{
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<int>("state");
    // The rows expect 0 when the installed version is current or newer, 1 when it is older or
    // either side is not a number, and 2 when none is recorded.
    QTest::newRow("equal") << QByteArray("2.0") << QByteArray("2.0") << 0;
    // Parts compare as numbers, so 9 is less than 10.
    QTest::newRow("1.9 against 1.10") << QByteArray("1.9") << QByteArray("1.10") << 1;
    QTest::newRow("1.2.1 against 1.3 counts as current") << QByteArray("1.2.1") << QByteArray("1.3") << 0;
    QTest::newRow("newer installed") << QByteArray("3.0") << QByteArray("2.0") << 0;
    QTest::newRow("not a number") << QByteArray("abc") << QByteArray("1.0") << 1;
    QTest::newRow("catalogue not a number") << QByteArray("1.0") << QByteArray("beta") << 1;
    QTest::newRow("none recorded") << QByteArray() << QByteArray("1.0") << 2;
}

void TestCatalogue::installState()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, catalogue);
    QFETCH(int, state);
    QCOMPARE(marlix::installState(installed, catalogue), state);
}

void TestCatalogue::installRecords()
{
    Recorded r;
    const QString program = r.dir.filePath(QStringLiteral("plonk"));
    // An empty file is enough for the recorded path to exist.
    QFile(program).open(QIODevice::WriteOnly);
    // Rollick's recorded path names a file that is never created.
    r.writeInstalls("[Plonk]\nInstallPath=" + program.toLocal8Bit() + "\nVersion=1.0\n[Rollick]\nInstallPath=" +
                    r.dir.filePath(QStringLiteral("gone")).toLocal8Bit() + "\nVersion=0.9\n");

    QVERIFY(r.catalogue.checkregistry("Plonk"));
    // A successful check sets gamepath to the recorded program.
    QCOMPARE(r.catalogue.gamepath(), program);
    // A record whose program is gone is no installation, and the last path stays.
    QVERIFY(!r.catalogue.checkregistry("Rollick"));
    QVERIFY(!r.catalogue.checkregistry("Nothing"));
    QCOMPARE(r.catalogue.gamepath(), program);

    // Ladder and adult rooms look up their game's record.
    r.catalogue.vexaGames(
        "game:Dice:Plonk:1.0:a/r/myll::Plonk:1.1:a/r/game:Dice:Rollick:1.0:b/r/game:Dice:Fivefold:1:c");
    // Plonk matches its record (0); the ladder room offers 1.1 against Plonk's 1.0 record (1);
    // Rollick's record has a missing program (1); Fivefold has no record (2).
    QCOMPARE(r.items(), (QByteArrayList{"DiceGames2 get_Plonk 0 shown", "zuVizidoGames2 get_PlonkZUVIZIDO 1 hidden",
                                        "DiceGames2 get_Rollick 1 shown", "DiceGames2 get_Fivefold 2 shown"}));
}

void TestCatalogue::itemsLastTheRun()
{
    Recorded r;
    // Made before the first load so every item added in the run is counted.
    QSignalSpy added(&r.catalogue, &GameCatalogue::downloadItemAdded);
    r.catalogue.vexaGames("game:Dice:Plonk:1.0:a");
    // Written after the first load, so a rebuilt item would no longer show state 2.
    r.writeInstalls("[Plonk]\nVersion=1.0\n");
    r.catalogue.clearGamesList();
    // The same game twice in a later load adds no item but two tree nodes.
    r.catalogue.vexaGames("game:Dice:Plonk:2.0:b/r/game:Dice:Plonk:2.0:b");
    // The item of the first load stays as it was made; the tree is built afresh.
    QCOMPARE(added.count(), 1);
    QCOMPARE(r.items(), QByteArrayList{"DiceGames2 get_Plonk 2 shown"});
    QCOMPARE(r.catalogue.downloadItem("get_Plonk")->path, QByteArray("a"));
    QCOMPARE(r.tree, kRoots + QByteArrayList({node("Dice Games", "Plonk"), node("Dice Games", "Plonk")}));
}

void TestCatalogue::favourites()
{
    Recorded r;
    // An empty room is ignored, with no message.
    r.catalogue.menu_favsClick("");
    QVERIFY(r.prompter.messages.isEmpty());
    r.catalogue.menu_favsClick("Plonk");
    r.catalogue.menu_favsClick("Rollick");
    // storeFavs receives the whole list each time, not only the change.
    QCOMPARE(r.storedFavs, (QByteArrayList{"Plonk", "Rollick"}));
    QVERIFY(r.catalogue.isFavourite("Plonk"));
    r.catalogue.menu_favsClick("Plonk");
    QCOMPARE(r.storedFavs, QByteArrayList{"Rollick"});
    QVERIFY(!r.catalogue.isFavourite("Plonk"));
    const QString added = QStringLiteral(
        "This game will be listed under the Favorite Games List category the next time you open up The Lobby.");
    // Two additions and one removal, each with its own message.
    QCOMPARE(r.prompter.messages,
             (QStringList{added, added,
                          QStringLiteral("This game will be removed from your Favorite Games List the next time you "
                                         "open up The Lobby.")}));
}

void TestCatalogue::descriptionPage_data()
{
    QTest::addColumn<QByteArray>("room");
    QTest::addColumn<QString>("page");
    // Rooms map to a lowercase folder and page under the base URL; ladder suffixes in any case and
    // the ADULT prefix are dropped, and ".." or a '?' opens nothing.
    const QString site = QStringLiteral("https://site.example/lobby/");
    QTest::newRow("plain") << QByteArray("Plonk") << site + QStringLiteral("plonk/plonk.html");
    QTest::newRow("ladder") << QByteArray("PlonkZEDLADDER") << site + QStringLiteral("plonk/plonk.html");
    QTest::newRow("first ladder, any case") << QByteArray("PlonkZuVizido") << site + QStringLiteral("plonk/plonk.html");
    QTest::newRow("adult") << QByteArray("ADULTQuorvane") << site + QStringLiteral("quorvane/quorvane.html");
    QTest::newRow("main lobby, spaces encoded")
        << QByteArray("Lobby Chat") << site + QStringLiteral("lobby%20chat/lobby%20chat.html");
    QTest::newRow("dots stay on the site") << QByteArray("..") << QString();
    QTest::newRow("query refused") << QByteArray("a?b") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestCatalogue::communityPage()
{
    Recorded r;
    // Both pages are resolved against the base URL passed in the ports.
    r.catalogue.Image9Click();
    r.catalogue.LearnMoreAboutLadderGames1Click();
    QCOMPARE(r.opened, (QList<QUrl>{QUrl(QStringLiteral("https://site.example/lobby/community/")),
                                    QUrl(QStringLiteral("https://site.example/lobby/lobby/ladder.shtml"))}));
}

void TestCatalogue::descriptionPage()
{
    QFETCH(QByteArray, room);
    QFETCH(QString, page);
    Recorded r;
    r.catalogue.ViewGameDescription1Click(room);
    // FullyEncoded so the space in a room name compares as %20.
    QCOMPARE(r.opened.isEmpty() ? QString() : r.opened.front().toString(QUrl::FullyEncoded), page);
}

void TestCatalogue::featured_data()
{
    // Each row pins the featured index chosen for the given day.
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("index");
    QTest::newRow("14 February") << QDate(2026, 2, 14) << 44;
    QTest::newRow("31 December") << QDate(2026, 12, 31) << 30;
    QTest::newRow("1 March") << QDate(2026, 3, 1) << 0;
    QTest::newRow("24 December") << QDate(2026, 12, 24) << 54;
    QTest::newRow("31 January") << QDate(2026, 1, 31) << 30;
}

void TestCatalogue::featured()
{
    QFETCH(QDate, day);
    QFETCH(int, index);
    Recorded r;
    QSignalSpy shown(&r.catalogue, &GameCatalogue::featuredChanged);
    r.catalogue.getfeaturedimage(day);
    QCOMPARE(r.catalogue.featuredindex(), index);
    // featuredChanged carries the new index.
    QCOMPARE(shown.takeFirst().at(0).toInt(), index);
    QVERIFY(!getfeatureddescrip(index).isEmpty());
}

void TestCatalogue::featuredClickVisitsEveryEntry()
{
    Recorded r;
    // The starting index is 54, so the first clicks give 55, then wrap to 0 and 1.
    r.catalogue.getfeaturedimage(QDate(2026, 12, 24));
    QList<int> seen;
    for (int i = 0; i < kFeaturedCount; ++i) {
        r.catalogue.image_featuredClick();
        seen.append(r.catalogue.featuredindex());
    }
    QCOMPARE(seen.mid(0, 3), (QList<int>{55, 0, 1}));
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen.front(), 0);
    QCOMPARE(seen.back(), kFeaturedCount - 1);
    // Sorted and deduplicated, kFeaturedCount clicks still give kFeaturedCount indices, so each
    // entry is visited exactly once.
    QCOMPARE(int(std::unique(seen.begin(), seen.end()) - seen.begin()), kFeaturedCount);
}

namespace {

// The lobby's update with its ports recorded as one list of events.
struct UpdateRecorder
{
    // folder: where the last self-update is kept, shared by the lobbies of one test.
    explicit UpdateRecorder(const QByteArray& own, bool automatic = false, const QString& folder = {},
                            bool packaged = false)
    {
        // own is the running lobby's version, compared against any version offered.
        LobbyUpdatePorts p{prompter, own, QUrl(QStringLiteral("https://site.example/"))};
        p.packaged = packaged;
        // A shared folder lets a later lobby read the attempt an earlier one wrote, as after a
        // restart.
        const QString kept = folder.isEmpty() ? dir.path() : folder;
        p.readAttempt = [kept] { return UpdateAttempt::read(kept); };
        p.writeAttempt = [kept](const UpdateAttempt& attempt) { QVERIFY(attempt.write(kept)); };
        p.automaticUpdates = [automatic] { return automatic; };
        // The updater always starts successfully here; only the call is recorded.
        p.startUpdater = [this] {
            events.append("updater");
            return true;
        };
        p.closeLobby = [this] { events.append("close"); };
        p.openUrl = [this](const QUrl& page) { events.append("open " + page.toEncoded()); };
        update = std::make_unique<LobbyUpdate>(p);
        // Panel changes become "panel" or "no panel", with " over news" when the news is hidden.
        QObject::connect(update.get(), &LobbyUpdate::panelChanged, [this](bool visible, bool hideNews) {
            events.append(QByteArray(visible ? "panel" : "no panel") + (hideNews ? " over news" : ""));
        });
    }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    QByteArrayList events;
    // Declared last, so it is destroyed before the prompter and folder its ports use.
    std::unique_ptr<LobbyUpdate> update;
};

} // namespace

void TestCatalogue::versionCheck_data()
{
    QTest::addColumn<QByteArray>("own");
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QByteArrayList>("events");
    QTest::addColumn<int>("questions");
    QTest::newRow("equal") << QByteArray("1.7.8") << QByteArray("1.7.8") << true << QList<bool>{true}
                           << QByteArrayList{} << 0;
    // Parts compare as numbers, so 10 beats 8; a yes starts the updater and closes the lobby.
    QTest::newRow("1.7.10 is newer than 1.7.8, asked, yes")
        << QByteArray("1.7.8") << QByteArray("1.7.10") << true << QList<bool>{true}
        << QByteArrayList{"updater", "close"} << 1;
    // A no leaves the panel showing over the news.
    QTest::newRow("asked, no: the panel over the news") << QByteArray("1.7.8") << QByteArray("1.7.10") << true
                                                        << QList<bool>{false} << QByteArrayList{"panel over news"} << 1;
    // Without automatic updates nothing is asked and only the panel shows.
    QTest::newRow("without automatic updates: the panel")
        << QByteArray("1.7.8") << QByteArray("1.7.10") << false << QList<bool>{} << QByteArrayList{"panel"} << 0;
    QTest::newRow("1.8 counts as older than 1.7.8")
        << QByteArray("1.7.8") << QByteArray("1.8") << true << QList<bool>{true} << QByteArrayList{} << 0;
    QTest::newRow("not a number") << QByteArray("1.7.8") << QByteArray("1.9beta") << true << QList<bool>{true}
                                  << QByteArrayList{} << 0;
    QTest::newRow("empty") << QByteArray("1.7.8") << QByteArray() << true << QList<bool>{true} << QByteArrayList{} << 0;
    // The build's own version must count as current.
    QTest::newRow("our own version, current") << QByteArray(MARLIX_VERSION) << QByteArray(MARLIX_VERSION) << true
                                              << QList<bool>{true} << QByteArrayList{} << 0;
}

void TestCatalogue::versionCheck()
{
    QFETCH(QByteArray, own);
    QFETCH(QByteArray, offered);
    QFETCH(bool, automatic);
    QFETCH(QList<bool>, answers);
    QFETCH(QByteArrayList, events);
    QFETCH(int, questions);
    UpdateRecorder r(own, automatic);
    // The prompter gives these answers to yes/no questions in order.
    r.prompter.yesNoAnswers = answers;
    r.update->versionOffered(offered);
    QCOMPARE(r.events, events);
    QCOMPARE(r.prompter.questions.size(), questions);
    // Only the first question's text is checked.
    if (questions)
        QCOMPARE(r.prompter.questions.front(), QLatin1String(LobbyUpdate::UpdateQuestion));
}

void TestCatalogue::updatePanelButtons()
{
    UpdateRecorder r("1.0");
    // Closing the panel hides it; the download button opens the setup page and closes the lobby.
    r.update->button_closedownloadlobbyClick();
    r.update->button_downloadlobbyClick();
    // The first click is refused and changes nothing; the second starts the updater and closes.
    r.prompter.yesNoAnswers = {false, true};
    r.update->DownloadLobby1Click();
    r.update->DownloadLobby1Click();
    QCOMPARE(r.events,
             (QByteArrayList{"no panel", "open https://site.example/lobby/gwdsetup.exe", "close", "updater", "close"}));
    QCOMPARE(r.prompter.questions, QStringList(2, QLatin1String(LobbyUpdate::DownloadLobbyQuestion)));
}

// Installed by the package manager, the lobby never starts its updater nor closes for it: it points to
// the package, once for a newer version and again whenever the menu asks.
void TestCatalogue::packagedLobbyPointsToThePackage()
{
    UpdateRecorder r("1.7.8", true, {}, true);
    // Answers are supplied but must never be used, since nothing is asked.
    r.prompter.yesNoAnswers = {true, true, true};
    r.update->versionOffered("1.7.10");
    r.update->versionOffered("1.7.10");
    r.update->DownloadLobby1Click();
    r.update->autoupdatelobby();
    QVERIFY(r.events.isEmpty());
    QVERIFY(r.prompter.questions.isEmpty());
    // Four calls leave three messages, each naming the offered version and the package page.
    QCOMPARE(r.prompter.messages.size(), 3);
    for (const QString& message : r.prompter.messages) {
        QVERIFY(message.startsWith(QLatin1String("A newer version of The Lobby (1.7.10) is out.")));
        QVERIFY(message.endsWith(QLatin1String("download the new package from https://site.example/lobby/")));
    }
}

void TestCatalogue::packagedMeansUnderUsr_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("packaged");
    // Packaged means under /usr but not under /usr/local, judged after resolving "..", and /usrx
    // does not count.
    QTest::newRow("package") << QStringLiteral("/usr/bin/marlix-lobby") << true;
    QTest::newRow("source install") << QStringLiteral("/usr/local/bin/marlix-lobby") << false;
    QTest::newRow("dots out of /usr/local") << QStringLiteral("/usr/local/../bin/marlix-lobby") << true;
    QTest::newRow("build tree") << QStringLiteral("/home/amy/lobby/build/src/app/marlix-lobby") << false;
    QTest::newRow("lookalike") << QStringLiteral("/usrx/bin/marlix-lobby") << false;
}

void TestCatalogue::packagedMeansUnderUsr()
{
    QFETCH(QString, program);
    QFETCH(bool, packaged);
    QCOMPARE(installedAsPackage(program), packaged);
}

void TestCatalogue::failedSelfUpdateIsToldOnce()
{
    QTemporaryDir folder;
    {
        // Scoped so this lobby is gone before the next one starts; its yes records an attempt for
        // 1.1.
        UpdateRecorder before("1.0", true, folder.path());
        before.prompter.yesNoAnswers = {true};
        before.update->versionOffered("1.1");
        QCOMPARE(before.events, (QByteArrayList{"updater", "close"}));
    }
    // The updater's words, as it leaves them for the lobby it starts again.
    UpdateAttempt failed = UpdateAttempt::read(folder.path());
    QCOMPARE(failed.version, QByteArray("1.1"));
    failed.failure = QStringLiteral("Download Aborted: The site answered 404 Not Found.");
    QVERIFY(failed.write(folder.path()));

    // Told once, then only the panel offers it: no question that would fail again and again.
    const QString told = QStringLiteral(
        "The Lobby could not be updated to version 1.1. Download Aborted: The site answered 404 Not Found.");
    // Two restarts offered 1.1 again: only the first says why, and neither asks; both just show
    // the panel.
    for (int start = 0; start < 2; ++start) {
        UpdateRecorder after("1.0", true, folder.path());
        after.prompter.yesNoAnswers = {true};
        after.update->versionOffered("1.1");
        QCOMPARE(after.prompter.messages, start == 0 ? QStringList{told} : QStringList());
        QVERIFY(after.prompter.questions.isEmpty());
        QCOMPARE(after.events, QByteArrayList{"panel"});
    }
    // A new version is offered afresh.
    UpdateRecorder later("1.0", true, folder.path());
    later.prompter.yesNoAnswers = {true};
    later.update->versionOffered("1.2");
    QVERIFY(later.prompter.messages.isEmpty());
    QCOMPARE(later.events, (QByteArrayList{"updater", "close"}));
    QCOMPARE(UpdateAttempt::read(folder.path()).version, QByteArray("1.2"));
}

void TestCatalogue::selfUpdateReachedItsVersion()
{
    QTemporaryDir folder;
    // A pending attempt for 1.1 with no failure recorded.
    QVERIFY((UpdateAttempt{"1.1", {}, false}.write(folder.path())));
    // An installer that put an older lobby in place is a failure too, said as such.
    UpdateRecorder older("1.0", true, folder.path());
    // The lobby is still 1.0, so the attempt is reported as failed, naming both versions.
    older.update->versionOffered("1.1");
    QCOMPARE(older.prompter.messages,
             QStringList{"The Lobby could not be updated to version 1.1. It is still version 1.0."});
    QCOMPARE(older.events, QByteArrayList{"panel"});

    // Written again so the next lobby starts from the same pending attempt.
    QVERIFY((UpdateAttempt{"1.1", {}, false}.write(folder.path())));
    UpdateRecorder updated("1.1", true, folder.path());
    updated.update->versionOffered("1.1");
    QVERIFY(updated.prompter.messages.isEmpty());
    QVERIFY(updated.events.isEmpty());
    // Having reached the version, the lobby stays silent and clears the recorded attempt.
    QVERIFY(UpdateAttempt::read(folder.path()).version.isEmpty());
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
