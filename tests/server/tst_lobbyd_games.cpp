#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include "platform/IniFile.h"
#include "platform/InstallRecords.h"
#include "support/FreePort.h"
#include "support/HeadlessSession.h"
#include "support/HttpTestServer.h"
#include "support/LobbydProcess.h"
#include "support/TreeRows.h"

using namespace marlix;
using namespace marlix::test;

namespace {

bool createAccount(HeadlessSession& client, const QByteArray& name)
{
    TVexaUser record;
    record.UserName = name;
    record.Password = "secret1";
    return client.logIn(name, record.Password, record);
}

// A stand-in Plonk installer: it records the test game as Plonk 1.0 where the lobby reads its
// install records (MARLIX_INSTALLS names the file).
const QByteArray kPlonkInstaller =
    "#!/bin/sh\n"
    "printf '[Plonk]\\nInstallPath=%s\\nVersion=1.0\\n' \"" MARLIX_TEST_GAME "\" > \"$MARLIX_INSTALLS\"\n";

} // namespace

class TestLobbydGames : public QObject
{
    Q_OBJECT
private slots:
    void catalogueFillsTreeAndMenus();
    void newerLobbyVersion_data();
    void newerLobbyVersion();
    void gameDownloadsInstallsAndGoesAtClose();
    void installedGameHostsAtOnce_data();
    void installedGameHostsAtOnce();
};

void TestLobbydGames::catalogueFillsTreeAndMenus()
{
    LobbydProcess server;
    QVERIFY(server.start());
    HeadlessSession amy(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(createAccount(amy, "amy"));
    GameCatalogue& catalogue = amy.session.catalogue();
    QTRY_VERIFY(!catalogue.downloadItems().empty());
    // The main lobby's players are listed online, not under its node.
    const QByteArrayList tree{"Card Games",      "  ADULTQuorvane",    "  Cribbet",      "  Knavish",
                              "  Quorvane",      "Dice Games",         "  Fivefold",     "  Plonk",
                              "  Rollick",       "Favorite Games",     "Misc Games",     "  [Lobby Chat]",
                              "  Bingora",       "Word Games",         "  Letterfall",   "  Wordlark",
                              "ZedLadder Games", "  KnavishZEDLADDER", "ZUVizido Games", "  PlonkZUVIZIDO"};
    RoomsTreeModel& rooms = amy.session.lobby().lbsubjects();
    QTRY_VERIFY2(treeRows(rooms) == tree, treeRows(rooms).join('|').constData());

    QByteArrayList shown;
    for (const DownloadItem& item : catalogue.downloadItems()) {
        if (item.visible)
            shown.append(QByteArray(kDownloadSubmenus[size_t(item.submenu)].name) + ' ' + item.name);
    }
    QCOMPARE(shown, (QByteArrayList{"DiceGames2 get_Plonk", "DiceGames2 get_Rollick", "DiceGames2 get_Fivefold",
                                    "WordGames2 get_Wordlark", "WordGames2 get_Letterfall", "CardGames2 get_Quorvane",
                                    "CardGames2 get_Knavish", "CardGames2 get_Cribbet", "MiscGames2 get_Bingora"}));
    QCOMPARE(catalogue.downloadItems().size(), size_t(12));
    // The built-in catalogue and the build's web site agree: what it offers for download is there,
    // the games still to come say so.
    for (const DownloadItem& item : catalogue.downloadItems())
        QVERIFY2(item.path.contains("test") ||
                     QFile::exists(QStringLiteral(MARLIX_SITE_DIR "/") + QString::fromLatin1(item.path)),
                 item.path.constData());
    QVERIFY(catalogue.versionPane().contains(QStringLiteral("Plonk : Version 1.0")));
    // The server built with this lobby names this lobby's version: nothing to update.
    QVERIFY(amy.prompter.questions.isEmpty());
    QVERIFY(!amy.session.lobbyUpdate().panelVisible());

    // A room of the tree is entered through its node, and its player moves under it.
    amy.session.lobby().lbsubjectsDblClick(rooms.indexOf(rooms.FindSubjectTreeNode("Rollick")));
    QTRY_COMPARE(amy.session.lobby().currentRoom(), QByteArray("Rollick"));
    QTRY_VERIFY(treeRows(rooms).contains("    amy") && rooms.playerNode("amy")->parent->text == "Rollick");
}

void TestLobbydGames::newerLobbyVersion_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("updaterStarts");
    QTest::newRow("automatic updates, yes: the lobby closes") << true << true << true;
    QTest::newRow("automatic updates, yes, no updater: the lobby stays") << true << true << false;
    QTest::newRow("automatic updates, no: the panel") << true << false << true;
    QTest::newRow("no automatic updates: the panel") << false << false << true;
}

void TestLobbydGames::newerLobbyVersion()
{
    QFETCH(bool, automatic);
    QFETCH(bool, yes);
    QFETCH(bool, updaterStarts);
    LobbydProcess server;
    QFile catalogueFile(QDir(server.dataFolder()).filePath(QStringLiteral("catalogue.txt")));
    QVERIFY(catalogueFile.open(QIODevice::WriteOnly));
    catalogueFile.write("vers:" + QByteArray(MARLIX_VERSION) + ".1:\ngame:Dice:Plonk:1.0:games/plonk.sh\n");
    catalogueFile.close();
    QVERIFY(server.start());

    HeadlessSession amy(QStringLiteral("127.0.0.1"), server.port());
    if (!automatic) {
        QDir().mkpath(amy.folders().applicationData + QStringLiteral("/Marlix"));
        QFile settings(amy.folders().applicationData + QStringLiteral("/Marlix/marlixlobby.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Setting]\nUpdates=false\n");
    }
    amy.prompter.yesNoAnswers = {yes};
    amy.updaterStarts = updaterStarts;
    QSignalSpy closing(&amy.session, &LobbySession::closeRequested);
    QVERIFY(createAccount(amy, "amy"));
    // Asked once the rooms are in.
    QTRY_COMPARE(closing.count() + amy.session.lobbyUpdate().panelVisible() + amy.prompter.messages.size(), 1);
    QVERIFY(!amy.session.catalogue().downloadItems().empty());
    QCOMPARE(amy.prompter.questions.size(), automatic ? 1 : 0);
    QCOMPARE(closing.count(), yes && updaterStarts ? 1 : 0);
    QCOMPARE(amy.session.lobbyUpdate().panelVisible(), !yes);
    // An updater that cannot start would leave the player with no lobby: it stays, and says so.
    QCOMPARE(amy.prompter.messages,
             updaterStarts ? QStringList() : QStringList{QLatin1String(LobbyUpdate::NoUpdaterText)});
}

void TestLobbydGames::gameDownloadsInstallsAndGoesAtClose()
{
    HttpTestServer site;
    QVERIFY(site.listen());
    // The installer runs for real: it only leaves a mark beside itself, whole once it is there.
    site.route("/games/plonk/marlix-plonk-setup.sh",
               {200, "#!/bin/sh\necho \"$*\" > \"$0.part\" && mv \"$0.part\" \"$0.ran\"\n", -1, true, {}, 0, 5});
    LobbydProcess server;
    QVERIFY(server.start());
    HeadlessSession amy(QStringLiteral("127.0.0.1"), server.port(), QUrl(QString::fromLatin1(site.base())));
    QVERIFY(createAccount(amy, "amy"));
    QTRY_VERIFY(amy.session.catalogue().downloadItem("get_Plonk"));
    QCOMPARE(amy.session.catalogue().downloadItem("get_Plonk")->UpdateState, int(NotInstalled));

    GameDownloads& downloads = amy.session.downloads();
    QSignalSpy finished(&downloads, &GameDownloads::finished);
    QVERIFY(downloads.downloadpopup("get_Plonk"));
    downloads.getbuttonClick();
    QVERIFY(finished.wait(20'000));
    const QStringList saved = downloads.listbox_downloaded().stringList();
    QCOMPARE(saved.size(), 1);
    QTRY_COMPARE(QFile::exists(saved.front() + QStringLiteral(".ran")), true);
    QFile mark(saved.front() + QStringLiteral(".ran"));
    QVERIFY(mark.open(QIODevice::ReadOnly));
    QCOMPARE(mark.readAll(), QByteArray("/SP- /silent /noicons\n"));

    // Closing the lobby takes the installer away.
    amy.session.FormClose(WindowLayout());
    QVERIFY(!QFile::exists(saved.front()));
}

void TestLobbydGames::installedGameHostsAtOnce_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("installed through the download menu") << false;
    QTest::newRow("an older copy updated automatically") << true;
}

void TestLobbydGames::installedGameHostsAtOnce()
{
    QFETCH(bool, automatic);
    HttpTestServer site;
    QVERIFY(site.listen());
    site.route("/games/plonk/marlix-plonk-setup.sh", {200, kPlonkInstaller, -1, true, {}, 0, 5});
    LobbydProcess server;
    QVERIFY(server.start());
    const GamePorts ports{freeLoopbackPort(), freeLoopbackPort()};
    HeadlessSession amy(QStringLiteral("127.0.0.1"), server.port(), QUrl(QString::fromLatin1(site.base())), ports);
    const QString records = InstallRecords(QFileInfo(amy.session.settings().path()).path()).path();
    qputenv("MARLIX_INSTALLS", QFile::encodeName(records));
    qputenv("MARLIX_TEST_GAME_LOG", QFile::encodeName(amy.dir.filePath(QStringLiteral("game.log"))));
    QDir().mkpath(QFileInfo(records).path());
    if (automatic) {
        IniFile older(records);
        QVERIFY(older.writeAll({{"Plonk", "InstallPath", MARLIX_TEST_GAME}, {"Plonk", "Version", "0.9"}}));
    } else {
        IniFile settings(amy.session.settings().path());
        QVERIFY(settings.writeString("Setting", "Updates", "false"));
    }
    QVERIFY(createAccount(amy, "amy"));
    amy.session.connection().JoinSubject("Plonk");
    QTRY_VERIFY(amy.session.lobby().currentRoom() == "Plonk" && amy.session.catalogue().downloadItem("get_Plonk"));

    GameDownloads& downloads = amy.session.downloads();
    QSignalSpy finished(&downloads, &GameDownloads::finished);
    if (automatic) {
        // The host button finds the copy out of date and updates it without a question.
        amy.session.hosting().button_hostClick("Plonk");
    } else {
        // Installed through the download menu, before any host or join asked for it.
        QVERIFY(downloads.downloadpopup("get_Plonk"));
        downloads.getbuttonClick();
    }
    QVERIFY(finished.wait(20'000));
    QCOMPARE(finished.front().at(1).toBool(), true);
    if (!automatic)
        amy.session.hosting().button_hostClick("Plonk");
    // The game is hosted with the copy just installed: no second download, no question of an update.
    QTRY_VERIFY(amy.session.hosting().gameRunning());
    QCOMPARE(amy.session.hosting().view().ingame, QStringLiteral("You are in a Plonk Game"));
    QCOMPARE(finished.count(), 1);
    QVERIFY(amy.prompter.questions.isEmpty());
    QCOMPARE(amy.session.catalogue().downloadItem("get_Plonk")->UpdateState, int(InstalledCurrent));
    // The test game ends when its one guest leaves: nothing stays running after the test.
    QTcpSocket guest;
    guest.connectToHost(QHostAddress::LocalHost, ports.game);
    QVERIFY(guest.waitForConnected());
    guest.disconnectFromHost();
    QTRY_VERIFY(!amy.session.hosting().gameRunning());
}

QTEST_MAIN(TestLobbydGames)
#include "tst_lobbyd_games.moc"
