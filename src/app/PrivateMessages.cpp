/*
 * Incoming messages wait in two list models filled in step, texts in m_messages and senders in
 * m_messageFrom, so one row index names one message in both. m_waitingFrom counts the rows of each
 * sender, and every change to the lists goes through vexaPmesReceived or forget so the three stay
 * in step. Sending checks the typed lines, builds "recipient|time+lines" and writes it to the log.
 * Window places are corrected by messageWindowPlace and written back to the remembered positions.
 * The log is a bounded deque that can be saved to a text file.
 */
#include "PrivateMessages.h"

#include <algorithm>

#include <QDir>
#include <QLocale>
#include <QSaveFile>

#include "lobby/LobbyColours.h"
#include "platform/ChatLinePort.h"
#include "platform/Cp1252.h"
#include "platform/Prompter.h"
#include "platform/SoundPort.h"
#include "settings/OptionsState.h"

namespace marlix {

namespace {

// The size a message window is counted with when it is placed.
constexpr int kWindowWidth = 397;
constexpr int kWindowHeight = 251;
constexpr int kFallbackPlace = 3;
constexpr char kLineBreak[] = "/r/";

// Example: remembered 1700 on a 1920-wide screen with a 397-wide window gives 3, because 1700 >
// 1523, while 1500 stays 1500; any negative value also gives 3.
int placeOnAxis(int remembered, int screenSize, int windowSize)
{
    return remembered < 0 || remembered > screenSize - windowSize ? kFallbackPlace : remembered;
}

} // namespace

QPoint messageWindowPlace(QPoint remembered, QSize screen)
{
    return {placeOnAxis(remembered.x(), screen.width(), kWindowWidth),
            placeOnAxis(remembered.y(), screen.height(), kWindowHeight)};
}

QByteArray messagePayload(const QString& time, const QStringList& lines)
{
    // Example: time "14:05" and lines {"hi", "there"} give "14:05+hi/r/there".
    return toCp1252(time) + '+' + toCp1252(lines.join(QLatin1String(kLineBreak)));
}

std::pair<QString, QString> readMessage(QByteArrayView text)
{
    // Only the first "+" splits, and timeText removes "+" from the time, so "14:05+a+b" reads as
    // time "14:05" and message "a+b".
    const qsizetype plus = text.indexOf('+');
    const QByteArrayView message = plus < 0 ? text : text.sliced(plus + 1);
    return {plus < 0 ? QString() : fromCp1252(text.first(plus)),
            fromCp1252(message).replace(QLatin1String(kLineBreak), QStringLiteral("\n"))};
}

PrivateMessages::PrivateMessages(PrivateMessagePorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{}

bool PrivateMessages::hasUnreadFrom(QByteArrayView name) const
{
    // fromRawData wraps the bytes for the hash lookup without copying them.
    return m_waitingFrom.contains(QByteArray::fromRawData(name.data(), name.size()));
}

int PrivateMessages::waitingIndexOf(QByteArrayView name) const
{
    return static_cast<int>(m_messageFrom.entries().indexOf(name));
}

void PrivateMessages::vexaPmesReceived(QByteArrayView text, QByteArrayView id)
{
    // Nobody to answer, to mark or to show.
    if (id.isEmpty())
        return;
    // While turned off, nothing is queued, logged or announced; the sender only gets the fixed
    // answer.
    if (m_turnedOff) {
        // Two players who both turned messages off would answer each other's answers for ever.
        if (text != TurnedOffAnswer)
            m_ports.sendPmes(id.toByteArray() + '|' + TurnedOffAnswer);
        return;
    }
    // An ignored sender's message is dropped with no alert and no answer.
    if (m_ports.isIgnored(id))
        return;
    const QString sender = fromCp1252(id);
    // The limit is checked before any list changes, so the lists never grow past MaxWaiting rows.
    if (waitingCount() >= MaxWaiting) {
        m_ports.chat.addlinetoalerts(sender + QStringLiteral(" sent you a PM that could not be kept: %1 messages are "
                                                             "waiting already.")
                                                  .arg(MaxWaiting),
                                     kBlue);
        return;
    }
    m_ports.chat.addlinetoalerts(sender + QStringLiteral(" sent you a PM"), kBlue);
    // Both lists are appended in the same call, which keeps row N of texts paired with row N of
    // senders.
    m_messages.append(text.toByteArray());
    m_messageFrom.append(id.toByteArray());
    ++m_waitingFrom[id.toByteArray()];
    m_ports.moveToTop(id);
    m_ports.redrawPlayer(id);
    if (m_ports.options.isOn(OptionSwitch::PmSound))
        m_ports.sound.play(QStringLiteral("private"));
    emit waitingChanged();
    emit messageWaiting(id.toByteArray());
}

std::optional<OpenedMessage> PrivateMessages::showaprivatemessage(int index)
{
    if (index < 0 || index >= waitingCount())
        return std::nullopt;
    OpenedMessage opened;
    // Reading and sending windows share one counter, so their numbers start at 1 and are not
    // reused during a run.
    opened.windowNumber = ++m_windowCounter;
    opened.sender = m_messageFrom.entryAt(index);
    const auto [time, message] = readMessage(m_messages.entryAt(index));
    opened.heading =
        QStringLiteral("At ") + time + QLatin1Char(' ') + fromCp1252(opened.sender) + QStringLiteral(" wrote: ");
    opened.text = message;
    addlinetolog(opened.heading, kNavy);
    addlinetolog(opened.text, kNavy);
    // The row is read and logged first, because forget shifts every later row down by one.
    forget(index);
    return opened;
}

void PrivateMessages::forget(int index)
{
    const QByteArray sender = m_messageFrom.entryAt(index);
    m_messages.removeAt(index);
    m_messageFrom.removeAt(index);
    // The key is removed at zero so that hasUnreadFrom becomes false and the redraw clears the
    // sender's mark.
    if (--m_waitingFrom[sender] <= 0)
        m_waitingFrom.remove(sender);
    m_ports.redrawPlayer(sender);
    emit waitingChanged();
}

int PrivateMessages::createtomessage()
{
    return ++m_windowCounter;
}

bool PrivateMessages::sendOnEnter() const
{
    return m_ports.options.isOn(OptionSwitch::SentWithEnter);
}

QString PrivateMessages::timeText() const
{
    // The receiver cuts the time off at the first "+".
    return QLocale::system().toString(m_ports.now().time(), QLocale::ShortFormat).remove(QLatin1Char('+'));
}

QString PrivateMessages::button_sendClick(QByteArrayView recipient, const QStringList& lines)
{
    // An empty list also counts as all blank, so nothing is sent and no error is given.
    if (std::all_of(lines.begin(), lines.end(), [](const QString& line) { return line.isEmpty(); }))
        return {};
    // The wire holds Windows-1252: any other character would arrive as "?" without a word.
    if (const QString foreign = firstForeignCharacter(lines.join(QLatin1Char(' '))); !foreign.isEmpty())
        return QStringLiteral("Private messages can only use the letters and signs of Western European languages. "
                              "Please write it without \"%1\".")
            .arg(foreign);
    // The time is taken once so that the wire text and the log line show the same time.
    const QString time = timeText();
    const QByteArray wire = recipient.toByteArray() + '|' + messagePayload(time, lines);
    // The server would not pass it on; each line break travels as three characters.
    if (wire.size() > MaxWireBytes)
        return QStringLiteral("This message is too long to send: it takes %1 characters, and at most %2 can go "
                              "(a line break counts as three). Please shorten it.")
            .arg(wire.size())
            .arg(MaxWireBytes);
    // The connection is checked after the content checks, so a message that could never go is
    // reported as such even while offline.
    if (!m_ports.connected())
        return QStringLiteral("You are not connected, so the message cannot be sent. It stays here until you are.");
    m_ports.sendPmes(wire);
    addlinetolog(QStringLiteral("At ") + time + QStringLiteral("  You wrote to ") + fromCp1252(recipient) +
                     QStringLiteral(" : "),
                 kMaroon);
    for (const QString& line : lines)
        addlinetolog(line, kMaroon);
    return {};
}

QPoint PrivateMessages::readingPlace(QSize screen)
{
    // The corrected place is stored, so a window moved back onto the screen opens there next time
    // too.
    const QPoint place = messageWindowPlace({m_positions.fromLeft, m_positions.fromTop}, screen);
    m_positions.fromLeft = place.x();
    m_positions.fromTop = place.y();
    return place;
}

QPoint PrivateMessages::sendingPlace(QSize screen)
{
    const QPoint place = messageWindowPlace({m_positions.toLeft, m_positions.toTop}, screen);
    m_positions.toLeft = place.x();
    m_positions.toTop = place.y();
    return place;
}

void PrivateMessages::readingWindowClosed(QPoint topLeft)
{
    m_positions.fromLeft = topLeft.x();
    m_positions.fromTop = topLeft.y();
}

void PrivateMessages::sendingWindowClosed(QPoint topLeft, bool sendOnEnter)
{
    // The sending window's Enter choice is handed to the options when it closes, as well as its
    // place.
    m_ports.setSentWithEnter(sendOnEnter);
    m_positions.toLeft = topLeft.x();
    m_positions.toTop = topLeft.y();
}

void PrivateMessages::TurnOffPrivateMessages1Click()
{
    m_turnedOff = !m_turnedOff;
    emit turnedOffChanged(m_turnedOff);
}

void PrivateMessages::addlinetolog(const QString& line, const QColor& colour)
{
    // Nothing is kept while the log option is off, and empty lines are skipped, so blank typed
    // lines leave no trace.
    if (!m_ports.options.isOn(OptionSwitch::PmLog) || line.isEmpty())
        return;
    m_log.push_back({line, colour});
    // One line is pushed at a time, so popping one keeps the log at MaxLogLines at most.
    if (m_log.size() > static_cast<std::size_t>(MaxLogLines))
        m_log.pop_front();
    emit logLineAdded(line, colour);
}

void PrivateMessages::button_savelogClick()
{
    // In the home folder: the program's working folder is no place the user would look for it.
    const QString proposed = QDir::home().filePath(
        QStringLiteral("PMlog_") + m_ports.now().toString(QStringLiteral("yyyy_MM_dd_hh_mm")) + QStringLiteral(".txt"));
    const QString path = m_ports.prompter.askSaveFileName(QStringLiteral("Save Private Message Log"), proposed,
                                                          QStringLiteral("Text files (*.txt)"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    for (const LogLine& line : m_log)
        bytes += line.text.toUtf8() + '\n';
    // Written whole or not at all: a failed save leaves an earlier file as it was.
    QSaveFile file(path);
    // The steps short-circuit; an uncommitted QSaveFile throws away its temporary file, and
    // errorString tells which step failed.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return;
    m_ports.prompter.showMessage(QStringLiteral("The private message log could not be saved to %1: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace marlix
