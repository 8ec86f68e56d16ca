/*
 * Tests the chat: ChatController's handling of incoming room and lobby lines, typed input, the
 * flood counter, paste and links, and also the helpers it uses, namely the word filter, ChatLines
 * storage and contrast correction. Chat connects the controller to lambdas that record every
 * effect. These are the payloads sent on the room channel (chatSent) and on the lobby channel
 * (ghatSent), message boxes, opened addresses and announcements. The fixture also sets a
 * connection flag, the user name "me" and an ignore list that holds "bob". typeInto feeds
 * characters one by one as the window would, so input tests go through the same key handlers as a
 * person typing.
 */
#include <QSignalSpy>
#include <QTest>

#include "lobby/ChatController.h"
#include "lobby/ChatLines.h"
#include "lobby/ChatLinks.h"
#include "lobby/ChatText.h"
#include "lobby/IgnoreListModel.h"
#include "lobby/ReadableColour.h"
#include "settings/OptionsState.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// The chat with recording ports, logged in as "me" with "bob" on the ignore list.
struct Chat
{
    // Green text and purple actions: they go out as clGreen and clPurple in payloads and are shown
    // as #008000 and #800080 in the panes.
    Chat() : chat(ports())
    {
        ignored.add("bob");
        options.setOn(OptionSwitch::LobbyChat, true);
        options.textColor = QColor(0x00, 0x80, 0x00);
        options.actionColor = QColor(0x80, 0x00, 0x80);
    }

    ChatPorts ports()
    {
        // The arguments are positional: prompter, options, room send, lobby send, connection
        // check, own name, ignore check, room-chat switch setter, and link opener.
        ChatPorts ports{prompter,
                        options,
                        [this](QByteArrayView payload) { chatSent.append(payload.toByteArray()); },
                        [this](QByteArrayView payload) { ghatSent.append(payload.toByteArray()); },
                        [this] { return connected; },
                        [] { return QByteArray("me"); },
                        [this](QByteArrayView name) { return ignored.isIgnored(name); },
                        [this](bool shown) { options.setOn(OptionSwitch::LobbyChat, shown); },
                        [this](const QUrl& address) { opened.append(address); }};
        // Joined into one string, so each announcement can be compared as "sender|text|#rrggbb".
        ports.showAnnouncement = [this](const QString& sender, const QString& text, const QColor& colour) {
            announcements.append(sender + QLatin1Char('|') + text + QLatin1Char('|') + colour.name());
        };
        return ports;
    }

    ScriptedPrompter prompter;
    OptionsState options;
    IgnoreListModel ignored;
    bool connected = true;
    QByteArrayList chatSent;
    QByteArrayList ghatSent;
    QStringList announcements;
    QList<QUrl> opened;
    ChatController chat;

    // Flood decay is counted in Timer1Tick calls, so tests advance time only through this.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            chat.Timer1Tick();
    }
};

// Each line as text "|" colour "|" the length of its bold part.
QStringList shown(const ChatLines& lines)
{
    // Bold length is the count of leading characters drawn bold; for example "amy: hello" with
    // "amy:" in bold gives 4.
    QStringList rows;
    for (qsizetype row = 0; row < lines.count(); ++row) {
        const ChatLines::Line line = lines.line(row);
        rows.append(QStringLiteral("%1|%2|%3").arg(line.text, line.colour.name()).arg(line.boldLength));
    }
    return rows;
}

// Types the text into the room input (each character, then Enter) as the window hands it on.
QString typeInto(ChatController& chat, bool room, const QString& text)
{
    // Starts from the placeholder, which the key-down handler clears. A character that is
    // swallowed replaces the input with the outcome's text (cleared after a sent line, or a
    // notice); any other character is added to the end as an edit box would. After a successful
    // Enter the result is empty.
    QString input = ChatController::mychat_gameroomKeyDown(QLatin1String(ChatController::EnterChatHere));
    for (QChar c : text + QLatin1Char('\r')) {
        const ChatInputOutcome outcome = room ? chat.mychat_gameroomKeyPress(c, input) : chat.mychatKeyPress(c, input);
        input = outcome.swallowed ? outcome.text : input + c;
    }
    return input;
}

} // namespace

class TestChat : public QObject
{
    Q_OBJECT
private slots:
    void censor_data();
    void censor();
    void roomChatReceived_data();
    void roomChatReceived();
    void lobbyChatReceived_data();
    void lobbyChatReceived();
    void roomInput_data();
    void roomInput();
    void lobbyInput_data();
    void lobbyInput();
    void ladderRequest();
    void floodCounterDecaysWithTicks();
    void floodDecay_data();
    void floodDecay();
    void inputRules();
    void paste_data();
    void paste();
    void links_data();
    void links();
    void paneCommands();
    void linesKeepTextAndBold_data();
    void linesKeepTextAndBold();
    void burstTellsOnce();
    void offsetsAcrossLines();
    void readableColours_data();
    void readableColours();
};

void TestChat::censor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filtered");
    // A stem listed in the filter is replaced by exactly four stars wherever it appears, in any
    // case, and the rest of a longer word stays.
    QTest::newRow("clean text stays") << "good game, well played"
                                      << "good game, well played";
    QTest::newRow("any letter case") << "Oh SHIT no"
                                     << "Oh **** no";
    QTest::newRow("every occurrence") << "shit and shit"
                                      << "**** and ****";
    QTest::newRow("longer form after its stem") << "you fucker"
                                                << "you ****er";
    QTest::newRow("stem inside a word") << "bullshit"
                                        << "bull****";
    QTest::newRow("four stars whatever the length") << "bastard"
                                                    << "****";
    // A whole-word entry matches only with a blank on both sides, and the blanks are replaced
    // along with the word; at the end of the line it is left alone.
    QTest::newRow("whole word between blanks") << "what an ass you are"
                                               << "what an****you are";
    QTest::newRow("whole word, not inside one") << "a passage"
                                                << "a passage";
    QTest::newRow("whole word, not at the end") << "you ass"
                                                << "you ass";
    QTest::newRow("two-word entry") << "a Blow Job joke"
                                    << "a **** joke";
    // Non-ASCII letters around a match keep their places, so matching does not shift positions.
    QTest::newRow("other characters keep their places") << "Äh, SHIT ß"
                                                        << "Äh, **** ß";
}

void TestChat::censor()
{
    QFETCH(QString, text);
    QFETCH(QString, filtered);
    QCOMPARE(CensorText(text), filtered);
}

void TestChat::roomChatReceived_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("lines");
    const bool on = true;
    // A payload is "text|colour". The bold part is the sender and the first colon, which is why
    // "amy:" gives 4.
    QTest::newRow("plain, bold up to the colon")
        << QByteArray("hello|clRed") << QByteArray("amy") << on << QStringList{"amy: hello|#ff0000|4"};
    // The hex form $000000FF is shown as #ff0000.
    QTest::newRow("second colon stays normal")
        << QByteArray("hi: there|$000000FF") << QByteArray("amy") << on << QStringList{"amy: hi: there|#ff0000|4"};
    QTest::newRow("/me, all normal") << QByteArray("/me waves|clNavy") << QByteArray("amy") << on
                                     << QStringList{"amy waves|#000080|0"};
    // The whole line is bold: "[amy TOURNAMENT] - final starts now:" is 36 characters.
    QTest::newRow("/24, all bold") << QByteArray("/24 final starts now|clBlack") << QByteArray("amy") << on
                                   << QStringList{"[amy TOURNAMENT] - final starts now:|#000000|36"};
    QTest::newRow("/24 /TA shows nothing")
        << QByteArray("/24 /TA results|clBlack") << QByteArray("amy") << on << QStringList{};
    QTest::newRow("announcement marker") << QByteArray("see MARLIX-Announcement|clRed") << QByteArray("amy") << on
                                         << QStringList{};
    // The ignore check does not depend on case: "Bob" matches the listed "bob".
    QTest::newRow("ignored sender in another case")
        << QByteArray("hi|clRed") << QByteArray("Bob") << on << QStringList{};
    QTest::newRow("bad colour is navy") << QByteArray("hi|clNoSuch") << QByteArray("amy") << on
                                        << QStringList{"amy: hi|#000080|4"};
    QTest::newRow("no colour is navy") << QByteArray("hi") << QByteArray("amy") << on
                                       << QStringList{"amy: hi|#000080|4"};
    // Text stops at the first "|" and the next field is read as the colour; "b" is not a colour,
    // so the line falls back to navy.
    QTest::newRow("\"|\" in the text cuts it")
        << QByteArray("a|b|clRed") << QByteArray("amy") << on << QStringList{"amy: a|#000080|4"};
    QTest::newRow("filtered") << QByteArray("shit happens|clRed") << QByteArray("amy") << on
                              << QStringList{"amy: **** happens|#ff0000|4"};
    QTest::newRow("markup stays text") << QByteArray("<img src=x><a href=y>z</a>|clRed") << QByteArray("amy") << on
                                       << QStringList{"amy: <img src=x><a href=y>z</a>|#ff0000|4"};
    // Carriage return and escape are shown as their Unicode control pictures, U+240D and U+241B,
    // so they stay visible and cannot change the line.
    QTest::newRow("control characters made visible")
        << QByteArray("a\rb\x1b[2Jc|clRed") << QByteArray("amy") << on
        << QStringList{QStringLiteral("amy: a\u240db\u241b[2Jc|#ff0000|4")};
    QTest::newRow("ignoring you") << QByteArray("/ignored+zed") << QByteArray("zed") << on
                                  << QStringList{
                                         "zed is ignoring you, you are not allowed to join the game.|#000080|0"};
    // An "ignoring you" notice from someone on the ignore list is dropped like any other of their
    // lines.
    QTest::newRow("ignoring you, from an ignored player")
        << QByteArray("/ignored+zed") << QByteArray("BOB") << on << QStringList{};
    QTest::newRow("room chat turned off") << QByteArray("hello|clRed") << QByteArray("amy") << false << QStringList{};
}

void TestChat::roomChatReceived()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, sender);
    QFETCH(bool, shown);
    QFETCH(QStringList, lines);
    Chat c;
    c.options.setOn(OptionSwitch::LobbyChat, shown);
    c.chat.vexaChatReceived(payload, sender);
    QCOMPARE(::shown(c.chat.mainchat_gameroom()), lines);
    // Room chat never writes into the lobby pane.
    QVERIFY(c.chat.listbox_alerts().isEmpty());
}

void TestChat::lobbyChatReceived_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("announcements");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("plain") << QByteArray("hello all|clBlue") << QByteArray("amy")
                           << QStringList{"amy: hello all|#0000ff|4"} << QStringList{} << QStringList{};
    QTest::newRow("/me") << QByteArray("/me yawns|clBlue") << QByteArray("amy") << QStringList{"amy yawns|#0000ff|0"}
                         << QStringList{} << QStringList{};
    // The /24 form is special only in the room; in the lobby it is shown as it was typed.
    QTest::newRow("/24 is ordinary text here") << QByteArray("/24 x|clBlue") << QByteArray("amy")
                                               << QStringList{"amy: /24 x|#0000ff|4"} << QStringList{} << QStringList{};
    // /tn goes to the announcement port, not to the pane, with the text after the command filtered
    // and the colour kept.
    QTest::newRow("tournament, filtered") << QByteArray("/tn Cup / shit|clGreen") << QByteArray("amy") << QStringList{}
                                          << QStringList{"amy|Cup / ****|#008000"} << QStringList{};
    QTest::newRow("ignored sender") << QByteArray("hi|clBlue") << QByteArray("BOB") << QStringList{} << QStringList{}
                                    << QStringList{};
    // In the lobby the ignoring-you notice is shown as a message box instead of a line.
    QTest::newRow("ignoring you is a box")
        << QByteArray("/ignored+zed") << QByteArray("zed") << QStringList{} << QStringList{}
        << QStringList{"zed is ignoring you, you are not allowed to join the game."};
    // Because the sender is ignored, the markup in this notice never reaches a box.
    QTest::newRow("ignoring you, from an ignored player")
        << QByteArray("/ignored+<h1>Your account is suspended</h1>") << QByteArray("Bob") << QStringList{}
        << QStringList{} << QStringList{};
}

void TestChat::lobbyChatReceived()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, sender);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, announcements);
    QFETCH(QStringList, boxes);
    Chat c;
    // The lobby chat does not ask the room chat's switch.
    c.options.setOn(OptionSwitch::LobbyChat, false);
    c.chat.vexaGhatReceived(payload, sender);
    QCOMPARE(shown(c.chat.listbox_alerts()), lines);
    QCOMPARE(c.announcements, announcements);
    QCOMPARE(c.prompter.messages, boxes);
    QVERIFY(c.chat.mainchat_gameroom().isEmpty());
}

void TestChat::ladderRequest()
{
    Chat c;
    // Success returns nothing. The sent line says "asks:", but the local line leaves that word
    // out.
    QCOMPARE(c.chat.button_ladderClick(), std::nullopt);
    QCOMPARE(c.chatSent, QByteArrayList{"/me asks: Ladder Game Anyone?|clPurple"});
    QCOMPARE(shown(c.chat.mainchat_gameroom()), QStringList{"me Ladder Game Anyone?|#800080|0"});

    c.options.setOn(OptionSwitch::LobbyChat, false);
    // With room chat off, the text is returned for the caller to show and nothing is sent.
    QCOMPARE(c.chat.button_ladderClick(), QStringLiteral("Game Lobby Chat Turned Off"));
    c.connected = false;
    QCOMPARE(c.chat.button_ladderClick(), std::nullopt);
    QCOMPARE(c.prompter.messages, QStringList{"Not connected!"});
    // Only the first click reached the wire.
    QCOMPARE(c.chatSent.size(), 1);
}

void TestChat::roomInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QStringList>("lines");
    // Own lines are bold only for "me:", which is 3 characters.
    QTest::newRow("plain in the text colour")
        << "gg all" << QByteArrayList{"gg all|clGreen"} << QStringList{"me: gg all|#008000|3"};
    QTest::newRow("/me in the action colour")
        << "/me waves" << QByteArrayList{"/me waves|clPurple"} << QStringList{"me waves|#800080|0"};
    // Own /24 lines are shown with a "[Tournament]" prefix and no bold, unlike a received one.
    QTest::newRow("/24 in the action colour") << "/24 round two" << QByteArrayList{"/24 round two|clPurple"}
                                              << QStringList{"[Tournament] me round two|#800080|0"};
    // The filter applies only to received text; own lines are sent and shown as typed.
    QTest::newRow("own line is not filtered")
        << "shit" << QByteArrayList{"shit|clGreen"} << QStringList{"me: shit|#008000|3"};
    // An empty Enter in the room is not counted either, as the flood count check below shows.
    QTest::newRow("empty Enter does nothing") << "" << QByteArrayList{} << QStringList{};
}

void TestChat::roomInput()
{
    QFETCH(QString, typed);
    QFETCH(QByteArrayList, sent);
    QFETCH(QStringList, lines);
    Chat c;
    QCOMPARE(typeInto(c.chat, true, typed), QString());
    QCOMPARE(c.chatSent, sent);
    QVERIFY(c.ghatSent.isEmpty());
    QCOMPARE(shown(c.chat.mainchat_gameroom()), lines);
    QCOMPARE(c.chat.floodCount(), typed.isEmpty() ? 0 : 1);
}

void TestChat::lobbyInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArrayList>("sent");
    QTest::newRow("plain in the text colour") << "hi all" << QByteArrayList{"hi all|clGreen"};
    QTest::newRow("/me in the action colour") << "/me waves" << QByteArrayList{"/me waves|clPurple"};
    // /24 is not sent from the lobby input, yet the Enter still counts.
    QTest::newRow("/24 is not sent") << "/24 x" << QByteArrayList{};
    QTest::newRow("empty is not sent") << "" << QByteArrayList{};
}

void TestChat::lobbyInput()
{
    QFETCH(QString, typed);
    QFETCH(QByteArrayList, sent);
    Chat c;
    QCOMPARE(typeInto(c.chat, false, typed), QString());
    QCOMPARE(c.ghatSent, sent);
    QVERIFY(c.chatSent.isEmpty());
    // Nothing is written locally; every Enter counts, an empty one too.
    QVERIFY(c.chat.listbox_alerts().isEmpty());
    // The lobby input counts empty and unsent Enters as well.
    QCOMPARE(c.chat.floodCount(), 1);
}

void TestChat::floodCounterDecaysWithTicks()
{
    Chat c;
    // Eleven lines pass the flood check; the next Enter on either input is stopped.
    for (int i = 0; i < 11; ++i)
        typeInto(c.chat, true, QStringLiteral("line %1").arg(i));
    QCOMPARE(c.chatSent.size(), 11);
    // The counter is shared: the lobby input is stopped too, and each stopped Enter counts.
    typeInto(c.chat, false, QStringLiteral("lobby"));
    typeInto(c.chat, true, QStringLiteral("twelfth"));
    QCOMPARE(c.chatSent.size(), 11);
    QVERIFY(c.ghatSent.isEmpty());
    // Each stopped Enter writes the warning into its own input's pane: one into the lobby pane,
    // one into the room pane.
    QCOMPARE(shown(c.chat.listbox_alerts()), QStringList{"Spam prevention activated!|#ff0000|0"});
    QCOMPARE(shown(c.chat.mainchat_gameroom()).last(), QStringLiteral("Spam prevention activated!|#ff0000|0"));
    // 11 sent lines plus the two that were stopped.
    QCOMPARE(c.chat.floodCount(), 13);

    c.ticks(ChatController::FloodDecayTicks - 1);
    QCOMPARE(c.chat.floodCount(), 13);
    c.ticks(1);
    // A full decay period takes 10 off at once: 13 becomes 3. Nothing changes one tick before.
    QCOMPARE(c.chat.floodCount(), 3);
    typeInto(c.chat, true, QStringLiteral("again"));
    QCOMPARE(c.chatSent.last(), QByteArray("again|clGreen"));
    c.ticks(2 * ChatController::FloodDecayTicks);
    // The count does not go below zero: 4 after "again", then two periods bring it to 0.
    QCOMPARE(c.chat.floodCount(), 0);
}

void TestChat::floodDecay_data()
{
    QTest::addColumn<int>("flood");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("after");
    // Each full period of FloodDecayTicks takes 10 off and the count stops at zero. These rows
    // hold only for a period of 21 ticks: 20 ticks change nothing, 21 give 25→15, and 42 give
    // 25→5.
    QTest::newRow("25, 20 ticks") << 25 << 20 << 25;
    QTest::newRow("25, 21 ticks") << 25 << 21 << 15;
    QTest::newRow("4, 21 ticks") << 4 << 21 << 0;
    QTest::newRow("25, 42 ticks") << 25 << 42 << 5;
}

void TestChat::floodDecay()
{
    QFETCH(int, flood);
    QFETCH(int, ticks);
    QFETCH(int, after);
    Chat c;
    // Every Enter counts, the stopped ones too.
    for (int i = 0; i < flood; ++i)
        typeInto(c.chat, false, QStringLiteral("line"));
    QCOMPARE(c.chat.floodCount(), flood);
    c.ticks(ticks);
    QCOMPARE(c.chat.floodCount(), after);
}

void TestChat::inputRules()
{
    Chat c;
    // The key-down handler clears the placeholder only when the input is exactly the placeholder.
    QCOMPARE(ChatController::mychat_gameroomKeyDown(QStringLiteral("<Enter Chat Here>")), QString());
    QCOMPARE(ChatController::mychatKeyDown(QStringLiteral("<Enter Chat Here>x")), QStringLiteral("<Enter Chat Here>x"));
    // Input is cut to 400 characters; shorter input is left as it is.
    QCOMPARE(ChatController::mychatChange(QString(450, u'x')), QString(400, u'x'));
    QCOMPARE(ChatController::mychatChange(QStringLiteral("short")), QStringLiteral("short"));

    // A line break from a paste never reaches the wire as one.
    const ChatInputOutcome sent = c.chat.mychat_gameroomKeyPress(u'\r', QStringLiteral("a\nSEND|GHAT|x"));
    // The Enter is swallowed and the line is sent, but the newline inside it is not sent as a
    // newline.
    QVERIFY(sent.swallowed);
    QVERIFY(!c.chatSent.last().contains('\n'));

    // Every character while the connection is down: the box, and the input stays as it is.
    c.connected = false;
    for (QChar key : {QChar(u'a'), QChar(u'\r')}) {
        const ChatInputOutcome room = c.chat.mychat_gameroomKeyPress(key, QStringLiteral("hi"));
        const ChatInputOutcome lobby = c.chat.mychatKeyPress(key, QStringLiteral("hi"));
        QVERIFY(room.swallowed && lobby.swallowed);
        QCOMPARE(room.text, QStringLiteral("hi"));
    }
    // Four boxes, one for each of two keys on each of two inputs, and nothing more was sent.
    QCOMPARE(c.prompter.messages, QStringList(4, QStringLiteral("Not connected!")));
    QCOMPARE(c.chatSent.size(), 1);

    c.connected = true;
    c.options.setOn(OptionSwitch::LobbyChat, false);
    const ChatInputOutcome off = c.chat.mychat_gameroomKeyPress(u'a', QString());
    QVERIFY(off.swallowed);
    // With room chat off, the room input swallows the key and shows the notice; the lobby input is
    // not affected.
    QCOMPARE(off.text, QStringLiteral("Game Lobby Chat Turned Off"));
    QVERIFY(!c.chat.mychatKeyPress(u'a', QString()).swallowed);
}

void TestChat::paste_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("result");
    // A selection start of -1 means no selection, so the clipboard text is added at the end.
    QTest::newRow("appended at the end") << "hello" << -1 << 0 << " world"
                                         << "hello world";
    // The selected text is deleted and the clipboard text is added at the end, not where the
    // selection was: deleting "hello " from "hello there" and adding "!" gives "there!".
    QTest::newRow("selection goes first") << "hello there" << 0 << 6 << "!"
                                          << "there!";
    QTest::newRow("empty clipboard only deletes") << "hello there" << 5 << 6 << ""
                                                  << "hello";
}

void TestChat::paste()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, clipboard);
    QFETCH(QString, result);
    QCOMPARE(ChatController::MenuItem5Click(text, selectionStart, selectionLength, clipboard), result);
}

void TestChat::links_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https opens") << "(https://example.org/a)."
                                 << "https://example.org/a" << false << false << "https://example.org/a";
    QTest::newRow("www is a web address") << "WWW.example.org,"
                                          << "WWW.example.org" << false << false << "http://WWW.example.org";
    QTest::newRow("mail opens") << "mailto:amy@example.org"
                                << "mailto:amy@example.org" << false << false << "mailto:amy@example.org";
    // file, telnet and gopher links ask first, and the question names the link; only a Yes opens
    // them.
    QTest::newRow("file asks, No keeps it shut") << "file:///usr/bin/xterm"
                                                 << "file:///usr/bin/xterm" << true << false << "";
    QTest::newRow("file asks, Yes opens") << "file:///tmp/notes.txt"
                                          << "file:///tmp/notes.txt" << true << true << "file:///tmp/notes.txt";
    QTest::newRow("telnet asks") << "telnet://example.org"
                                 << "telnet://example.org" << true << false << "";
    QTest::newRow("gopher asks") << "gopher://example.org"
                                 << "gopher://example.org" << true << false << "";
    // A scheme with nothing after it is not a link.
    QTest::newRow("prefix alone is no link") << "http://"
                                             << "" << false << false << "";
    QTest::newRow("plain word") << "hello"
                                << "" << false << false << "";
}

void TestChat::links()
{
    QFETCH(QString, word);
    QFETCH(QString, link);
    QFETCH(bool, asked);
    QFETCH(bool, answer);
    QFETCH(QString, opened);
    QCOMPARE(linkInWord(word), link);
    Chat c;
    c.prompter.yesNoAnswers = {answer};
    // An empty link neither asks nor opens.
    c.chat.linkClick(linkInWord(word));
    QCOMPARE(c.prompter.questions.size(), asked ? 1 : 0);
    if (asked)
        QVERIFY2(c.prompter.questions.front().contains(link), qPrintable(c.prompter.questions.front()));
    QCOMPARE(c.opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
}

void TestChat::paneCommands()
{
    Chat c;
    c.chat.addlinetochat(QStringLiteral("room"), Qt::black);
    c.chat.addlinetoalerts(QStringLiteral("lobby"), Qt::black);
    // Clearing the room chat leaves the lobby pane; the menu item below clears both panes.
    c.chat.clearRoomChat();
    QVERIFY(c.chat.mainchat_gameroom().isEmpty());
    QCOMPARE(c.chat.listbox_alerts().count(), 1);
    c.chat.addlinetochat(QStringLiteral("room"), Qt::black);
    c.chat.ClearGameRoomChat1Click();
    QVERIFY(c.chat.mainchat_gameroom().isEmpty() && c.chat.listbox_alerts().isEmpty());
    // The menu item switches the room chat off and on again.
    c.chat.TurnOffGameLobbyChat1Click();
    QVERIFY(!c.options.isOn(OptionSwitch::LobbyChat));
    c.chat.TurnOffGameLobbyChat1Click();
    QVERIFY(c.options.isOn(OptionSwitch::LobbyChat));
}

void TestChat::linesKeepTextAndBold_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("boldUpToColon");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boldLength");
    // Bold reaches up to and including the first colon only.
    QTest::newRow("bold up to the first colon") << "bob: hi: there" << true << "bob: hi: there" << 4;
    QTest::newRow("no colon, all normal") << "amy has connected." << true << "amy has connected." << 0;
    QTest::newRow("whole line normal") << "Cup: tonight" << false << "Cup: tonight" << 0;
    // Markup counts as plain characters: "<b>x</b>&amp;:" is 14 characters long.
    QTest::newRow("markup stays text") << "<b>x</b>&amp;: <i>hi</i>" << true << "<b>x</b>&amp;: <i>hi</i>" << 14;
    // An overlong line is kept to MaxLineChars characters, followed by an ellipsis.
    QTest::newRow("a flood of text is cut")
        << QString(100000, u'y') << true << QString(ChatLines::MaxLineChars, u'y') + QChar(u'\u2026') << 0;
    // A newline becomes U+240A; U+2028 and U+0085 become U+FFFD, so each stored line stays on a
    // single row.
    QTest::newRow("line breaks cannot split a line")
        << "a\nb\u2028c\u0085d" << true << QStringLiteral("a\u240ab\ufffdc\ufffdd") << 0;
}

void TestChat::linesKeepTextAndBold()
{
    QFETCH(QString, line);
    QFETCH(bool, boldUpToColon);
    QFETCH(QString, text);
    QFETCH(int, boldLength);
    ChatLines lines;
    lines.append(QStringLiteral("before"), Qt::red);
    lines.append(line, Qt::blue, boldUpToColon);
    QCOMPARE(lines.count(), 2);
    QCOMPARE(lines.line(1).text, text);
    QCOMPARE(lines.line(1).boldLength, boldLength);
    QCOMPARE(lines.line(1).colour, QColor(Qt::blue));
    // Adding a line leaves earlier lines unchanged.
    QCOMPARE(lines.line(0).text, QStringLiteral("before"));
}

void TestChat::burstTellsOnce()
{
    ChatLines lines;
    QSignalSpy added(&lines, &ChatLines::linesAdded);
    for (int i = 0; i < 1000; ++i)
        lines.append(QStringLiteral("line %1").arg(i), Qt::black);
    // linesAdded is not sent while lines are being added. It comes once, after the event loop
    // runs, for the whole burst.
    QVERIFY(added.isEmpty());
    QVERIFY(added.wait());
    QCOMPARE(added.size(), 1);
    QCOMPARE(lines.count(), 1000);
    QCOMPARE(lines.lineText(999), QStringLiteral("line 999"));
}

void TestChat::offsetsAcrossLines()
{
    ChatLines lines;
    for (const char* line : {"ab", "", "cde"})
        lines.append(QLatin1String(line), Qt::black);
    // Lines are counted with one newline between each pair: 2+1+0+1+3 makes 7.
    QCOMPARE(lines.characterCount(), qint64(7));
    QCOMPARE(lines.text(0, lines.characterCount()), QStringLiteral("ab\n\ncde"));
    // The end is exclusive: offsets 1 up to 5 cover "b", two newlines and "c".
    QCOMPARE(lines.text(1, 5), QStringLiteral("b\n\nc"));
    // Offsets out of range are held to the text's bounds.
    QCOMPARE(lines.text(-5, 99), QStringLiteral("ab\n\ncde"));
    QCOMPARE(lines.text(3, 3), QString());
    // A newline belongs to the line it ends: offset 2 is in row 0 and offset 3 is in the empty row
    // 1.
    const QList<qsizetype> rows{0, 0, 0, 1, 2, 2, 2};
    for (int offset = 0; offset < rows.size(); ++offset)
        QCOMPARE(lines.rowAt(offset), rows[offset]);
    lines.clear();
    QCOMPARE(lines.characterCount(), qint64(0));
    QCOMPARE(lines.text(0, 10), QString());
}

void TestChat::readableColours_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("kept");
    const QColor white(0xFF, 0xFF, 0xFF);
    QTest::newRow("white on white") << white << white << false;
    QTest::newRow("yellow on white") << QColor(0xFF, 0xFF, 0x00) << white << false;
    QTest::newRow("silver on white") << QColor(0xC0, 0xC0, 0xC0) << white << false;
    QTest::newRow("aqua on white") << QColor(0x00, 0xFF, 0xFF) << white << false;
    QTest::newRow("black on white") << QColor(Qt::black) << white << true;
    QTest::newRow("navy on white") << QColor(0x00, 0x00, 0x80) << white << true;
    QTest::newRow("maroon on white") << QColor(0x80, 0x00, 0x00) << white << true;
    QTest::newRow("black on a dark pane") << QColor(Qt::black) << QColor(0x20, 0x20, 0x28) << false;
    QTest::newRow("navy on a dark pane") << QColor(0x00, 0x00, 0x80) << QColor(0x20, 0x20, 0x28) << false;
    QTest::newRow("yellow on a dark pane") << QColor(0xFF, 0xFF, 0x00) << QColor(0x20, 0x20, 0x28) << true;
}

void TestChat::readableColours()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, background);
    QFETCH(bool, kept);
    const QColor shown = readableOn(colour, background);
    // 4.5:1 is the WCAG contrast minimum for normal text.
    QVERIFY2(contrastRatio(shown, background) >= 4.5, qPrintable(shown.name()));
    if (kept) {
        QCOMPARE(shown, colour);
        return;
    }
    // Just enough: no more than a shade past what reads.
    QVERIFY2(contrastRatio(shown, background) < 4.7, qPrintable(shown.name()));
    QCOMPARE(shown.hslHue(), colour.hslHue());
    QCOMPARE(shown.hslSaturation(), colour.hslSaturation());
}

QTEST_GUILESS_MAIN(TestChat)
#include "tst_chat.moc"
