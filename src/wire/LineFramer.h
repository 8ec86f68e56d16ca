#pragma once

#include <cstring>

#include <QByteArray>
#include <QByteArrayView>

namespace marlix {

// Cuts a byte stream into lines that end with an LF. Bytes go in as they arrive; takeLine() hands
// out each complete line once, in order, without its LF (a CR before it stays in the line); the
// unterminated tail waits for more bytes. The positions live here, not with the caller, so bytes
// may come in while earlier lines are still being taken (a line handler that runs a nested event
// loop): they queue up behind the lines not yet taken.
class LineFramer
{
public:
    // A peer that never ends its line would take all memory; a longer tail means the stream is broken.
    static constexpr qsizetype MaxLineBytes = 16 * 1024 * 1024;

    void append(QByteArrayView bytes);
    // Copies the next complete line into line, reusing its storage, and returns true; false when
    // only an unterminated tail (or nothing) is left.
    bool takeLine(QByteArray& line);
    // Whether the unterminated tail, as far as takeLine() has looked, is longer than MaxLineBytes.
    bool overlong() const { return m_scanned - m_head > MaxLineBytes; }
    // Bytes appended and not yet handed out as lines.
    qsizetype pendingBytes() const { return m_buffer.size() - m_head; }
    // Forgets every byte, for a new stream.
    void clear();

private:
    // Notes that no LF follows m_head and moves the tail to the front when that pays.
    void awaitMore();

    // Bytes before m_head are taken; no LF lies in [m_head, m_scanned).
    QByteArray m_buffer;
    qsizetype m_head = 0;
    qsizetype m_scanned = 0;
};

// Inline: the receive loop calls it once per line.
inline bool LineFramer::takeLine(QByteArray& line)
{
    const qsizetype lf = m_buffer.indexOf('\n', m_scanned);
    if (lf < 0) {
        awaitMore();
        return false;
    }
    const qsizetype length = lf - m_head;
    line.resize(length);
    std::memcpy(line.data(), m_buffer.constData() + m_head, static_cast<std::size_t>(length));
    m_head = lf + 1;
    m_scanned = m_head;
    return true;
}

} // namespace marlix
