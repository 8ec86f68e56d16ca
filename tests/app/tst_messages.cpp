/*
 * Checks the private message logic without a window. Covered are the wire form (a time, a plus,
 * then the text with /r/ between lines), how arrivals queue and are opened, ignored or answered
 * while messages are off, and how sending is limited by connection, size and Windows-1252. It also
 * covers where message windows are placed, the saved log and link finding in chat words. Messages
 * gives PrivateMessages a set of ports whose callbacks write into its own lists. Each test then
 * reads what was sent, moved, redrawn or played from those members, with the clock fixed at kNow.
 */
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include "app/PrivateMessages.h"
#include "lobby/ChatLinks.h"
#include "lobby/IgnoreListModel.h"
#include "lobby/LobbyColours.h"
#include "settings/OptionsState.h"
#include "support/LobbyRecorder.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using namespace marlix::test;

namespace {

const QDateTime kNow(QDate(2024, 5, 6), QTime(9, 7, 30));

QString timeNow()
{
    // Formats the fixed time the same way the sending code must, so the expected payloads follow
    // the machine's locale instead of a fixed text.
    return QLocale::system().toString(kNow.time(), QLocale::ShortFormat);
}

// The private messages with recording ports, an ignore list holding "dave" and every option on.
struct Messages
{
    // messages is declared last, so every member that ports() hands out by reference already
    // exists when it is built. Moving that member up would pass unbuilt objects.
    Messages() : messages(ports())
    {
        ignored.add("Dave");
        for (OptionSwitch option : {OptionSwitch::PmSound, OptionSwitch::PmLog, OptionSwitch::SentWithEnter})
            options.setOn(option, true);
    }

    PrivateMessagePorts ports()
    {
        // The lambdas capture this, so the fixture must not be copied or moved while messages is
        // alive.
        return {recorder,
                recorder,
                prompter,
                options,
                [this](QByteArrayView payload) { sent.append(payload.toByteArray()); },
                [this](QByteArrayView name) { return ignored.isIgnored(name); },
                [this](QByteArrayView name) { movedToTop.append(name.toByteArray()); },
                [this](QByteArrayView name) { redrawn.append(name.toByteArray()); },
                [this](bool on) { sentWithEnter.append(on); },
                [] { return kNow; },
                [this] { return connected; }};
    }

    // Only the log's texts, so that tests can compare lines without their colours.
    QStringList logTexts() const
    {
        QStringList texts;
        for (const auto& line : messages.log())
            texts.append(line.text);
        return texts;
    }

    LobbyRecorder recorder;
    ScriptedPrompter prompter;
    OptionsState options;
    IgnoreListModel ignored;
    QByteArrayList sent;
    QByteArrayList movedToTop;
    QByteArrayList redrawn;
    QList<bool> sentWithEnter;
    bool connected = true;
    PrivateMessages messages;
};

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void payload_data();
    void payload();
    void timeAndText_data();
    void timeAndText();
    void arrivalWaitsMarked();
    void turnedOffAnswersOnce();
    void ignoredSendersLeaveNoTrace_data();
    void ignoredSendersLeaveNoTrace();
    void waitingMessagesAreBounded();
    void openingTakesTheMessageOut();
    void sendingWritesTheLog();
    void unsendableMessagesStay_data();
    void unsendableMessagesStay();
    void logSwitch_data();
    void logSwitch();
    void windowPlaces_data();
    void windowPlaces();
    void closedWindowsRemembered();
    void savedLog();
    void unwritableLogIsReported();
    void links_data();
    void links();
};

void TestMessages::payload_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("one line") << QStringList{"hello"} << QByteArray("9:07+hello");
    // Lines are joined with /r/ and prefixed with the time and a plus: a, b, c becomes
    // 9:07+a/r/b/r/c.
    QTest::newRow("three lines") << QStringList{"a", "b", "c"} << QByteArray("9:07+a/r/b/r/c");
    QTest::newRow("empty line inside") << QStringList{"a", "", "c"} << QByteArray("9:07+a/r//r/c");
    // The pipe is not escaped; it goes inside the payload as it is.
    QTest::newRow("field separator travels") << QStringList{"x|y"} << QByteArray("9:07+x|y");
    QTest::newRow("Windows-1252") << QStringList{QStringLiteral("caf\u00e9")} << QByteArray("9:07+caf\xe9");
}

void TestMessages::payload()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, payload);
    QCOMPARE(messagePayload(QStringLiteral("9:07"), lines), payload);
}

void TestMessages::timeAndText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("message");
    QTest::newRow("one line") << QByteArray("9:07 AM+hello") << "9:07 AM"
                              << "hello";
    QTest::newRow("line breaks") << QByteArray("9:07+a/r/b/r/c") << "9:07"
                                 << "a\nb\nc";
    // Only the first plus separates the time, so 9:07+1+1=2 gives the time 9:07 and the text
    // 1+1=2.
    QTest::newRow("plus in the message") << QByteArray("9:07+1+1=2") << "9:07"
                                         << "1+1=2";
    QTest::newRow("field separator") << QByteArray("9:07+x|y") << "9:07"
                                     << "x|y";
    // Without any plus, the time is empty and the whole text is the message.
    QTest::newRow("no time") << QByteArray("just words") << ""
                             << "just words";
}

void TestMessages::timeAndText()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, time);
    QFETCH(QString, message);
    const auto [readTime, readText] = readMessage(text);
    QCOMPARE(readTime, time);
    QCOMPARE(readText, message);
}

void TestMessages::arrivalWaitsMarked()
{
    Messages m;
    m.messages.vexaPmesReceived("9:07+hi", "amy");
    m.messages.vexaPmesReceived("9:08+again", "amy");
    m.messages.vexaPmesReceived("9:09+yo", "bob");
    // Waiting messages keep their arrival order, with a parallel list of senders.
    QCOMPARE(m.messages.listbox_messages().entries(), (QByteArrayList{"9:07+hi", "9:08+again", "9:09+yo"}));
    QCOMPARE(m.messages.listbox_messagefrom().entries(), (QByteArrayList{"amy", "amy", "bob"}));
    QCOMPARE(m.messages.waitingCount(), 3);
    QCOMPARE(m.messages.firstSender(), QByteArray("amy"));
    QVERIFY(m.messages.hasUnreadFrom("amy"));
    // The unread check compares names exactly, unlike the ignore list, which matched Dave as well
    // as DAVE.
    QVERIFY(!m.messages.hasUnreadFrom("Amy"));
    // The index is bob's position in the senders list: amy, amy, bob gives 2.
    QCOMPARE(m.messages.waitingIndexOf("bob"), 2);
    // Each arrival moves the sender to the top and redraws it, once per message, not once per
    // sender.
    QCOMPARE(m.movedToTop, (QByteArrayList{"amy", "amy", "bob"}));
    QCOMPARE(m.redrawn, (QByteArrayList{"amy", "amy", "bob"}));
    QCOMPARE(m.recorder.sounds, (QStringList{"private", "private", "private"}));
    QCOMPARE(m.recorder.lines.size(), 3);
    QCOMPARE(m.recorder.lines.front().text, QStringLiteral("amy sent you a PM"));
    QCOMPARE(m.recorder.lines.front().colour, kBlue);
    QVERIFY(!m.recorder.lines.front().roomChat);
    QVERIFY(m.sent.isEmpty());

    // With the sound off, an arrival still queues and writes a line but plays nothing.
    m.options.setOn(OptionSwitch::PmSound, false);
    m.messages.vexaPmesReceived("9:10+quiet", "cy");
    QCOMPARE(m.recorder.sounds.size(), 3);
}

void TestMessages::turnedOffAnswersOnce()
{
    Messages m;
    m.messages.TurnOffPrivateMessages1Click();
    QVERIFY(m.messages.turnedOff());
    m.messages.vexaPmesReceived("9:07+hi", "amy");
    // Dave is on the ignore list, yet while messages are off he still gets the answer like amy.
    m.messages.vexaPmesReceived("9:08+hi", "Dave");
    QCOMPARE(m.sent, (QByteArrayList{"amy|I have PRIVATE MESSAGES turned off. Please try back later!",
                                     "Dave|I have PRIVATE MESSAGES turned off. Please try back later!"}));
    // Another player's answer of the same kind gets none back, or two such players would answer
    // each other for ever.
    m.messages.vexaPmesReceived(PrivateMessages::TurnedOffAnswer, "bob");
    QCOMPARE(m.sent.size(), 2);
    QCOMPARE(m.messages.waitingCount(), 0);
    QVERIFY(m.recorder.lines.isEmpty());
    QVERIFY(m.recorder.sounds.isEmpty());
    QVERIFY(m.movedToTop.isEmpty());

    // A second click turns messages back on, so the next arrival is queued instead of answered.
    m.messages.TurnOffPrivateMessages1Click();
    m.messages.vexaPmesReceived("9:09+hi", "amy");
    QCOMPARE(m.sent.size(), 2);
    QCOMPARE(m.messages.waitingCount(), 1);
}

void TestMessages::ignoredSendersLeaveNoTrace_data()
{
    QTest::addColumn<QByteArray>("sender");
    QTest::newRow("as ignored") << QByteArray("dave");
    QTest::newRow("capital") << QByteArray("Dave");
    // Ignoring is case-insensitive: all three spellings of the name leave nothing behind.
    QTest::newRow("all capitals") << QByteArray("DAVE");
}

void TestMessages::ignoredSendersLeaveNoTrace()
{
    QFETCH(QByteArray, sender);
    Messages m;
    m.messages.vexaPmesReceived("9:07+buy gold", sender);
    QCOMPARE(m.messages.waitingCount(), 0);
    QVERIFY(m.recorder.lines.isEmpty());
    QVERIFY(m.recorder.sounds.isEmpty());
    QVERIFY(m.movedToTop.isEmpty());
    QVERIFY(m.sent.isEmpty());
}

void TestMessages::waitingMessagesAreBounded()
{
    Messages m;
    for (int i = 0; i < PrivateMessages::MaxWaiting; ++i)
        m.messages.vexaPmesReceived("9:07+spam", "spammer");
    // Cleared so that only the line about the refused message is left to check.
    m.recorder.lines.clear();
    m.messages.vexaPmesReceived("9:08+one too many", "amy");
    // The queue stays at its limit and the extra message is dropped with a line saying so.
    QCOMPARE(m.messages.waitingCount(), PrivateMessages::MaxWaiting);
    QCOMPARE(m.recorder.lines.size(), 1);
    QCOMPARE(m.recorder.lines.front().text,
             QStringLiteral("amy sent you a PM that could not be kept: 500 messages are waiting already."));
    // Opening one makes room again.
    QVERIFY(m.messages.showaprivatemessage(0));
    m.messages.vexaPmesReceived("9:09+now it fits", "amy");
    QVERIFY(m.messages.hasUnreadFrom("amy"));
}

void TestMessages::openingTakesTheMessageOut()
{
    Messages m;
    m.messages.vexaPmesReceived("9:07+hello/r/there", "amy");
    m.messages.vexaPmesReceived("9:08+yo", "bob");
    m.redrawn.clear();
    // createtomessage hands out window number 1; the reading window opened next gets 2.
    QCOMPARE(m.messages.createtomessage(), 1);
    const std::optional<OpenedMessage> opened = m.messages.showaprivatemessage(0);
    QVERIFY(opened);
    QCOMPARE(opened->windowNumber, 2);
    QCOMPARE(opened->sender, QByteArray("amy"));
    // The heading is built from the message's own time, not from the clock.
    QCOMPARE(opened->heading, QStringLiteral("At 9:07 amy wrote: "));
    QCOMPARE(opened->text, QStringLiteral("hello\nthere"));
    QCOMPARE(m.messages.listbox_messagefrom().entries(), QByteArrayList{"bob"});
    QCOMPARE(m.messages.listbox_messages().entries(), QByteArrayList{"9:08+yo"});
    QVERIFY(!m.messages.hasUnreadFrom("amy"));
    // Only the opened sender is redrawn; bob's entry still waits.
    QCOMPARE(m.redrawn, QByteArrayList{"amy"});
    QCOMPARE(m.logTexts(), (QStringList{"At 9:07 amy wrote: ", "hello\nthere"}));
    QCOMPARE(m.messages.log().front().colour, kNavy);
    // After opening, one message is left, so index 1 is out of range, as is -1.
    QVERIFY(!m.messages.showaprivatemessage(1));
    QVERIFY(!m.messages.showaprivatemessage(-1));
}

void TestMessages::sendingWritesTheLog()
{
    Messages m;
    m.messages.button_sendClick("amy", {"first", "second"});
    QCOMPARE(m.sent, QByteArrayList{"amy|" + messagePayload(timeNow(), {"first", "second"})});
    // The sent heading has two spaces before You and is followed by one log line per input line.
    QCOMPARE(m.logTexts(), (QStringList{"At " + timeNow() + "  You wrote to amy : ", "first", "second"}));
    QCOMPARE(m.messages.log().back().colour, kMaroon);
    // An empty input sends nothing.
    m.messages.button_sendClick("amy", {""});
    QCOMPARE(m.sent.size(), 1);
}

void TestMessages::unsendableMessagesStay_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("reason"); // a part of the reason shown; empty when the message goes
    // "amy|", the time and "+" come before the text on the wire.
    const qsizetype room = PrivateMessages::MaxWireBytes - 4 - timeNow().size() - 1;
    QTest::newRow("at the server's limit") << QStringList{QString(room, u'x')} << true << QString();
    QTest::newRow("one character over") << QStringList{QString(room + 1, u'x')} << true
                                        << QStringLiteral("too long to send");
    QTest::newRow("line breaks count as they travel")
        << QStringList{QString(room - 2, u'x'), QStringLiteral("y")} << true << QStringLiteral("too long to send");
    QTest::newRow("outside Windows-1252")
        << QStringList{QStringLiteral("caf\u00e9 \u263a")} << true << QStringLiteral("without \"\u263a\"");
    QTest::newRow("disconnected") << QStringList{QStringLiteral("hello")} << false
                                  << QStringLiteral("You are not connected");
}

void TestMessages::unsendableMessagesStay()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, connected);
    QFETCH(QString, reason);
    Messages m;
    m.connected = connected;
    const QString notSent = m.messages.button_sendClick("amy", lines);
    // An empty reason means the message must go and the returned reason be empty; otherwise the
    // reason must contain the row's part.
    QVERIFY2(reason.isEmpty() ? notSent.isEmpty() : notSent.contains(reason), qPrintable(notSent));
    // What did not go is neither sent nor logged as written.
    QCOMPARE(m.sent.size(), reason.isEmpty() ? 1 : 0);
    QCOMPARE(m.messages.log().empty(), !reason.isEmpty());
    // Text of exactly room bytes fills the wire line to MaxWireBytes.
    if (reason.isEmpty())
        QCOMPARE(m.sent.front().size(), PrivateMessages::MaxWireBytes);
}

void TestMessages::logSwitch_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("log on") << true;
    QTest::newRow("log off") << false;
}

void TestMessages::logSwitch()
{
    QFETCH(bool, on);
    Messages m;
    m.options.setOn(OptionSwitch::PmLog, on);
    m.messages.vexaPmesReceived("9:07+hi", "amy");
    QVERIFY(m.messages.showaprivatemessage(0));
    m.messages.button_sendClick("amy", {"hello"});
    // With the log on, the opened message and the sent one add a heading and one text line each:
    // four entries.
    QCOMPARE(m.messages.log().size(), on ? std::size_t(4) : std::size_t(0));
    QCOMPARE(m.sent.size(), 1);
}

void TestMessages::windowPlaces_data()
{
    QTest::addColumn<QPoint>("remembered");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("on the screen") << QPoint(232, 239) << QPoint(232, 239);
    // In a 1280 by 800 screen the furthest place kept is (883, 549); the rows around it show that
    // the window takes 397 by 251.
    QTest::newRow("at the last place that fits") << QPoint(1280 - 397, 800 - 251) << QPoint(883, 549);
    // One pixel past that place, or anywhere left of 0, the coordinate moves to 3 while the other
    // one stays.
    QTest::newRow("too far right") << QPoint(884, 239) << QPoint(3, 239);
    QTest::newRow("too far down") << QPoint(232, 550) << QPoint(232, 3);
    QTest::newRow("off both ways") << QPoint(2000, 1500) << QPoint(3, 3);
    QTest::newRow("left of the screen") << QPoint(-400, 239) << QPoint(3, 239);
}

void TestMessages::windowPlaces()
{
    QFETCH(QPoint, remembered);
    QFETCH(QPoint, place);
    QCOMPARE(messageWindowPlace(remembered, QSize(1280, 800)), place);
}

void TestMessages::closedWindowsRemembered()
{
    Messages m;
    // The four values are the reading window's left and top, then the sending window's left and
    // top.
    m.messages.setPositions({2000, 40, 50, 60});
    // A correction is remembered with the place.
    QCOMPARE(m.messages.readingPlace(QSize(1280, 800)), QPoint(3, 40));
    QCOMPARE(m.messages.positions().fromLeft, 3);
    QCOMPARE(m.messages.sendingPlace(QSize(1280, 800)), QPoint(50, 60));
    m.messages.readingWindowClosed(QPoint(100, 110));
    // Closing the sending window stores its place and passes its send-with-Enter state on through
    // the port.
    m.messages.sendingWindowClosed(QPoint(120, 130), false);
    QCOMPARE(m.messages.positions(), (PmPositions{100, 110, 120, 130}));
    QCOMPARE(m.sentWithEnter, QList<bool>{false});
}

void TestMessages::savedLog()
{
    Messages m;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    m.prompter.fileAnswers.append(path);
    m.messages.vexaPmesReceived("9:07+hello/r/there", "amy");
    QVERIFY(m.messages.showaprivatemessage(0));
    m.messages.button_savelogClick();
    QCOMPARE(m.prompter.fileCaptions, QStringList{"Save Private Message Log"});
    // The suggested name is built from kNow in the home folder.
    QCOMPARE(m.prompter.fileSuggestions, QStringList{QDir::home().filePath("PMlog_2024_05_06_09_07.txt")});
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Every log line is written followed by a newline, heading included.
    QCOMPARE(saved.readAll(), QByteArray("At 9:07 amy wrote: \nhello\nthere\n"));
    QVERIFY(m.prompter.messages.isEmpty());
    // A cancelled dialog writes nothing.
    m.messages.button_savelogClick();
    QVERIFY(m.prompter.messages.isEmpty());
}

void TestMessages::unwritableLogIsReported()
{
    Messages m;
    QTemporaryDir dir;
    // The folder in the path does not exist, so opening the file fails.
    const QString path = dir.filePath(QStringLiteral("no folder/log.txt"));
    m.prompter.fileAnswers.append(path);
    m.messages.addlinetolog(QStringLiteral("kept"), kNavy);
    m.messages.button_savelogClick();
    QCOMPARE(m.prompter.messages.size(), 1);
    // The message names the path and is followed by the reason after a colon.
    QVERIFY(m.prompter.messages.front().startsWith("The private message log could not be saved to " + path + ": "));
    QVERIFY(!QFile::exists(path));
}

void TestMessages::links_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("address");
    QTest::newRow("web address") << "http://example.org/a"
                                 << "http://example.org/a"
                                 << "http://example.org/a";
    QTest::newRow("secure web address") << "https://example.org"
                                        << "https://example.org"
                                        << "https://example.org";
    QTest::newRow("www without scheme") << "(www.example.org)."
                                        << "www.example.org"
                                        << "http://www.example.org";
    // The link keeps the word's case; the address has a lower-case scheme.
    QTest::newRow("capitals") << "HTTP://Example.org/"
                              << "HTTP://Example.org/"
                              << "http://Example.org/";
    QTest::newRow("mail") << "mailto:amy@example.org"
                          << "mailto:amy@example.org"
                          << "mailto:amy@example.org";
    // A scheme with nothing after it, like a plain word, is no link.
    QTest::newRow("prefix only") << "http://"
                                 << ""
                                 << "";
    QTest::newRow("plain word") << "hello"
                                << ""
                                << "";
    // A file link is found in the word, but linkAddress gives no address for it, so it cannot be
    // opened.
    QTest::newRow("local file") << "file:///home/amy/secret"
                                << "file:///home/amy/secret"
                                << "";
}

void TestMessages::links()
{
    QFETCH(QString, word);
    QFETCH(QString, link);
    QFETCH(QString, address);
    QCOMPARE(linkInWord(word), link);
    QCOMPARE(linkAddress(link), address.isEmpty() ? QUrl() : QUrl(address));
    // see takes positions 0 to 3, so the word starts at 4 and position 5 lies inside it.
    const QString text = QStringLiteral("see ") + word + QStringLiteral("\nnext");
    QCOMPARE(wordAt(text, 5).text, word);
    QCOMPARE(wordAt(text, 5).start, 4);
    // Position 3 is the space before the word, where no word is found.
    QCOMPARE(wordAt(text, 3).text, QString());
}

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
