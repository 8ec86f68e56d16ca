/*
 * Tests the help window Thelp and the about box TAbout, mostly as a Lobby fixture builds them
 * inside the main window. The fixture's find<T>(name) looks up the child under test by object
 * name. Each test checks one path that fills or opens these windows: a menu action or button, the
 * game catalogue, or a direct setVersions call.
 */
#include <QAction>
#include <QPushButton>
#include <QTest>

#include "app/ui/HelpWindows.h"
#include "support/LobbyWindowFixture.h"

using namespace marlix;
using namespace marlix::test;

class TestHelp : public QObject
{
    Q_OBJECT
private slots:
    void commandsOpenTheirPage_data();
    void commandsOpenTheirPage();
    void everyPageHasText();
    void versionsArePlainText();
    void catalogueFillsVersions();
    void aboutShowsVersion();
};

void TestHelp::commandsOpenTheirPage_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("page");
    // Rows name either a QAction or a QPushButton; the test decides which at run time. Both the
    // button and the Help menu action open the Overview page.
    QTest::newRow("Help button") << "button_help" << int(Thelp::Overview);
    QTest::newRow("Help menu") << "Help2" << int(Thelp::Overview);
    QTest::newRow("Read Conduct Agreement") << "button_conduct" << int(Thelp::ConductAgreement);
}

void TestHelp::commandsOpenTheirPage()
{
    QFETCH(QString, command);
    QFETCH(int, page);
    Lobby lobby;
    auto* help = lobby.find<Thelp>("help");
    QVERIFY(!help->isVisible());
    // The help window is first moved to a different page and hidden. The command then has to
    // reopen the window and also switch its page; without this step, a window already on the right
    // page would pass unchanged.
    help->showPage(Thelp::Levels);
    help->hide();
    // findChild<QAction*> finds nothing for a button name such as "button_conduct", so the else
    // branch clicks the push button of that name instead.
    if (auto* action = lobby.window->findChild<QAction*>(command))
        action->trigger();
    else
        lobby.window->findChild<QPushButton*>(command)->click();
    QVERIFY(help->isVisible());
    QCOMPARE(int(help->page()), page);
}

void TestHelp::everyPageHasText()
{
    Thelp help;
    // The loop walks every page index from 0 up to PageCount - 1. The failure message is the page
    // number, so a failing check names the empty page.
    for (int page = 0; page < Thelp::PageCount; ++page) {
        help.showPage(static_cast<Thelp::Page>(page));
        QVERIFY2(help.pageText().size() > 40, qPrintable(QString::number(page)));
    }
    help.showPage(Thelp::ConductAgreement);
    QVERIFY(help.pageText().contains(QStringLiteral("respect")));
}

void TestHelp::versionsArePlainText()
{
    Thelp help;
    help.showPage(Thelp::Versions);
    // The markup has to come back character for character. A page that rendered it would show bold
    // "Plonk" and return different text.
    help.setVersions(QStringLiteral("<b>Plonk</b> 1.2"));
    QCOMPARE(help.pageText(), QStringLiteral("<b>Plonk</b> 1.2"));
}

void TestHelp::catalogueFillsVersions()
{
    Lobby lobby;
    // One catalogue line for the game Plonk at version 1.2. It has to appear on the Versions page
    // as "Plonk : Version 1.2" without the page being filled by hand.
    lobby.window->session().catalogue().vexaGames("game:Dice:Plonk:1.2:dl/plonk.sh");
    auto* help = lobby.find<Thelp>("help");
    help->showPage(Thelp::Versions);
    QVERIFY(help->pageText().contains(QStringLiteral("Plonk : Version 1.2")));
}

void TestHelp::aboutShowsVersion()
{
    Lobby lobby;
    lobby.find<QAction>("About1")->trigger();
    auto* about = lobby.find<TAbout>("About");
    QVERIFY(about->isVisible());
    // The label text is "Version " followed by the MARLIX_VERSION macro this build was compiled
    // with.
    QCOMPARE(about->findChild<QLabel*>(QStringLiteral("label_version"))->text(),
             QStringLiteral("Version ") + QLatin1String(MARLIX_VERSION));
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
