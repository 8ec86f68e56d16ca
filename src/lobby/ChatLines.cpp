/*
 * Stores a pane's lines as small records that point into a few large shared text blocks, and maps
 * between rows and offsets in the pane's joined text. append cuts and cleans each line and starts
 * a new block when the current one lacks reserved room. It then records the line's start, block,
 * offset, length, bold length and colour, and line() rebuilds a view from that record. New lines
 * are announced by one queued linesAdded per event-loop turn, while clear() frees everything and
 * signals at once.
 */
#include "ChatLines.h"

#include <algorithm>

#include <QMetaObject>

#include "lobby/ChatText.h"

namespace marlix {

namespace {

// Characters per shared block: large enough that the blocks' own overhead does not count, small
// enough that an almost empty pane stays small.
constexpr qsizetype BlockChars = 32 * 1024;

} // namespace

ChatLines::ChatLines(QObject* parent) : QObject(parent) {}

void ChatLines::append(const QString& line, const QColor& colour, bool boldUpToColon)
{
    // For example, a 5000-character line keeps its first 4000 characters, cleaned, followed by one
    // ellipsis.
    const QString text =
        line.size() <= MaxLineChars ? harmlessText(line) : harmlessText(line.left(MaxLineChars)) + QChar(u'\u2026');
    // A block never grows past what it reserved, so views of its lines stay where they are.
    if (m_blocks.empty() || m_blocks.back().size() + text.size() > m_blocks.back().capacity()) {
        QString block;
        // A line longer than BlockChars gets a block sized to fit it alone.
        block.reserve(std::max(BlockChars, text.size()));
        m_blocks.push_back(std::move(block));
    }
    QString& block = m_blocks.back();
    const qsizetype colon = boldUpToColon ? text.indexOf(QLatin1Char(':')) : -1;
    // Each line after the first starts one past the previous end, leaving room for the break:
    // lines of 3 and 4 characters start at 0 and 4, giving characterCount 8. With no colon, or
    // bolding off, colon is -1 and the bold length becomes 0.
    m_lines.push_back(Record{characterCount() + (m_lines.empty() ? 0 : 1), quint32(m_blocks.size() - 1),
                             quint32(block.size()), quint32(text.size()), quint32(colon + 1), colour.rgb()});
    block.append(text);
    tellAdded();
}

void ChatLines::clear()
{
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    emit cleared();
}

void ChatLines::tellAdded()
{
    // Further appends before the queued call runs fold into that single emit.
    if (m_tellPending)
        return;
    m_tellPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_tellPending = false;
            // If clear() ran in between, no linesAdded follows the cleared signal.
            if (!m_lines.empty())
                emit linesAdded();
        },
        Qt::QueuedConnection);
}

ChatLines::Line ChatLines::line(qsizetype row) const
{
    const Record& record = m_lines[size_t(row)];
    const QString& block = m_blocks[record.block];
    return {QStringView(block).mid(record.offset, record.length), QColor::fromRgb(record.colour),
            qsizetype(record.boldLength)};
}

qint64 ChatLines::characterCount() const
{
    return m_lines.empty() ? 0 : m_lines.back().start + m_lines.back().length;
}

qsizetype ChatLines::rowAt(qint64 offset) const
{
    // The binary search finds the first record that starts after the offset; the row before it
    // holds the offset. In the 3-and-4 example, offset 3 (the break) gives row 0 and offset 4
    // gives row 1.
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), offset,
                                        [](qint64 value, const Record& record) { return value < record.start; });
    return std::max<qsizetype>(0, (after - m_lines.begin()) - 1);
}

QString ChatLines::text(qint64 start, qint64 end) const
{
    start = std::max<qint64>(0, start);
    end = std::min(end, characterCount());
    QString result;
    if (start >= end)
        return result;
    for (qsizetype row = rowAt(start); row < count() && lineStart(row) < end; ++row) {
        const qint64 lineBegin = lineStart(row);
        const QStringView text = line(row).text;
        const qint64 from = std::max(start, lineBegin) - lineBegin;
        const qint64 to = std::min(end, lineBegin + text.size()) - lineBegin;
        if (to > from)
            result += text.mid(from, to - from);
        const qint64 lineBreak = lineBegin + text.size();
        // A line break is added only when it lies inside [start, end) and another line follows it.
        if (row + 1 < count() && start <= lineBreak && lineBreak < end)
            result += QLatin1Char('\n');
    }
    return result;
}

std::size_t ChatLines::bytesUsed() const
{
    std::size_t bytes = m_lines.capacity() * sizeof(Record) + m_blocks.capacity() * sizeof(QString);
    for (const QString& block : m_blocks)
        bytes += std::size_t(block.capacity()) * sizeof(QChar);
    return bytes;
}

} // namespace marlix
