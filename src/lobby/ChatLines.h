#pragma once

#include <cstddef>
#include <vector>

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringView>

namespace marlix {

// The lines of one chat pane. A pane keeps every line for as long as the program runs, so a line
// costs its characters and a few numbers: the texts share large blocks, and nothing is laid out
// here. Offsets count the characters of all lines with one line break after each but the last, as
// the pane's text reads when copied or heard through a screen reader.
class ChatLines : public QObject
{
    Q_OBJECT
public:
    struct Line
    {
        QStringView text;
        QColor colour;
        // The bold part: the characters up to and including the first ":", or none.
        qsizetype boldLength = 0;
    };

    // A line is cut here and ends in an ellipsis: far beyond what the inputs let anyone type, and
    // what a line from the wire may carry would otherwise be laid out anew at every paint.
    static constexpr qsizetype MaxLineChars = 4000;

    explicit ChatLines(QObject* parent = nullptr);

    // A line in one colour, bold up to and including its first ":" when boldUpToColon is set.
    // Control characters are shown as pictures, so a sender can never break the pane's lines.
    void append(const QString& line, const QColor& colour, bool boldUpToColon = true);
    void clear();

    qsizetype count() const { return qsizetype(m_lines.size()); }
    bool isEmpty() const { return m_lines.empty(); }
    Line line(qsizetype row) const;
    QString lineText(qsizetype row) const { return line(row).text.toString(); }

    qint64 characterCount() const;
    qint64 lineStart(qsizetype row) const { return m_lines[size_t(row)].start; }
    // The row holding the offset; a line break belongs to the line it ends.
    qsizetype rowAt(qint64 offset) const;
    QString text(qint64 start, qint64 end) const;

    // What the lines take in memory, for measurements.
    std::size_t bytesUsed() const;

signals:
    // New lines at the end: once per turn of the event loop, however many came in it.
    void linesAdded();
    // All lines went.
    void cleared();

private:
    struct Record
    {
        qint64 start;
        quint32 block;
        quint32 offset;
        quint32 length;
        quint32 boldLength;
        QRgb colour;
    };

    void tellAdded();

    std::vector<Record> m_lines;
    std::vector<QString> m_blocks;
    bool m_tellPending = false;
};

} // namespace marlix
