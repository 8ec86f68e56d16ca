#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>

#include "lobby/ChatLines.h"
#include "platform/ChatLinePort.h"
#include "platform/Port.h"

namespace marlix {

class OptionsState;
class Prompter;

struct ChatPorts
{
    Prompter& prompter;
    // "Show Lobby Chat" and the own colours, as they are at the moment of asking.
    const OptionsState& options;
    // The connection: "SEND|CHAT|" or "SEND|GHAT|" is put in front of the payload, text "|" colour.
    Port<void(QByteArrayView payload)> sendChat{};
    Port<void(QByteArrayView payload)> sendGhat{};
    Port<bool()> connected{};
    // The user's own name, empty before the first login.
    Port<QByteArray()> ownName{};
    // The ignore list, in any letter case.
    Port<bool(QByteArrayView name)> isIgnored{};
    // The options: "Show Lobby Chat" switched on or off.
    Port<void(bool shown)> showLobbyChat{};
    // The desktop's default handler for the address.
    Port<void(const QUrl& address)> openUrl{};
    // The tournament pane: an announcement (the filtered text without "/tn ") from the sender.
    Port<void(const QString& sender, const QString& text, const QColor& colour)> showAnnouncement{};
};

// What an input holds after a key, and whether the key was taken (not typed into the input).
struct ChatInputOutcome
{
    QString text;
    bool swallowed = false;
};

// The chat: the room chat and the lobby chat pane with their lines, the incoming chat of both, the
// two inputs with their shared flood counter, the panes' commands and their links.
class ChatController : public QObject, public ChatLinePort
{
    Q_OBJECT
public:
    static constexpr const char* EnterChatHere = "<Enter Chat Here>";
    static constexpr int MaxInput = 400;
    // Sending stops at this count; the housekeeping tick lowers it again.
    static constexpr int FloodLimit = 11;
    // The flood counter drops every this many housekeeping ticks, by FloodDecay.
    static constexpr int FloodDecayTicks = 21;
    static constexpr int FloodDecay = 10;

    explicit ChatController(ChatPorts ports, QObject* parent = nullptr);

    ChatLines& mainchat_gameroom() { return m_roomChat; }
    ChatLines& listbox_alerts() { return m_lobbyChat; }

    int floodCount() const { return m_flood; }
    // The housekeeping tick, while connected.
    void Timer1Tick();
    // The connection is gone: what the user typed into the room's input goes with the room.
    void connectionClosed();

    void addlinetochat(const QString& line, const QColor& colour) override;
    void addlinetoalerts(const QString& line, const QColor& colour) override;
    void clearRoomChat() override;

    void vexaChatReceived(QByteArrayView text, QByteArrayView id);
    void vexaGhatReceived(QByteArrayView text, QByteArrayView id);

    // Any key down in either input: the "<Enter Chat Here>" it starts with goes.
    static QString mychat_gameroomKeyDown(const QString& text);
    static QString mychatKeyDown(const QString& text) { return mychat_gameroomKeyDown(text); }
    // A typed character (Enter as '\r') with what the input holds.
    ChatInputOutcome mychat_gameroomKeyPress(QChar key, const QString& text);
    ChatInputOutcome mychatKeyPress(QChar key, const QString& text);
    // The lobby input after every change: at most 400 characters.
    static QString mychatChange(const QString& text);
    // "Paste" in the room input: the selection goes, then the clipboard text joins the end.
    static QString MenuItem5Click(const QString& text, qsizetype selectionStart, qsizetype selectionLength,
                                  const QString& clipboard);

    // The ladder button asks the room for a ladder game; what the room input is to hold instead,
    // when the room chat is off.
    std::optional<QString> button_ladderClick();

    void ClearGameRoomChat1Click();
    // "Turn Off Game Lobby Chat": the room chat off, or on again when it is off.
    void TurnOffGameLobbyChat1Click();

    // A left press on a link in a pane. Web and mail links open at once; any other kind (a file of
    // this computer, a remote login) only when the user says Yes to its full target.
    void linkClick(const QString& link);

signals:
    // `mychat_gameroom` empties.
    void roomInputCleared();

private:
    // The incoming steps both chats share: the text filtered and its colour, or nothing when the
    // message is dropped.
    struct Incoming
    {
        QString sender;
        QString text;
        QColor colour;
    };
    std::optional<Incoming> readIncoming(QByteArrayView payload, QByteArrayView id) const;
    void send(const std::function<void(QByteArrayView)>& sender, const QString& text, const QColor& colour);
    // The Enter the flood counter stops: true when it stopped it.
    bool floodStopped(ChatLines& pane);

    ChatPorts m_ports;
    ChatLines m_roomChat;
    ChatLines m_lobbyChat;
    int m_flood = 0;
    int m_ticks = 0;
};

} // namespace marlix
