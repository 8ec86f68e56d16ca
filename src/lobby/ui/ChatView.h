#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QTextLayout;

namespace marlix {
class ChatLines;
} // namespace marlix

namespace marlix::ui {

// A chat pane over its lines. Only the lines in sight are laid out and painted, so a pane of a
// million lines scrolls and paints like a pane of ten; new lines are taken in once per turn of the
// event loop. It scrolls by whole lines, wraps long ones, follows the end while the end is in
// sight (unless "Chat Scroll Off" holds it still) and otherwise stays where the user scrolled,
// with a marker "New lines below" that leads back to the end. It draws a colour too close to its
// background darker (or lighter), selects with the mouse, copies with Ctrl+C, and tells when a
// link is pressed. Screen readers read its lines as text.
class ChatView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ChatView(QWidget* parent = nullptr);
    ~ChatView() override;

    void setLines(ChatLines* lines);
    ChatLines* lines() const { return m_lines; }

    // "Chat Scroll Off": the view stays where it is while lines arrive.
    void setScrollOff(bool on) { m_scrollOff = on; }
    bool scrollOff() const { return m_scrollOff; }

    // The first line in sight.
    qsizetype topRow() const;
    bool showsEnd() const;
    void scrollToRow(qsizetype row);
    void scrollToEnd();

    // The selection as offsets into the lines' text (see ChatLines), start before end.
    qint64 selectionStart() const { return std::min(m_anchor, m_cursor); }
    qint64 selectionEnd() const { return std::max(m_anchor, m_cursor); }
    void setSelection(qint64 start, qint64 end);
    QString selectedText() const;
    // The selected text to the clipboard, as text.
    void copy() const;

    // The offset of the character under the point of the viewport, if any.
    std::optional<qint64> characterAt(QPoint point) const;
    // The link of the word under the point, with the offset where it starts.
    struct LinkAt
    {
        QString link;
        qint64 start = 0;
    };
    std::optional<LinkAt> linkAt(QPoint point) const;
    // Where the character at the offset is drawn in the viewport; empty when it is out of sight.
    QRect characterRect(qint64 offset) const;

signals:
    // A left press on a link: the view selected it; opening it is the owner's decision.
    void linkActivated(const QString& link);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Shown
    {
        qsizetype row;
        int top;
        std::unique_ptr<QTextLayout> layout;
    };

    void linesAdded();
    void linesCleared();
    // The lines in sight, laid out from the top row down.
    const std::vector<Shown>& shown() const;
    void relayout();
    std::unique_ptr<QTextLayout> layoutOf(qsizetype row) const;
    int wrapWidth() const;
    // The top row that shows the last line at the bottom.
    qsizetype lastTopRow() const;
    void updateScrollRange();
    std::optional<qint64> offsetAt(QPoint point, bool onCharacter) const;
    void tellAccessibility(qsizetype firstNewRow);
    void placeNewLinesMarker();

    QPointer<ChatLines> m_lines;
    // `button_newlines`: shown while lines came in below what the user reads.
    QAbstractButton* m_newLines;
    bool m_scrollOff = false;
    qsizetype m_rowsSeen = 0;
    qint64 m_anchor = 0;
    qint64 m_cursor = 0;
    bool m_selecting = false;
    mutable std::vector<Shown> m_shown;
    mutable bool m_layoutStale = true;
};

} // namespace marlix::ui
