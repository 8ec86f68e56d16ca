/*
 * Qt Test cases drive the lobby news controller and the moderation helper through recording ports,
 * with no real server or widgets. A News fixture builds a NewsController whose prompter, sound
 * recorder, options, send callback, connection flag and stored news id are plain members. Tests
 * set these members before a call and read them afterwards. Each `_data` table pairs with a body
 * that fetches its columns, calls one controller entry point, and compares pane lines, indicator
 * state, sounds, sent payloads and message boxes. Moderation is built separately with its own
 * prompter and send capture.
 */
#include <QSignalSpy>
#include <QTest>

#include "lobby/Moderation.h"
#include "lobby/NewsController.h"
#include "settings/OptionsState.h"
#include "settings/WindowLayout.h"
#include "support/LobbyRecorder.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// Stored as the fixture's action colour; announcementSent expects the sent payload to end in
// "|clPurple" with this colour in place.
const QColor kPurple{0x80, 0x00, 0x80};

// The news with recording ports and a stored news id.
struct News
{
    // The controller is built from ports() in the initializer list, so every member the ports
    // refer to must already be constructed; that holds only because news is declared last.
    News() : news(ports()) { options.actionColor = kPurple; }

    // The lambdas capture this, so they read and write connected, storedId and sent at call time.
    // A test can therefore flip connected between calls, and announcementSent relies on that.
    NewsPorts ports()
    {
        return {prompter,
                recorder,
                options,
                [this](QByteArrayView payload) { sent.append(payload.toByteArray()); },
                [this] { return connected; },
                [this] { return storedId; },
                [this](QByteArrayView id) { storedId = id.toByteArray(); }};
    }

    // Copies each row's text in order, so a ChatLines pane can be compared as a QStringList; an
    // empty pane gives an empty list.
    QStringList lines(ChatLines& pane) const
    {
        QStringList texts;
        for (qsizetype row = 0; row < pane.count(); ++row)
            texts.append(pane.lineText(row));
        return texts;
    }

    ScriptedPrompter prompter;
    LobbyRecorder recorder;
    OptionsState options;
    QByteArray storedId;
    bool connected = true;
    QByteArrayList sent;
    // Must stay the last member: members are initialized in declaration order, and the ports
    // passed to it refer to every member above.
    NewsController news;
};

} // namespace

class TestNews : public QObject
{
    Q_OBJECT
private slots:
    void news_data();
    void news();
    void sameNewsTwice();
    void shouts_data();
    void shouts();
    void announcementShown_data();
    void announcementShown();
    void tourneyAlert_data();
    void tourneyAlert();
    void announcementSent();
    void dragBounds_data();
    void dragBounds();
    void moderation_data();
    void moderation();
};

void TestNews::news_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("storedAfter");
    // With no stored id, id "7" is taken and stored without signalling, and each "/r/" starts a
    // new pane line.
    QTest::newRow("first news neither signals nor colours")
        << QByteArray() << QByteArray("7|Welcome/r/to the lobby") << false << QStringList{"Welcome", "to the lobby"}
        << QByteArray("7");
    QTest::newRow("newer news signals") << QByteArray("6") << QByteArray("7|Cup on Friday") << true
                                        << QStringList{"Cup on Friday"} << QByteArray("7");
    // Without a "|" the whole text is the body, and the stored id is emptied rather than kept at
    // "6".
    QTest::newRow("no \"|\": all body, id cleared")
        << QByteArray("6") << QByteArray("just text") << false << QStringList{"just text"} << QByteArray();
    QTest::newRow("empty body is one empty line")
        << QByteArray() << QByteArray("8|") << false << QStringList{""} << QByteArray("8");
    // A trailing "/r/" still yields a final, empty line, so "a/r/" gives two lines.
    QTest::newRow("trailing break ends in an empty line")
        << QByteArray() << QByteArray("8|a/r/") << false << QStringList{"a", ""} << QByteArray("8");
}

void TestNews::news()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, text);
    QFETCH(bool, signalled);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, storedAfter);
    News n;
    n.storedId = stored;
    QSignalSpy shown(&n.news, &NewsController::newsShown);
    n.news.vexaNews(text);
    QCOMPARE(n.lines(n.news.memo_news()), lines);
    QCOMPARE(n.news.view().indicatorVisible, signalled);
    QCOMPARE(n.news.view().indicatorRunning, signalled);
    QCOMPARE(n.recorder.sounds, signalled ? QStringList{"news"} : QStringList{});
    // Freshly shown news is black whether or not it signalled.
    QCOMPARE(n.news.memo_news().line(0).colour, QColor(Qt::black));
    QCOMPARE(n.storedId, storedAfter);
    // newsShown fires once per call in every row, including the unsignalled ones.
    QCOMPARE(shown.size(), 1);
}

void TestNews::sameNewsTwice()
{
    News n;
    n.storedId = "6";
    // Stored "6" against incoming "7" counts as newer, so the indicator appears.
    n.news.vexaNews("7|Cup/r/on Friday");
    QVERIFY(n.news.view().indicatorVisible);
    // Receiving the same id again marks it seen: the indicator goes, no second sound plays, and
    // the lines turn the seen colour 0x800000.
    n.news.vexaNews("7|Cup/r/on Friday");
    QCOMPARE(n.lines(n.news.memo_news()), (QStringList{"Cup", "on Friday"}));
    QCOMPARE(n.news.memo_news().line(1).colour, QColor(0x80, 0x00, 0x00));
    QVERIFY(!n.news.view().indicatorVisible && !n.news.view().indicatorRunning);
    QCOMPARE(n.recorder.sounds, QStringList{"news"});
    // Newer news is unseen again, in the colour of unseen news. A double-click in the rooms tree
    // stops the animation but leaves it in sight.
    n.news.vexaNews("8|More");
    QCOMPARE(n.news.memo_news().line(0).colour, QColor(Qt::black));
    // Stops the animation only; the indicator stays visible until it is clicked.
    n.news.stopIndicator();
    QVERIFY(n.news.view().indicatorVisible && !n.news.view().indicatorRunning);
    // The indicator's click opens the news it signals and goes.
    QSignalSpy shown(&n.news, &NewsController::newsShown);
    n.news.animated_newsClick();
    QCOMPARE(shown.size(), 1);
    QVERIFY(!n.news.view().indicatorVisible && !n.news.view().indicatorRunning);
}

void TestNews::shouts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("box");
    // The keyword match ignores case, since "REBOOTNOW" is recognised.
    QTest::newRow("restart now, any case")
        << QByteArray("Server REBOOTNOW")
        << "The Server is going down for Maintaince. You can log back in in a few minutes!";
    QTest::newRow("restart soon") << QByteArray("rebootsoon at 5")
                                  << "The Server will be going DOWN for Maintaince in a few minutes.";
    // When both keywords appear, the restart-now message is chosen.
    QTest::newRow("both: now wins") << QByteArray("rebootsoon rebootnow")
                                    << "The Server is going down for Maintaince. You can log back in in a few minutes!";
    // Other shouts are prefixed and shown as received, with the HTML tags left in.
    QTest::newRow("anything else as received")
        << QByteArray("Cup <b>tonight</b>") << "MARLIX-Announcement: Cup <b>tonight</b>";
}

void TestNews::shouts()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, box);
    News n;
    n.news.vexaShout(text);
    QCOMPARE(n.prompter.messages, QStringList{box});
}

void TestNews::announcementShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // Fields split on " / " each become a line with a leading space. After them come a contact
    // line with the sender upper-cased and a closing "   ***".
    QTest::newRow("six fields, eight lines")
        << "Friday Cup / Plonk Tournament / In Lobby: Plonk / Start Time - 8:00pm / Checkin is open / bring snacks / "
        << QStringList{" Friday Cup",
                       " Plonk Tournament",
                       " In Lobby: Plonk",
                       " Start Time - 8:00pm",
                       " Checkin is open",
                       " bring snacks",
                       " Contact AMY for information",
                       "   ***"};
    // Without a " / " separator, the announcement is one line as "sender : text".
    QTest::newRow("no \" / \": one line") << "Friday night" << QStringList{"amy : Friday night"};
    // Only the first field keeps text here; the other five field lines hold just the leading
    // space.
    QTest::newRow("short form: missing fields empty, two characters cut each")
        << "Cup / Plonk rules"
        << QStringList{" Cup", " ", " ", " ", " ", " ", " Contact AMY for information", "   ***"};
}

void TestNews::announcementShown()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    News n;
    n.news.showAnnouncement(QStringLiteral("amy"), text, Qt::darkGreen);
    QCOMPARE(n.lines(n.news.tourneychat()), lines);
    // Every announcement line is unbolded and uses the colour passed in.
    for (qsizetype row = 0; row < n.news.tourneychat().count(); ++row) {
        QCOMPARE(n.news.tourneychat().line(row).boldLength, 0);
        QCOMPARE(n.news.tourneychat().line(row).colour, QColor(Qt::darkGreen));
    }
}

void TestNews::tourneyAlert_data()
{
    QTest::addColumn<bool>("alertOn");
    QTest::addColumn<bool>("tabShown");
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QStringList>("sounds");
    const QColor navy(0x00, 0x00, 0x80);
    const QColor yellow(0xFF, 0xFF, 0x00);
    // The tab highlight stays navy unless the alert is on and the tab is not shown. The sound
    // plays whenever the alert is on, even with the tab shown.
    QTest::newRow("alert off") << false << false << navy << QStringList{};
    QTest::newRow("alert on, tab not seen") << true << false << yellow << QStringList{"tourney"};
    QTest::newRow("alert on, tab shown") << true << true << navy << QStringList{"tourney"};
}

void TestNews::tourneyAlert()
{
    QFETCH(bool, alertOn);
    QFETCH(bool, tabShown);
    QFETCH(QColor, highlight);
    QFETCH(QStringList, sounds);
    News n;
    n.options.setOn(OptionSwitch::TourneyAlert, alertOn);
    n.news.tourneyTabChosen(tabShown);
    n.news.showAnnouncement(QStringLiteral("amy"), QStringLiteral("Cup"), Qt::black);
    QCOMPARE(n.news.view().tourneyTab, highlight);
    QCOMPARE(n.recorder.sounds, sounds);
    // Choosing the tab always restores the navy highlight.
    n.news.tourneyTabChosen(true);
    QCOMPARE(n.news.view().tourneyTab, QColor(0x00, 0x00, 0x80));
}

void TestNews::announcementSent()
{
    News n;
    QSignalSpy form(&n.news, &NewsController::formWanted);
    // While disconnected, the click emits no formWanted at all.
    n.connected = false;
    n.news.image_createannouncementClick();
    QVERIFY(form.isEmpty());
    n.connected = true;
    n.news.image_createannouncementClick();
    QCOMPARE(form.takeFirst().front().toBool(), true);

    AnnouncementForm filled;
    // Worked case: 150 characters go in and the payload holds 100, so the name is cut to 100.
    filled.tourneyName = QString(150, u'n');
    filled.gameName = QStringLiteral("Plonk");
    filled.location = QStringLiteral("Card Night");
    // In the payload "|" becomes "/" and the newline becomes a space, giving "a/b c".
    filled.comments = QStringLiteral("a|b\nc");
    // Hour "10", minutes ":30" and "am" join as "10:30am"; checkin "No" gives "Checkin not open".
    filled.hour = QStringLiteral("10");
    filled.minutes = QStringLiteral(":30");
    filled.halfOfDay = QStringLiteral("am");
    filled.checkin = QStringLiteral("No");
    n.news.button_createClick(filled);
    QCOMPARE(n.sent, QByteArrayList{"/tn " + QByteArray(100, 'n') +
                                    " / Plonk Tournament / In Lobby: Card Night / Start Time - 10:30am / Checkin not "
                                    "open / a/b c / |clPurple"});
    // Sending closes the form with formWanted(false).
    QCOMPARE(form.takeFirst().front().toBool(), false);
    // Empty game and location leave their fields empty; the defaults are what "Clear" restores.
    QCOMPARE(NewsController::announcementText(AnnouncementForm()),
             QStringLiteral(" /  /  / Start Time - 8:00pm / Checkin is open /  / "));
}

void TestNews::dragBounds_data()
{
    QTest::addColumn<QPoint>("dropped");
    QTest::addColumn<QPoint>("kept");
    // A form of 300 by 200 in a panel of 800 by 600.
    QTest::newRow("inside stays") << QPoint(100, 50) << QPoint(100, 50);
    // Coordinates below 4 are raised to 4, so (-30, 2) becomes (4, 4).
    QTest::newRow("left and top edges below 4") << QPoint(-30, 2) << QPoint(4, 4);
    // x plus width 900 exceeds 800, so x becomes 800 - 300 - 4 = 496.
    QTest::newRow("past the right edge") << QPoint(600, 100) << QPoint(496, 100);
    // y plus height 650 exceeds 600, so y becomes 600 - 200 - 4 = 396.
    QTest::newRow("past the bottom edge") << QPoint(10, 450) << QPoint(10, 396);
    // 500 + 300 equals 800 and does not exceed it, so no clamp applies even though 500 is above
    // 496.
    QTest::newRow("exactly at the edge stays") << QPoint(500, 400) << QPoint(500, 400);
}

void TestNews::dragBounds()
{
    QFETCH(QPoint, dropped);
    QFETCH(QPoint, kept);
    // Arguments are the drop point, the form size and the panel size.
    QCOMPARE(keptInside(dropped, QSize(300, 200), QSize(800, 600)), kept);
}

void TestNews::moderation_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("boxes");
    // Payloads start with the moderator's own id, then the action, the name and, for silence, the
    // minutes, each followed by "|".
    QTest::newRow("silence 30 minutes") << "silence" << QByteArray("mod1|SILENCE|bob|30|") << QStringList{};
    QTest::newRow("remove silence") << "unsilence" << QByteArray("mod1|UNSILENCE|bob|") << QStringList{};
    // Only the kick shows a confirmation box.
    QTest::newRow("kick") << "kick" << QByteArray("mod1|BOOT|bob|")
                          << QStringList{"You have booted bob off the server"};
}

void TestNews::moderation()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, boxes);
    ScriptedPrompter prompter;
    QByteArrayList sent;
    // The third port supplies the moderator id "mod1" that begins every payload.
    Moderation moderation(
        {prompter, [&sent](QByteArrayView p) { sent.append(p.toByteArray()); }, [] { return QByteArray("mod1"); }});
    // Any action other than silence or unsilence falls through to a kick.
    if (action == QLatin1String("silence"))
        moderation.N5Minutes1Click("bob", 30);
    else if (action == QLatin1String("unsilence"))
        moderation.RemoveSilence1Click("bob");
    else
        moderation.Kick1Click("bob");
    QCOMPARE(sent, QByteArrayList{payload});
    QCOMPARE(prompter.messages, boxes);
}

// Runs under QCoreApplication with no GUI; the moc include is needed because Q_OBJECT is declared
// in this .cpp.
QTEST_GUILESS_MAIN(TestNews)
#include "tst_news.moc"
