/*
 * Qt Test cases for private messages: receiving and marking the sender, reading with a clickable
 * link, replying, the Enter-sends option, sends that cannot go out, auto-reply when messages are
 * turned off, the log window, and closing the lobby. The Lounge fixture logs in as meg, fills the
 * lobby with four players and records URLs instead of opening them. The fixture drives the player
 * list by mouse and through its context menu. Sent messages are checked by the exact line that
 * reaches the fake server, and windows are found as visible top levels by object name.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBrowser>

#include "app/ui/AccountWindows.h"
#include "app/ui/chatlogform.h"
#include "app/ui/privatemessagefromform.h"
#include "app/ui/privatemessagetoform.h"
#include "platform/IniFile.h"
#include "support/LobbyWindowFixture.h"
#include "support/WindowInput.h"

using namespace marlix;
using namespace marlix::test;

namespace {

QWidget* topLevel(const QString& name)
{
    return visibleWindow<QWidget>([&name](const QWidget& window) { return window.objectName() == name; });
}

// The time a message sent now carries, as the sender's system writes it.
QString timeNow()
{
    // Uses the system locale's short time format, the same form expected in outgoing message
    // lines.
    return QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat);
}

// The line a message to the player makes: the time is read before and after the sending, so a
// minute that turns in between cannot fail the test.
bool isMessageLine(const QByteArray& line, const QByteArray& to, const QString& before, const QByteArray& text)
{
    // An outgoing line is SEND|PMES|recipient|time+text. Either the time taken before sending or
    // the time taken now is accepted.
    const QString after = timeNow();
    return line == "SEND|PMES|" + to + '|' + before.toLatin1() + '+' + text ||
           line == "SEND|PMES|" + to + '|' + after.toLatin1() + '+' + text;
}

// The main window logged in as meg, with amy, bob and zoe in the main lobby.
struct Lounge : Lobby
{
    Lounge()
    {
        // Clicked links end up in opened, so the link case can check the address without a
        // browser.
        window->accounts().setUrlOpener([this](const QUrl& address) { opened.append(address); });
        window->show();
        if (!logIn("meg"))
            qFatal("no login");
        // Four players with levels 3, 7, 2 and 1. The constructor waits until all four rows are in
        // lbnames, or stops the run.
        server.send("JOINSUBJECT|Lobby Chat|amy+3+Lobby Chat+|bob+7+Lobby Chat+|zoe+2+Lobby Chat+|meg+1+Lobby Chat+");
        if (!QTest::qWaitFor([this] { return rows("lbnames") == 4; }))
            qFatal("no players");
        list = find<QAbstractItemView>("lbnames");
    }

    // Centre of the row's rect, in the coordinates of the list's viewport, where mouse events go.
    QPoint rowCentre(int row) const { return list->visualRect(list->model()->index(row, 0)).center(); }
    // The accessible text of a row, which also says when a message is waiting.
    QString rowReading(int row) const { return list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString(); }

    void doubleClick(int row)
    {
        // A plain click comes before the double-click, as a window system delivers it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(row));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rowCentre(row));
    }

    // A right-click on the row, then the item of the player menu.
    void playerMenu(int row, const char* item)
    {
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rowCentre(row));
        // The menu opens by emitting the context-menu signal directly; the active popup is then
        // taken as the player menu.
        emit list->customContextMenuRequested(rowCentre(row));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        menu->findChild<QAction*>(QLatin1String(item))->trigger();
        // Closing the menu keeps it from staying the active popup for later steps.
        menu->close();
    }

    QAction* mainMenuItem(const char* name) const { return window->findChild<QAction*>(QLatin1String(name)); }

    QAbstractItemView* list = nullptr;
    QList<QUrl> opened;
};

} // namespace

class TestPrivateMessages : public QObject
{
    Q_OBJECT
private slots:
    void receiveMarkOpenReply();
    void enterSendsWhenTicked();
    void messageThatCannotGoStays();
    void turnedOffFromTheMenu();
    void logWindowShowsAndSaves();
    void closingTheLobbyClosesMessageWindows();
};

void TestPrivateMessages::receiveMarkOpenReply()
{
    Lounge lounge;
    // "/r/" in the text marks a line break, shown as a newline in the reading window.
    lounge.server.send("SEND|zoe|PMES|9:07 AM+hello/r/see www.example.org today");
    // The sender is shown first and marked; the lists hold their order below.
    QTRY_COMPARE(lounge.state().lbnames().entryAt(0), QByteArray("zoe:2:Lobby Chat:"));
    QCOMPARE(lounge.state().lbnames().entryAt(1), QByteArray("amy:3:Lobby Chat:"));
    QCOMPARE(lounge.rowReading(0), QStringLiteral("zoe, message waiting, level 2, in Lobby Chat"));
    QVERIFY(lounge.paneText("listbox_alerts").contains("zoe sent you a PM"));
    QCOMPARE(lounge.rows("listbox_messagefrom"), 1);

    lounge.doubleClick(0);
    auto* reading = qobject_cast<Tprivatemessagefrom*>(topLevel(QStringLiteral("pmfrom1")));
    QVERIFY(reading);
    QCOMPARE(reading->windowTitle(), QStringLiteral("Private Message "));
    QCOMPARE(control<QLabel>(*reading, "label_toname")->text(), QStringLiteral("zoe"));
    auto* memo = control<QTextBrowser>(*reading, "memo_message");
    QCOMPARE(memo->toPlainText(), QStringLiteral("At 9:07 AM zoe wrote: \n hello\nsee www.example.org today"));
    // Once read, the row loses its "message waiting" mark and the waiting list empties.
    QCOMPARE(lounge.rowReading(0), QStringLiteral("zoe, level 2, in Lobby Chat"));
    QCOMPARE(lounge.rows("listbox_messagefrom"), 0);

    // The link in the message opens with a click; the words beside it do not.
    QTextCursor atLink(memo->document());
    atLink.setPosition(static_cast<int>(memo->toPlainText().indexOf("example")));
    // Two pixels right of the cursor rect, the point sits inside the link's first letter rather
    // than on its edge.
    const QPoint onLink = memo->cursorRect(atLink).center() + QPoint(2, 0);
    QCOMPARE(reading->linkAt(onLink), QStringLiteral("www.example.org"));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, onLink);
    // The bare www address opens with an http scheme added.
    QCOMPARE(lounge.opened, QList<QUrl>{QUrl("http://www.example.org")});
    QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("www.example.org"));
    // The start of the text is not a link, so linkAt gives an empty string there.
    QCOMPARE(reading->linkAt(memo->cursorRect(QTextCursor(memo->document())).center()), QString());

    // Reply closes the reading window and opens a send window for zoe, named pmto2.
    clickButton(*reading, "button_reply");
    QTRY_VERIFY(!topLevel(QStringLiteral("pmfrom1")));
    auto* sending = qobject_cast<Tprivatemessageto*>(topLevel(QStringLiteral("pmto2")));
    QVERIFY(sending);
    QCOMPARE(sending->windowTitle(), QStringLiteral("Private Message to zoe"));
    // The reading window gave the front back as it closed; the reply keeps it all the same.
    QTRY_COMPARE(QApplication::activeWindow(), sending);
    auto* input = control<QPlainTextEdit>(*sending, "memo_message");
    // The '|' field separator goes out verbatim inside the text, as the expected line shows.
    QTest::keyClicks(input, QStringLiteral("hi | there"));
    const QString before = timeNow();
    clickButton(*sending, "button_send");
    QVERIFY(isMessageLine(lounge.server.waitForLine("SEND|PMES|"), "zoe", before, "hi | there"));
    QTRY_VERIFY(!topLevel(QStringLiteral("pmto2")));
}

void TestPrivateMessages::enterSendsWhenTicked()
{
    Lounge lounge;
    lounge.playerMenu(0, "SendPrivateMessage1");
    auto* sending = qobject_cast<Tprivatemessageto*>(topLevel(QStringLiteral("pmto1")));
    QVERIFY(sending);
    auto* enterSends = control<QCheckBox>(*sending, "sendonenter");
    QVERIFY(!enterSends->isChecked());
    auto* input = control<QPlainTextEdit>(*sending, "memo_message");
    QTest::keyClicks(input, QStringLiteral("first"));
    // With the box unticked, Return only starts a new line.
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, QStringLiteral("second"));
    QCOMPARE(input->toPlainText(), QStringLiteral("first\nsecond"));
    enterSends->setChecked(true);
    sending->move(200, 150);
    const QString before = timeNow();
    QTest::keyClick(input, Qt::Key_Return);
    // With the box ticked, Return sends at once, and the line break goes out as "/r". Row 0 is
    // amy, the player to whom the menu opened the window.
    QVERIFY(isMessageLine(lounge.server.waitForLine("SEND|PMES|"), "amy", before, "first/r/second"));
    QTRY_VERIFY(!topLevel(QStringLiteral("pmto1")));

    // The check box's state is saved as the option, and the place of the window is remembered.
    IniFile ini(lounge.window->session().settings().path());
    QCOMPARE(ini.readString("Setting", "Sentwithenter1"), QByteArray("true"));
    QVERIFY(lounge.window->session().options().isOn(OptionSwitch::SentWithEnter));
    // The window was moved to (200, 150) before sending, and its left edge is kept.
    QCOMPARE(lounge.window->session().messages().positions().toLeft, 200);
    lounge.playerMenu(1, "SendPrivateMessage1");
    auto* next = topLevel(QStringLiteral("pmto2"));
    QVERIFY(next);
    QVERIFY(control<QCheckBox>(*next, "sendonenter")->isChecked());
    // The next send window opens where the last one was, with the box already ticked.
    QCOMPARE(next->pos(), QPoint(200, 150));
}

void TestPrivateMessages::messageThatCannotGoStays()
{
    Lounge lounge;
    lounge.playerMenu(0, "SendPrivateMessage1");
    auto* sending = qobject_cast<Tprivatemessageto*>(topLevel(QStringLiteral("pmto1")));
    QVERIFY(sending);
    auto* input = control<QPlainTextEdit>(*sending, "memo_message");
    auto* notSent = control<QLabel>(*sending, "label_notsent");
    QVERIFY(notSent->isHidden());
    // A letter the wire cannot carry is named before anything goes.
    input->insertPlainText(QStringLiteral("see you \u263a"));
    clickButton(*sending, "button_send");
    QVERIFY(topLevel(QStringLiteral("pmto1")));
    QVERIFY(!notSent->isHidden());
    QVERIFY2(notSent->text().contains(QStringLiteral("without \"\u263a\"")), qPrintable(notSent->text()));
    // Typing again takes the old reason away.
    input->setPlainText(QStringLiteral("see you"));
    // Replacing the text hides the reason at once, with no send needed.
    QVERIFY(notSent->isHidden());

    // Disconnected: the window stays with its text and says why.
    lounge.window->session().button_disconnectClick();
    clickButton(*sending, "button_send");
    QVERIFY(topLevel(QStringLiteral("pmto1")));
    QCOMPARE(input->toPlainText(), QStringLiteral("see you"));
    QVERIFY(notSent->text().startsWith(QStringLiteral("You are not connected")));
    QVERIFY(!notSent->isHidden());
    // Nothing reaches the log or the server while disconnected.
    QVERIFY(lounge.window->session().messages().log().empty());
    for (const QByteArray& line : lounge.server.received())
        QVERIFY(!line.startsWith("SEND|PMES|"));
}

void TestPrivateMessages::turnedOffFromTheMenu()
{
    Lounge lounge;
    QAction* turnOff = lounge.mainMenuItem("TurnOffPrivateMessages1");
    QVERIFY(turnOff->isEnabled());
    turnOff->trigger();
    QVERIFY(turnOff->isChecked());
    lounge.server.send("SEND|amy|PMES|9:07 AM+are you there?");
    // An incoming message is answered at once with this fixed reply and is not listed.
    QCOMPARE(lounge.server.waitForLine("SEND|PMES|"),
             QByteArray("SEND|PMES|amy|I have PRIVATE MESSAGES turned off. Please try back later!"));
    QCOMPARE(lounge.rows("listbox_messagefrom"), 0);
    turnOff->trigger();
    QVERIFY(!turnOff->isChecked());
}

void TestPrivateMessages::logWindowShowsAndSaves()
{
    Lounge lounge;
    lounge.server.send("SEND|amy|PMES|9:07 AM+hello");
    QTRY_COMPARE(lounge.rows("listbox_messagefrom"), 1);
    // The waiting message is opened first; the log window then shows it.
    lounge.window->accounts().showaprivatemessage(0);
    lounge.mainMenuItem("ViewPrivateMessageLog1")->trigger();
    auto* log = topLevel(QStringLiteral("chatlog"));
    QVERIFY(log);
    QCOMPARE(log->windowTitle(), QStringLiteral("The Lobby - Private Message Logs"));
    QCOMPARE(control<QTextBrowser>(*log, "log")->toPlainText(), QStringLiteral("At 9:07 AM amy wrote: \nhello"));

    const QString path = lounge.dir.filePath(QStringLiteral("saved.txt"));
    // The prompter answers the save dialog with this path.
    lounge.prompter.fileAnswers.append(path);
    clickButton(*log, "button_savelog");
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved file ends with a newline after the last line.
    QCOMPARE(saved.readAll(), QByteArray("At 9:07 AM amy wrote: \nhello\n"));
    clickButton(*log, "button_close");
    QVERIFY(!topLevel(QStringLiteral("chatlog")));
}

void TestPrivateMessages::closingTheLobbyClosesMessageWindows()
{
    Lounge lounge;
    lounge.playerMenu(0, "SendPrivateMessage1");
    QVERIFY(topLevel(QStringLiteral("pmto1")));
    lounge.window->close();
    // QTRY because the send window may close after the main window's close returns.
    QTRY_VERIFY(!topLevel(QStringLiteral("pmto1")));
}

// Creates the QApplication and runs every private slot above.
QTEST_MAIN(TestPrivateMessages)
#include "tst_privatemessages.moc"
