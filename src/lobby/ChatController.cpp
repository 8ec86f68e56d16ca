/*
 * Turns chat traffic into pane lines, and typed input into wire payloads, for two streams: CHAT
 * into m_roomChat and GHAT into m_lobbyChat. Incoming payloads pass the ignore check and the
 * "/ignored" answer, then readIncoming's filter and colour parsing, and command prefixes such as
 * "/me" then shape the line. Outgoing text is encoded as text, "|" and colour, and handed to the
 * sendChat or sendGhat port; only the CHAT input echoes its own line locally. Both inputs share
 * one flood counter that each sent Enter raises and Timer1Tick lowers.
 */
#include "ChatController.h"

#include <algorithm>
#include <array>

#include "lobby/ChatLinks.h"
#include "lobby/ChatText.h"
#include "lobby/LobbyColours.h"
#include "platform/Cp1252.h"
#include "platform/Prompter.h"
#include "settings/ColorText.h"
#include "settings/OptionsState.h"

namespace marlix {

namespace {

const QColor kRed{0xFF, 0x00, 0x00};

constexpr const char* IgnoringYou = " is ignoring you, you are not allowed to join the game.";
constexpr const char* AnnouncementMarker = "MARLIX-Announcement";
constexpr const char* NotConnected = "Not connected!";
constexpr const char* TurnedOff = "Game Lobby Chat Turned Off";
constexpr const char* SpamStopped = "Spam prevention activated!";
constexpr QChar Enter = u'\r';

// Links the desktop opens for a chat line without asking: the web and mail.
constexpr std::array<const char*, 6> kTrustedLinks = {"http://", "https://", "ftp://", "www.", "mailto:", "news:"};

// The part of a payload after "/ignored+", when the payload is that answer.
std::optional<QString> ignoredAnswer(QByteArrayView payload)
{
    // For example, "/ignored+Bob" gives "Bob" and a bare "/ignored" gives an empty name.
    // "/ignoredX+Bob" is no answer, because the head must match exactly.
    const qsizetype plus = payload.indexOf('+');
    const QByteArrayView head = plus < 0 ? payload : payload.first(plus);
    if (head != "/ignored")
        return std::nullopt;
    return fromCp1252(plus < 0 ? QByteArrayView() : payload.sliced(plus + 1));
}

bool startsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix));
}

} // namespace

ChatController::ChatController(ChatPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    m_roomChat.setObjectName(QStringLiteral("mainchat_gameroom"));
    m_lobbyChat.setObjectName(QStringLiteral("listbox_alerts"));
}

void ChatController::addlinetochat(const QString& line, const QColor& colour)
{
    m_roomChat.append(line, colour);
}

void ChatController::addlinetoalerts(const QString& line, const QColor& colour)
{
    m_lobbyChat.append(line, colour);
}

// Every FloodDecayTicks (21) calls the counter drops by FloodDecay (10), never below 0. For
// example, from 14 it falls to 4 on the 21st tick, which is under FloodLimit again.
void ChatController::Timer1Tick()
{
    if (++m_ticks < FloodDecayTicks)
        return;
    m_ticks = 0;
    m_flood = std::max(m_flood - FloodDecay, 0);
}

void ChatController::connectionClosed()
{
    emit roomInputCleared();
}

void ChatController::clearRoomChat()
{
    m_roomChat.clear();
}

std::optional<ChatController::Incoming> ChatController::readIncoming(QByteArrayView payload, QByteArrayView id) const
{
    // A payload carrying the marker anywhere is dropped whole.
    if (payload.indexOf(AnnouncementMarker) >= 0)
        return std::nullopt;
    // The text runs up to the first "|" and the colour follows it. With no "|", everything is
    // text, and an empty or unparsable colour falls back to navy.
    const qsizetype bar = payload.indexOf('|');
    const QByteArrayView text = bar < 0 ? payload : payload.first(bar);
    const QByteArrayView colourText = bar < 0 ? QByteArrayView() : payload.sliced(bar + 1);
    // The pane cuts longer lines anyway; the filter need not read what nobody will see.
    return Incoming{fromCp1252(id), CensorText(fromCp1252(text.first(std::min(text.size(), ChatLines::MaxLineChars)))),
                    parseColorText(colourText).value_or(kNavy)};
}

void ChatController::vexaChatReceived(QByteArrayView text, QByteArrayView id)
{
    // With the LobbyChat option off, nothing from this stream is shown, not even an "/ignored"
    // answer.
    if (!m_ports.options.isOn(OptionSwitch::LobbyChat) || m_ports.isIgnored(id))
        return;
    if (const std::optional<QString> who = ignoredAnswer(text)) {
        addlinetochat(*who + QLatin1String(IgnoringYou), kNavy);
        return;
    }
    const std::optional<Incoming> message = readIncoming(text, id);
    if (!message)
        return;
    const QString& said = message->text;
    QString line;
    // For example, sender "Ann" with "/me waves" shows "Ann waves", and "/24 go" shows "[Ann
    // TOURNAMENT] - go:".
    if (startsWith(said, "/me ")) {
        line = message->sender + QLatin1Char(' ') + said.mid(4);
    } else if (startsWith(said, "/24 ")) {
        const QString announced = said.mid(4);
        if (startsWith(announced, "/TA "))
            return;
        // The closing ":" makes the whole line bold.
        line = QLatin1Char('[') + message->sender + QLatin1String(" TOURNAMENT] - ") + announced + QLatin1Char(':');
    } else {
        line = message->sender + QLatin1String(": ") + said;
    }
    addlinetochat(line, message->colour);
}

void ChatController::vexaGhatReceived(QByteArrayView text, QByteArrayView id)
{
    // An ignored player's every line is dropped, his "ignoring you" answers included: anyone can
    // send one, and it opens a box.
    if (m_ports.isIgnored(id))
        return;
    // On this stream the answer opens a message box instead of adding a pane line.
    if (const std::optional<QString> who = ignoredAnswer(text)) {
        m_ports.prompter.showMessage(*who + QLatin1String(IgnoringYou));
        return;
    }
    const std::optional<Incoming> message = readIncoming(text, id);
    if (!message)
        return;
    const QString& said = message->text;
    // Lines starting with "/tn " go to the tournament pane instead of the lobby pane, with the
    // prefix cut off.
    if (startsWith(said, "/tn ")) {
        m_ports.showAnnouncement(message->sender, said.mid(4), message->colour);
        return;
    }
    if (startsWith(said, "/me "))
        addlinetoalerts(message->sender + QLatin1Char(' ') + said.mid(4), message->colour);
    else
        addlinetoalerts(message->sender + QLatin1String(": ") + said, message->colour);
}

QString ChatController::mychat_gameroomKeyDown(const QString& text)
{
    // Only the exact placeholder is cleared; any other text is kept, even text that contains it.
    return text == QLatin1String(EnterChatHere) ? QString() : text;
}

bool ChatController::floodStopped(ChatLines& pane)
{
    // At FloodLimit (11) each refused Enter still adds one, so holding Enter delays recovery. A
    // refused press at 11 makes 12, and one decay step then leaves 2.
    if (m_flood < FloodLimit)
        return false;
    pane.append(QLatin1String(SpamStopped), kRed);
    ++m_flood;
    return true;
}

void ChatController::send(const std::function<void(QByteArrayView)>& sender, const QString& text, const QColor& colour)
{
    // A line break from a paste would end the wire line early; the server would read the rest as a
    // command of its own.
    QByteArray payload = toCp1252(harmlessText(text));
    // Text, then "|", then the colour: the shape the port expects after its prefix.
    payload += '|';
    payload += colorToText(colour);
    sender(payload);
}

ChatInputOutcome ChatController::mychat_gameroomKeyPress(QChar key, const QString& text)
{
    // When not connected, a box says so and the key is taken with the input left as it was.
    if (!m_ports.connected()) {
        m_ports.prompter.showMessage(QLatin1String(NotConnected));
        return {text, true};
    }
    // With the chat switched off, every key is taken and the input is replaced by the off notice.
    if (!m_ports.options.isOn(OptionSwitch::LobbyChat))
        return {QLatin1String(TurnedOff), true};
    // Keys other than Enter are left for the input to type.
    if (key != Enter)
        return {text, false};
    // The flood check runs before the empty check, so an Enter on an empty input is refused while
    // flooding. Otherwise it is taken without raising the counter.
    if (floodStopped(m_roomChat))
        return {QString(), true};
    if (text.isEmpty())
        return {text, true};
    const QString own = fromCp1252(m_ports.ownName());
    const QColor action = m_ports.options.actionColor;
    // The own line is echoed at once into the room pane. "/me" and "/24" lines use the action
    // colour; plain lines use the text colour.
    if (startsWith(text, "/me ")) {
        addlinetochat(own + QLatin1Char(' ') + text.mid(4), action);
        send(m_ports.sendChat, text, action);
    } else if (startsWith(text, "/24 ")) {
        addlinetochat(QLatin1String("[Tournament] ") + own + QLatin1Char(' ') + text.mid(4), action);
        send(m_ports.sendChat, text, action);
    } else {
        addlinetochat(own + QLatin1String(": ") + text, m_ports.options.textColor);
        send(m_ports.sendChat, text, m_ports.options.textColor);
    }
    // Only a sent line raises the flood counter here.
    ++m_flood;
    return {QString(), true};
}

ChatInputOutcome ChatController::mychatKeyPress(QChar key, const QString& text)
{
    if (!m_ports.connected()) {
        m_ports.prompter.showMessage(QLatin1String(NotConnected));
        return {text, true};
    }
    if (key != Enter)
        return {text, false};
    // Nothing is echoed on this input. An empty line or a "/24" line is dropped without notice,
    // yet it still raises the counter and clears the input.
    if (!floodStopped(m_lobbyChat)) {
        // The own line shows when the server sends it back to everybody.
        if (startsWith(text, "/me "))
            send(m_ports.sendGhat, text, m_ports.options.actionColor);
        else if (!text.isEmpty() && !startsWith(text, "/24 "))
            send(m_ports.sendGhat, text, m_ports.options.textColor);
        ++m_flood;
    }
    return {QString(), true};
}

QString ChatController::mychatChange(const QString& text)
{
    // Cuts the text to MaxInput (400) characters; shorter text passes unchanged.
    return text.left(MaxInput);
}

QString ChatController::MenuItem5Click(const QString& text, qsizetype selectionStart, qsizetype selectionLength,
                                       const QString& clipboard)
{
    QString rest = text;
    // A negative start or an empty selection removes nothing. The clipboard joins at the end, not
    // at the cursor: "hello" with (1,3) selected and clipboard "X" gives "hoX".
    if (selectionStart >= 0 && selectionLength > 0)
        rest.remove(selectionStart, selectionLength);
    return clipboard.isEmpty() ? rest : rest + clipboard;
}

std::optional<QString> ChatController::button_ladderClick()
{
    if (!m_ports.connected()) {
        m_ports.prompter.showMessage(QLatin1String(NotConnected));
        return std::nullopt;
    }
    // With the chat off, nothing is sent, and the caller gets the off notice to put in the room
    // input.
    if (!m_ports.options.isOn(OptionSwitch::LobbyChat))
        return QString::fromLatin1(TurnedOff);
    const QColor action = m_ports.options.actionColor;
    addlinetochat(fromCp1252(m_ports.ownName()) + QStringLiteral(" Ladder Game Anyone?"), action);
    // The sent text differs from the echo. Receivers turn "/me asks: …" into "name asks: Ladder
    // Game Anyone?".
    send(m_ports.sendChat, QStringLiteral("/me asks: Ladder Game Anyone?"), action);
    return std::nullopt;
}

void ChatController::ClearGameRoomChat1Click()
{
    // Both panes are cleared, not only the room pane.
    m_roomChat.clear();
    m_lobbyChat.clear();
}

void ChatController::TurnOffGameLobbyChat1Click()
{
    // Flips the current LobbyChat setting through the port; this object keeps no copy of it.
    m_ports.showLobbyChat(!m_ports.options.isOn(OptionSwitch::LobbyChat));
}

void ChatController::linkClick(const QString& link)
{
    // With no target, nothing happens.
    const QUrl target = linkTarget(link);
    if (target.isEmpty())
        return;
    const bool trusted = std::any_of(kTrustedLinks.begin(), kTrustedLinks.end(), [&link](const char* prefix) {
        return link.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
    });
    if (trusted || m_ports.prompter.askYesNoDefaultNo(
                       QStringLiteral("A player's chat line links to\n\n%1\n\nwhich may start a program on this "
                                      "computer. Open it?")
                           .arg(target.toString())))
        m_ports.openUrl(target);
}

} // namespace marlix
