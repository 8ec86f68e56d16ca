#include "ChatPanes.h"

#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>

namespace marlix {

void ChatPanes::clearRoomChat()
{
    m_roomChat->clear();
}

void ChatPanes::addLine(QTextBrowser* pane, const QString& line, const QColor& colour)
{
    QTextCursor cursor = pane->textCursor();
    cursor.movePosition(QTextCursor::End);
    // Each line opens its own paragraph, so the pane does not end in an empty line.
    if (!pane->document()->isEmpty())
        cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(colour);
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    format.setFontWeight(QFont::Bold);
    cursor.insertText(line.left(colon + 1), format);
    format.setFontWeight(QFont::Normal);
    cursor.insertText(line.mid(colon + 1), format);
    pane->setTextCursor(cursor);
    pane->ensureCursorVisible();
}

} // namespace marlix
