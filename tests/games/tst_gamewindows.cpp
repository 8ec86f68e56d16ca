/*
 * Drives the games' download menu, the download window and the featured-game panel through
 * ui::GameWindows. The windows sit over a real catalogue, a real download controller and a real
 * lobby updater, and files come from a local HTTP test server into a temporary folder. The Games
 * fixture wires the controllers in its constructor: each one gets the scripted prompter and the
 * site address, and GameWindows receives all three plus the icon lists and the main widget. Each
 * test feeds a catalogue string, finds widgets by object name under the main widget or the
 * download window, and checks what they show.
 */
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "art/GameImages.h"
#include "art/IconLists.h"
#include "games/GameCatalogue.h"
#include "games/GameDownloads.h"
#include "games/LobbyUpdate.h"
#include "games/ui/GameWindows.h"
#include "games/ui/downloadform.h"
#include "support/HttpTestServer.h"
#include "support/LobbyRecorder.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// The games' windows over real controllers, downloading from a real local site.
struct Games
{
    // Members are initialised in declaration order, so dir, http, prompter, chat, icons and main
    // already exist when catalogue, downloads, update and windows are built from them; moving a
    // field below its user would hand it an unconstructed object.
    Games()
        : catalogue(CataloguePorts{prompter, site()}), downloads(downloadPorts()),
          update(LobbyUpdatePorts{prompter, "1.0", site()}), windows(catalogue, downloads, update, icons, &main)
    {}

    QUrl site()
    {
        // Only the first call starts the server, so later calls from the other controllers reuse
        // the same running server.
        if (!http.isListening())
            http.listen();
        return QUrl(QString::fromLatin1(http.base()));
    }

    DownloadPorts downloadPorts()
    {
        DownloadPorts p{prompter, chat, site(), dir.path()};
        // Looks the name up in the catalogue at call time, so items loaded by vexaGames after
        // construction are found; an unknown name returns false and leaves path as it was.
        p.itemPath = [this](QByteArrayView name, QByteArray& path) {
            const DownloadItem* item = catalogue.downloadItem(name);
            if (item)
                path = item->path;
            return item != nullptr;
        };
        return p;
    }

    // findChild searches all descendants by default and returns null when no object has that name.
    template <typename T> T* find(const char* name) const { return main.findChild<T*>(QLatin1String(name)); }

    QTemporaryDir dir;
    HttpTestServer http;
    ScriptedPrompter prompter;
    LobbyRecorder chat;
    IconLists icons;
    QWidget main;
    GameCatalogue catalogue;
    GameDownloads downloads;
    LobbyUpdate update;
    ui::GameWindows windows;
};

} // namespace

class TestGameWindows : public QObject
{
    Q_OBJECT
private slots:
    void downloadMenu();
    void menuOpensAtTheButtonsCorner();
    void downloadWindowShowsProgressWhileHidden();
    void downloadWindowShowsFailuresWhole_data();
    void downloadWindowShowsFailuresWhole();
    void featuredGameAdvances();
};

void TestGameWindows::downloadMenu()
{
    Games g;
    g.catalogue.vexaGames("game:Dice:Plonk:1.0:a/r/game:Domino:Dominova:1.0:b/r/zedll::Plonk:1.0:c/r/"
                          "game:Card:Quorvane:1.0:d");
    // The expected list fixes the order of the top-level actions and which of them are hidden,
    // with the lobby download action last.
    QMenu& menu = g.windows.popup_download;
    QStringList shown;
    // Marking each invisible action with " (hidden)" lets one comparison check names, order and
    // visibility together.
    for (QAction* action : menu.actions())
        shown.append(action->objectName() + (action->isVisible() ? QString() : QStringLiteral(" (hidden)")));
    QCOMPARE(shown, (QStringList{"DiceGames2", "WordGames2", "CardGames2", "MiscGames2", "DominoGames2 (hidden)",
                                 "BoardGames2 (hidden)", "PuzzleGames2 (hidden)", "OtherGames2 (hidden)",
                                 "zuVizidoGames2 (hidden)", "ZedLadderGames2 (hidden)", "DownloadLobby1"}));
    QCOMPARE(g.windows.DownloadLobby1->text(), QStringLiteral("Download Lobby"));

    // Lists a submenu's action texts with the same hidden marker, looking the submenu up by object
    // name.
    const auto items = [&menu](const char* submenu) {
        QStringList names;
        for (QAction* action : menu.findChild<QMenu*>(QLatin1String(submenu))->actions())
            names.append(action->text() + (action->isVisible() ? QString() : QStringLiteral(" (hidden)")));
        return names;
    };
    QCOMPARE(items("DiceGames2"), QStringList{QStringLiteral("Plonk")});
    QCOMPARE(items("DominoGames2"), QStringList{QStringLiteral("Dominova")});
    // Per these expectations, ladder and adult variants of a game are listed in their submenus but
    // hidden.
    QCOMPARE(items("ZedLadderGames2"), QStringList{QStringLiteral("PlonkZEDLADDER (hidden)")});
    QCOMPARE(items("CardGames2"), (QStringList{QStringLiteral("Quorvane"), QStringLiteral("ADULTQuorvane (hidden)")}));
    auto* plonk = menu.findChild<QAction*>(QStringLiteral("get_Plonk"));
    QVERIFY(plonk);
    // Both images are converted to ARGB32 so the comparison is on pixels, not on whichever format
    // each side happened to use.
    QCOMPARE(plonk->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
             g.icons.gameIcon(getgameimage("plonk")).convertToFormat(QImage::Format_ARGB32));
}

void TestGameWindows::menuOpensAtTheButtonsCorner()
{
    Games g;
    // The button is parented to the main widget, so it is destroyed along with the fixture.
    auto* button = new QPushButton(QStringLiteral("Download Games"), &g.main);
    button->move(30, 20);
    g.main.resize(400, 300);
    g.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g.main));
    g.windows.button_downloadClick(button);
    QTRY_VERIFY(g.windows.popup_download.isVisible());
    // The popup must open at the button's bottom-right corner in global coordinates: the button's
    // size mapped from its own origin.
    QCOMPARE(g.windows.popup_download.pos(), button->mapToGlobal(QPoint(button->width(), button->height())));
    g.windows.popup_download.close();
}

void TestGameWindows::downloadWindowShowsProgressWhileHidden()
{
    Games g;
    // An installer that does nothing, padded to a size that takes a few turns to arrive.
    QByteArray body = "#!/bin/sh\nexit 0\n#";
    // Filler keeps the total at exactly 40000 bytes: a header of L bytes, plus 40000 - L - 1
    // filler bytes, plus the final newline gives L + 40000 - L - 1 + 1 = 40000, which the later
    // "Received 40000 bytes" check relies on.
    body += QByteArray(40'000 - body.size() - 1, 'x') + '\n';
    g.http.route("/dl/plonk.sh", {200, body, -1, true, {}, 2'000, 10});
    g.catalogue.vexaGames("game:Dice:Plonk:1.0:dl/plonk.sh");
    g.main.show();
    // Triggering the per-game action opens the download window, which the test reaches through
    // windows.download.
    g.windows.popup_download.findChild<QAction*>(QStringLiteral("get_Plonk"))->trigger();
    Tdownload* window = g.windows.download.get();
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Download Marlix Games"));
    const auto text = [window](const char* name) { return window->findChild<QLabel*>(QLatin1String(name))->text(); };
    QCOMPARE(text("label_gamename"), QStringLiteral("Plonk"));
    QCOMPARE(text("label_gamename2"), QStringLiteral("Plonk"));
    QCOMPARE(text("Label1"), QStringLiteral("Please Make Sure"));
    auto* getbutton = window->findChild<QPushButton*>(QStringLiteral("getbutton"));
    auto* abortbutton = window->findChild<QPushButton*>(QStringLiteral("abortbutton"));
    QVERIFY(getbutton->isEnabled() && !abortbutton->isEnabled());

    QSignalSpy finished(&g.downloads, &GameDownloads::finished);
    getbutton->click();
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressbar"));
    // The bar runs over 1000 steps, so a value strictly between 0 and 1000 proves the transfer was
    // caught mid-way; QTRY_VERIFY polls until that holds or times out.
    QTRY_VERIFY(bar->maximum() == 1000 && bar->value() > 0 && bar->value() < 1000);
    QVERIFY(bar->format().contains(QStringLiteral("of")));
    // While a transfer runs the get button is off and abort on, the reverse of the idle state
    // checked above.
    QVERIFY(!getbutton->isEnabled() && abortbutton->isEnabled());
    // Closed while it runs: the download goes on and the window shows the end when opened again.
    window->close();
    QVERIFY(finished.wait(20'000));
    // Argument 1 of finished is the success flag.
    QCOMPARE(finished.front().at(1).toBool(), true);
    QCOMPARE(text("infolabel"), QStringLiteral("Received 40000 bytes"));
    QCOMPARE(text("infolabel2"), QStringLiteral("plonk.sh"));
    QCOMPARE(bar->value(), 1000);

    // The download window goes with the lobby.
    g.windows.download->show();
    g.main.close();
    // Closing the main widget must take the download window down with it.
    QVERIFY(!g.windows.download->isVisible());
}

void TestGameWindows::downloadWindowShowsFailuresWhole_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("said");
    // The error-page row uses a 404 with a body; the installer row is served with 200 and fails
    // when run.
    QTest::newRow("error page") << 404 << QByteArray(335, 'x') << "The site answered 404";
    // The long path makes the installer's error message long enough to wrap over several lines in
    // the reason label.
    const QByteArray folder = "/home/player/.local/share/Marlix/games/Plonk/with/a/folder/name/that/runs/on/and/on";
    QTest::newRow("installer fails") << 200
                                     << "#!/bin/sh\necho 'The folder " + folder +
                                            " cannot be written to.' >&2\nexit 1\n"
                                     << "cannot be written to.";
}

void TestGameWindows::downloadWindowShowsFailuresWhole()
{
    QFETCH(int, status);
    QFETCH(QByteArray, file);
    QFETCH(QString, said);
    Games g;
    g.http.route("/dl/plonk.sh", {status, file, -1, true, {}, 0, 5});
    g.catalogue.vexaGames("game:Dice:Plonk:1.0:dl/plonk.sh");
    g.main.show();
    g.windows.popup_download.findChild<QAction*>(QStringLiteral("get_Plonk"))->trigger();
    Tdownload* window = g.windows.download.get();
    QTRY_VERIFY(window->isVisible());
    QSignalSpy finished(&g.downloads, &GameDownloads::finished);
    window->findChild<QPushButton*>(QStringLiteral("getbutton"))->click();
    QVERIFY(finished.wait(20'000));
    QCOMPARE(finished.front().at(1).toBool(), false);
    // No full bar for a file that never came.
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressbar"));
    // Only the error-page row checks the bar; in the installer row the file did arrive.
    if (status != 200)
        QVERIFY2(!bar->isVisible() || bar->value() < bar->maximum(), qPrintable(bar->text()));
    // The reason is read whole: every line of it inside the label, the label inside the window.
    auto* reason = window->findChild<QLabel*>(QStringLiteral("infolabel3"));
    QVERIFY2(reason->text().contains(said), qPrintable(reason->text()));
    // The label must lie inside the window; then the text, word-wrapped at the label's width with
    // an ample height of 10000, must need no more than the label's own size, so no line is
    // clipped.
    QTRY_VERIFY(window->rect().contains(reason->geometry()));
    const QRect needed =
        reason->fontMetrics().boundingRect(QRect(0, 0, reason->width(), 10'000), Qt::TextWordWrap, reason->text());
    QVERIFY2(needed.width() <= reason->width() && needed.height() <= reason->height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(reason->width())
                            .arg(reason->height())));
}

void TestGameWindows::featuredGameAdvances()
{
    Games g;
    // Sets the featured image for a fixed day; the label starts at description 0 and a click on
    // the image moves it to description 1.
    g.catalogue.getfeaturedimage(QDate(2026, 3, 1));
    auto* label = g.windows.featuredPanel()->findChild<QLabel*>(QStringLiteral("label_featured"));
    QCOMPARE(label->text(), getfeatureddescrip(0));
    g.windows.featuredPanel()->findChild<QToolButton*>(QStringLiteral("image_featured"))->click();
    QCOMPARE(label->text(), getfeatureddescrip(1));
}

QTEST_MAIN(TestGameWindows)
#include "tst_gamewindows.moc"
