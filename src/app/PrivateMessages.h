#pragma once

#include <deque>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include "lobby/ByteListModel.h"
#include "platform/Port.h"
#include "settings/SettingsStore.h"

namespace marlix {

class ChatLinePort;
class OptionsState;
class Prompter;
class SoundPort;

inline const QColor kMaroon{0x80, 0x00, 0x00}; // what the user wrote, in the log

// One of the two hidden lists of waiting messages: the texts as received, or their senders.
class WaitingListModel : public ByteListModel
{
public:
    using ByteListModel::ByteListModel;
    void append(QByteArray entry) { insertEntry(rowCount(), std::move(entry)); }
    void removeAt(int row) { removeEntry(row); }
};

// A waiting message as its reading window shows it.
struct OpenedMessage
{
    QByteArray sender;
    QString heading; // "At " time " " sender " wrote: "
    QString text;    // the message with its line breaks
    int windowNumber = 0;
};

// Where a message window opens: at the remembered place, or at 3 on an axis where a window of
// the usual size (397 by 251) would not lie within the screen.
QPoint messageWindowPlace(QPoint remembered, QSize screen);
// The text that travels for the typed lines: the time of sending, "+", then the lines joined by "/r/".
QByteArray messagePayload(const QString& time, const QStringList& lines);
// Cuts a received text into its time and its message, with "/r/" as line breaks. A text without
// "+" has no time and is all message.
std::pair<QString, QString> readMessage(QByteArrayView text);

struct PrivateMessagePorts
{
    SoundPort& sound;
    ChatLinePort& chat;
    Prompter& prompter;
    const OptionsState& options;
    // The connection: "SEND|PMES|" is put in front of the payload, recipient "|" text.
    Port<void(QByteArrayView payload)> sendPmes{};
    // The lobby: whether the sender is ignored (in any letter case), the sender shown first in the
    // player lists, and the player's rows drawn again for the waiting mark.
    Port<bool(QByteArrayView name)> isIgnored{};
    Port<void(QByteArrayView name)> moveToTop{};
    Port<void(QByteArrayView name)> redrawPlayer{};
    // The options: "PM's Sent with "Enter" key" as the sending window left it.
    Port<void(bool on)> setSentWithEnter{};
    Port<QDateTime()> now{};
    // Whether a message sent now reaches the server: connected and logged in.
    Port<bool()> connected{};
};

// Private messages: the waiting messages with their senders, the message windows' numbers and
// places, sending, the automatic answer while messages are turned off, and the message log.
class PrivateMessages : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* TurnedOffAnswer = "I have PRIVATE MESSAGES turned off. Please try back later!";
    // Waiting messages kept at most; a sender who floods the user cannot take all memory.
    static constexpr int MaxWaiting = 500;
    // Lines the log keeps; older lines go first.
    static constexpr int MaxLogLines = 10000;
    // What the server relays of a message: the bytes after "SEND|PMES|" (recipient, "|", text).
    static constexpr qsizetype MaxWireBytes = 8192;

    explicit PrivateMessages(PrivateMessagePorts ports, QObject* parent = nullptr);

    WaitingListModel& listbox_messages() { return m_messages; }
    WaitingListModel& listbox_messagefrom() { return m_messageFrom; }
    // What the mail button and the tray read: how many wait, and the first sender.
    int waitingCount() const { return m_messageFrom.rowCount(); }
    QByteArray firstSender() const { return m_messageFrom.entryAt(0); }
    bool hasUnreadFrom(QByteArrayView name) const;
    // The first waiting message of the sender, or -1.
    int waitingIndexOf(QByteArrayView name) const;

    void vexaPmesReceived(QByteArrayView text, QByteArrayView id);

    // Takes the waiting message at the index out of the lists for its reading window.
    std::optional<OpenedMessage> showaprivatemessage(int index);
    // A sending window's number and whether Enter sends in it.
    int createtomessage();
    bool sendOnEnter() const;
    // The typed lines as the input shows them; nothing is sent for an empty input. Gives why the
    // message cannot go (the window keeps it then), or nothing when it went or there was nothing.
    QString button_sendClick(QByteArrayView recipient, const QStringList& lines);

    // The windows open where the last one of their kind was closed (see messageWindowPlace); the
    // place a correction chose is remembered.
    QPoint readingPlace(QSize screen);
    QPoint sendingPlace(QSize screen);
    void readingWindowClosed(QPoint topLeft);
    void sendingWindowClosed(QPoint topLeft, bool sendOnEnter);
    const PmPositions& positions() const { return m_positions; }
    void setPositions(const PmPositions& positions) { m_positions = positions; }

    bool turnedOff() const { return m_turnedOff; }
    void TurnOffPrivateMessages1Click();

    // The log: each line with its colour, while "Private Message Log" is on.
    struct LogLine
    {
        QString text;
        QColor colour;
    };
    const std::deque<LogLine>& log() const { return m_log; }
    void addlinetolog(const QString& line, const QColor& colour);
    void button_savelogClick();

signals:
    // A message arrived or was taken out of the waiting lists.
    void waitingChanged();
    // A message of the sender was queued.
    void messageWaiting(const QByteArray& sender);
    void logLineAdded(const QString& line, const QColor& colour);
    void turnedOffChanged(bool on);

private:
    QString timeText() const;
    void forget(int index);

    PrivateMessagePorts m_ports;
    WaitingListModel m_messages;
    WaitingListModel m_messageFrom;
    // How many messages of each sender wait: the lists draw a mark for every row they paint.
    QHash<QByteArray, int> m_waitingFrom;
    int m_windowCounter = 0;
    PmPositions m_positions;
    bool m_turnedOff = false;
    std::deque<LogLine> m_log;
};

} // namespace marlix
