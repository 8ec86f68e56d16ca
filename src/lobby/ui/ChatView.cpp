/*
 * Draws the lines of a ChatLines store in a scroll area whose scroll bar value is the index of the
 * top row, not a pixel position. Only the rows that fit the viewport are laid out, lazily through
 * shown() whenever m_layoutStale is set. Selection, copying, link clicks and hit tests all work in
 * character offsets across the whole store's text. When lines arrive, the pane follows the end
 * unless the user has scrolled back; in that case a button offers a jump to the newest lines. An
 * accessible text interface reads the same offsets to screen readers, and new lines reach it as
 * inserted text.
 */
#include "ChatView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolButton>

#include "lobby/ChatLines.h"
#include "lobby/ChatLinks.h"
#include "lobby/ReadableColour.h"

namespace marlix::ui {

namespace {

// Pixels of space around the text inside the viewport; the wrap width subtracts it on both sides.
constexpr int Margin = 3;
// A burst of more lines than this is announced as changed text, not read out line by line.
constexpr qsizetype MaxAnnouncedLines = 200;

// The pane read as a read-only text of many lines, as a screen reader reads a text view: the
// lines come from the store, only the ones asked for.
class ChatViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // The text role makes screen readers query the text interface below; state() then marks it
    // read-only.
    explicit ChatViewAccessible(ChatView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        // At most one selection exists, index 0, and only while it is not empty; offsets are
        // clamped to int because the store counts in 64 bits.
        const bool has = selectionIndex == 0 && selectionCount() == 1;
        *startOffset = has ? clamp(view()->selectionStart()) : 0;
        *endOffset = has ? clamp(view()->selectionEnd()) : 0;
    }
    int selectionCount() const override { return view()->selectionEnd() > view()->selectionStart() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { view()->setSelection(startOffset, endOffset); }
    void removeSelection(int) override { view()->setSelection(0, 0); }
    void setSelection(int, int startOffset, int endOffset) override { view()->setSelection(startOffset, endOffset); }
    int cursorPosition() const override { return clamp(view()->selectionEnd()); }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }

    QString text(QAccessible::Text kind) const override { return QAccessibleWidget::text(kind); }
    QString text(int startOffset, int endOffset) const override
    {
        return lines() ? lines()->text(startOffset, endOffset) : QString();
    }
    int characterCount() const override { return lines() ? clamp(lines()->characterCount()) : 0; }
    QRect characterRect(int offset) const override
    {
        const QRect box = view()->characterRect(offset);
        // The view's rectangle is in viewport coordinates and screen readers want global ones; an
        // offset not on screen gives an empty rectangle.
        return box.isEmpty() ? QRect() : QRect(view()->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const std::optional<qint64> offset = view()->characterAt(view()->viewport()->mapFromGlobal(point));
        return offset ? clamp(*offset) : -1;
    }
    void scrollToSubstring(int startIndex, int) override
    {
        // Puts the row that holds startIndex at the top; the end index is not used.
        if (lines() && !lines()->isEmpty())
            view()->scrollToRow(lines()->rowAt(startIndex));
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const int count = characterCount();
        if (count == 0)
            return {};
        // Offsets past the text read the last character's unit: with 10 characters, offset 15
        // becomes 9.
        offset = std::clamp(offset, 0, count - 1);
        const qsizetype row = lines()->rowAt(offset);
        const int lineBegin = clamp(lines()->lineStart(row));
        const QString line = lines()->lineText(row);
        switch (boundary) {
        case QAccessible::CharBoundary:
            *startOffset = offset;
            *endOffset = offset + 1;
            break;
        case QAccessible::WordBoundary: {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, line);
            // The finder works on one line, so the offset is made relative to it: with lineBegin
            // 20 and offset 23 the finder starts at 3.
            finder.setPosition(std::min<int>(offset - lineBegin, int(line.size())));
            // Inside a word, the finder steps back to the word's start. A missing previous
            // boundary (-1) is read as 0 below, and a missing next one as the line's end.
            const qsizetype wordStart = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
            const qsizetype wordEnd = finder.toNextBoundary();
            *startOffset = lineBegin + int(std::max<qsizetype>(0, wordStart));
            *endOffset = lineBegin + int(wordEnd < 0 ? line.size() : wordEnd);
            break;
        }
        case QAccessible::NoBoundary:
            *endOffset = count;
            break;
        default:
            // A line ends with its line break, as in any text view.
            *startOffset = lineBegin;
            *endOffset = std::min(count, lineBegin + int(line.size()) + 1);
            break;
        }
        return text(*startOffset, *endOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override
    {
        // Finds the unit at the offset, then the unit that ends just before its start; at the
        // text's start there is none.
        textAtOffset(offset, boundary, startOffset, endOffset);
        if (*startOffset <= 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return textAtOffset(*startOffset - 1, boundary, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override
    {
        // Finds the unit at the offset, then the unit that starts at its end; at the text's end
        // there is none.
        textAtOffset(offset, boundary, startOffset, endOffset);
        if (*endOffset >= characterCount()) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return textAtOffset(*endOffset, boundary, startOffset, endOffset);
    }

private:
    static int clamp(qint64 offset) { return int(std::clamp<qint64>(offset, 0, INT_MAX)); }
    ChatView* view() const { return static_cast<ChatView*>(widget()); }
    ChatLines* lines() const { return view()->lines(); }
};

QAccessibleInterface* chatViewInterface(const QString& className, QObject* object)
{
    // Only ChatView gets this interface; for any other class the factory returns null.
    if (className == QLatin1String(ChatView::staticMetaObject.className()))
        return new ChatViewAccessible(static_cast<ChatView*>(object));
    return nullptr;
}

void installChatAccessibility()
{
    // A static local runs its initializer once per process, so building many views installs the
    // factory once.
    static const bool installed = [] {
        QAccessible::installFactory(chatViewInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

ChatView::ChatView(QWidget* parent) : QAbstractScrollArea(parent), m_newLines(new QToolButton(this))
{
    installChatAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // One scroll step is one row, since the scroll bar counts rows.
    verticalScrollBar()->setSingleStep(1);
    m_newLines->setObjectName(QStringLiteral("button_newlines"));
    m_newLines->setText(QStringLiteral("New lines below \u2193"));
    m_newLines->setAccessibleName(QStringLiteral("New lines below"));
    m_newLines->setToolTip(QStringLiteral("Show the newest lines"));
    // Reached with the keyboard, but a click leaves the focus in the chat input.
    m_newLines->setFocusPolicy(Qt::TabFocus);
    m_newLines->setCursor(Qt::PointingHandCursor);
    m_newLines->hide();
    // Scrolling to the end also hides the button, through scrollContentsBy.
    connect(m_newLines, &QAbstractButton::clicked, this, &ChatView::scrollToEnd);
}

ChatView::~ChatView() = default;

void ChatView::setLines(ChatLines* lines)
{
    // Signals from the old store must stop reaching this view. linesCleared then counts the new
    // store's rows as already seen, so they are neither announced nor flagged as new.
    if (m_lines)
        disconnect(m_lines, nullptr, this, nullptr);
    m_lines = lines;
    linesCleared();
    if (!lines)
        return;
    connect(lines, &ChatLines::linesAdded, this, &ChatView::linesAdded);
    connect(lines, &ChatLines::cleared, this, &ChatView::linesCleared);
    // Lines it never showed are no news: the pane starts at their end, or at their start when it
    // holds still.
    if (!m_scrollOff)
        scrollToEnd();
}

void ChatView::linesAdded()
{
    // Rows from m_rowsSeen on arrived since the last call.
    const qsizetype firstNew = m_rowsSeen;
    m_rowsSeen = m_lines ? m_lines->count() : 0;
    // A user who scrolled up to read back stays there.
    const bool follow = !m_scrollOff && showsEnd();
    updateScrollRange();
    if (follow) {
        scrollToEnd();
    } else if (firstNew > 0 && firstNew < m_rowsSeen && !showsEnd() && m_newLines->isHidden()) {
        placeNewLinesMarker();
        m_newLines->show();
    }
    m_layoutStale = true;
    viewport()->update();
    tellAccessibility(firstNew);
}

void ChatView::linesCleared()
{
    m_rowsSeen = m_lines ? m_lines->count() : 0;
    // The selection collapses to offset 0 and the cached layouts go. Screen readers hear that the
    // whole content changed, not that it was inserted.
    m_anchor = m_cursor = 0;
    m_selecting = false;
    m_newLines->hide();
    m_shown.clear();
    m_layoutStale = true;
    updateScrollRange();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void ChatView::tellAccessibility(qsizetype firstNewRow)
{
    if (!QAccessible::isActive() || !m_lines || firstNewRow >= m_lines->count())
        return;
    // With 300 new rows the readers get one changed-content event, not 300 lines read out.
    if (m_lines->count() - firstNewRow > MaxAnnouncedLines) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
        return;
    }
    // The new lines with the line break that now ends the line before them.
    const qint64 start = m_lines->lineStart(firstNewRow) - (firstNewRow > 0 ? 1 : 0);
    QAccessibleTextInsertEvent inserted(this, int(std::min<qint64>(start, INT_MAX)),
                                        m_lines->text(start, m_lines->characterCount()));
    QAccessible::updateAccessibility(&inserted);
}

qsizetype ChatView::topRow() const
{
    return verticalScrollBar()->value();
}

bool ChatView::showsEnd() const
{
    // True also for an empty store, whose range is 0 to 0.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ChatView::scrollToRow(qsizetype row)
{
    // The scroll bar holds an int, so larger rows are cut to INT_MAX.
    verticalScrollBar()->setValue(int(std::min<qsizetype>(row, INT_MAX)));
}

void ChatView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int ChatView::wrapWidth() const
{
    return std::max(1, viewport()->width() - 2 * Margin);
}

// A fresh layout is built at each call, not cached. The first boldLength characters are bold, and
// the text's colour is adjusted by readableOn to stay readable on the pane's base colour. Text
// lines are wrapped to wrapWidth and stacked from y 0.
std::unique_ptr<QTextLayout> ChatView::layoutOf(qsizetype row) const
{
    const ChatLines::Line line = m_lines->line(row);
    const QString text = line.text.toString();
    auto layout = std::make_unique<QTextLayout>(text, font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    QTextCharFormat normal;
    normal.setForeground(readableOn(line.colour, viewport()->palette().color(QPalette::Base)));
    QTextCharFormat bold = normal;
    bold.setFontWeight(QFont::Bold);
    const int boldLength = int(line.boldLength);
    QList<QTextLayout::FormatRange> formats{{0, boldLength, bold}, {boldLength, int(text.size()) - boldLength, normal}};
    // Links are underlined so a reader knows before pointing at them; formats that overlap merge.
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    for (qsizetype at = 0; at < text.size(); ++at) {
        const TextWord word = wordAt(text, at);
        if (word.text.isEmpty())
            continue;
        const QString link = linkInWord(word.text);
        if (!link.isEmpty())
            formats.append({int(word.start + word.text.indexOf(link)), int(link.size()), underlined});
        // Jumps past each found word so it is checked once; with no word there, the loop moves one
        // character on.
        at = word.start + word.text.size();
    }
    layout->setFormats(formats);
    layout->beginLayout();
    qreal height = 0;
    for (QTextLine textLine = layout->createLine(); textLine.isValid(); textLine = layout->createLine()) {
        textLine.setLineWidth(wrapWidth());
        textLine.setPosition(QPointF(0, height));
        height += textLine.height();
    }
    layout->endLayout();
    return layout;
}

qsizetype ChatView::lastTopRow() const
{
    if (!m_lines || m_lines->isEmpty())
        return 0;
    const qreal room = viewport()->height() - 2 * Margin;
    qreal height = 0;
    // Sums wrapped heights from the last row upward until they exceed the room. With room 100 and
    // ten rows 30 high, rows 9 to 6 sum to 120, so row 7 is returned. If the last row alone is
    // taller than the room, it is still returned, so it can be shown. If every row fits, the
    // result is 0. This lays out rows at each call.
    for (qsizetype row = m_lines->count() - 1; row >= 0; --row) {
        height += layoutOf(row)->boundingRect().height();
        if (height > room)
            return std::min(row + 1, m_lines->count() - 1);
    }
    return 0;
}

void ChatView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const qsizetype last = lastTopRow();
    bar->setRange(0, int(std::min<qsizetype>(last, INT_MAX)));
    const qsizetype count = m_lines ? m_lines->count() : 0;
    // The page is the rows from the last top row to the end, at least 1: with 10 rows and last top
    // row 7, it is 3.
    bar->setPageStep(int(std::clamp<qsizetype>(count - last, 1, INT_MAX)));
    m_layoutStale = true;
}

void ChatView::relayout()
{
    m_shown.clear();
    m_layoutStale = false;
    if (!m_lines)
        return;
    int top = Margin;
    // Lays out rows from the top row until the next one would start below the viewport, so the
    // last may be only partly visible. Heights are rounded up so that lines never overlap.
    for (qsizetype row = topRow(); row < m_lines->count() && top < viewport()->height(); ++row) {
        std::unique_ptr<QTextLayout> layout = layoutOf(row);
        const int height = int(std::ceil(layout->boundingRect().height()));
        m_shown.push_back({row, top, std::move(layout)});
        top += height;
    }
}

const std::vector<ChatView::Shown>& ChatView::shown() const
{
    if (m_layoutStale)
        const_cast<ChatView*>(this)->relayout();
    return m_shown;
}

void ChatView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const qint64 selected = selectionStart();
    const qint64 selectedEnd = selectionEnd();
    QTextCharFormat highlight;
    highlight.setBackground(palette().highlight());
    highlight.setForeground(palette().highlightedText());
    for (const Shown& line : shown()) {
        QList<QTextLayout::FormatRange> selections;
        const qint64 begin = m_lines->lineStart(line.row);
        // The selection is cut to each line's range: a selection of 5 to 25 over a line starting
        // at 20, 10 long, highlights its characters 0 to 5. The break between lines lies in no
        // layout.
        const qint64 from = std::max(selected, begin);
        const qint64 to = std::min<qint64>(selectedEnd, begin + line.layout->text().size());
        if (to > from)
            selections.append({int(from - begin), int(to - from), highlight});
        line.layout->draw(&painter, QPointF(Margin, line.top), selections);
    }
}

void ChatView::resizeEvent(QResizeEvent* event)
{
    // Read before the base class resizes and the range changes, so a pane at the end stays there.
    const bool atEnd = showsEnd();
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    if (atEnd && !m_scrollOff)
        scrollToEnd();
    placeNewLinesMarker();
}

void ChatView::placeNewLinesMarker()
{
    // Sized to its text first, then set in the viewport's bottom-right corner, inside the margin.
    m_newLines->adjustSize();
    const QRect area = viewport()->geometry();
    m_newLines->move(area.right() - m_newLines->width() - Margin, area.bottom() - m_newLines->height() - Margin);
}

void ChatView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes wrapped heights, so the range is worked out again.
        updateScrollRange();
        viewport()->update();
    }
}

// The pixel deltas are not used: the rows are laid out again from the new top row.
void ChatView::scrollContentsBy(int, int)
{
    m_layoutStale = true;
    viewport()->update();
    if (showsEnd())
        m_newLines->hide();
}

std::optional<qint64> ChatView::offsetAt(QPoint point, bool onCharacter) const
{
    const std::vector<Shown>& lines = shown();
    if (lines.empty())
        return std::nullopt;
    const Shown* hit = &lines.back();
    // The point belongs to the first shown line whose bottom is below it; below every shown line,
    // to the last one.
    for (const Shown& line : lines) {
        if (point.y() < line.top + line.layout->boundingRect().height()) {
            hit = &line;
            break;
        }
    }
    const QTextLayout& layout = *hit->layout;
    const qreal y = point.y() - hit->top;
    const qreal x = point.x() - Margin;
    // onCharacter asks for the character under the point, as links and screen readers need.
    // Otherwise it asks for the nearest caret place, as selection needs, so that points beside or
    // below the text still map to an offset.
    if (onCharacter && (y < 0 || y >= layout.boundingRect().height()))
        return std::nullopt;
    QTextLine textLine = layout.lineAt(layout.lineCount() - 1);
    for (int i = 0; i < layout.lineCount(); ++i) {
        if (y < layout.lineAt(i).rect().bottom()) {
            textLine = layout.lineAt(i);
            break;
        }
    }
    // Above the line's top, the caret goes into its first text line.
    if (y < 0)
        textLine = layout.lineAt(0);
    const qint64 begin = m_lines->lineStart(hit->row);
    if (!onCharacter)
        return begin + textLine.xToCursor(x, QTextLine::CursorBetweenCharacters);
    // Right of the text's end or left of the margin, there is no character.
    if (x < 0 || x >= textLine.naturalTextWidth())
        return std::nullopt;
    const int position = textLine.xToCursor(x, QTextLine::CursorOnCharacter);
    if (position >= layout.text().size())
        return std::nullopt;
    return begin + position;
}

std::optional<qint64> ChatView::characterAt(QPoint point) const
{
    return offsetAt(point, true);
}

std::optional<ChatView::LinkAt> ChatView::linkAt(QPoint point) const
{
    const std::optional<qint64> offset = characterAt(point);
    if (!offset)
        return std::nullopt;
    const qsizetype row = m_lines->rowAt(*offset);
    const qint64 begin = m_lines->lineStart(row);
    const QString text = m_lines->lineText(row);
    // The link is looked up in the word around the character; the result gives it with its offset
    // in the whole text.
    const TextWord word = wordAt(text, *offset - begin);
    const QString link = linkInWord(word.text);
    if (link.isEmpty())
        return std::nullopt;
    return LinkAt{link, begin + word.start + word.text.indexOf(link)};
}

QRect ChatView::characterRect(qint64 offset) const
{
    for (const Shown& line : shown()) {
        const qint64 begin = m_lines->lineStart(line.row);
        const int position = int(offset - begin);
        if (position < 0 || position >= line.layout->text().size())
            continue;
        const QTextLine textLine = line.layout->lineForTextPosition(position);
        const qreal left = textLine.cursorToX(position);
        const qreal right = textLine.cursorToX(position + 1);
        // At least one pixel wide, so that a zero-width character still has a box. Offsets of rows
        // that are not shown give an empty rectangle.
        return QRectF(Margin + left, line.top + textLine.y(), std::max<qreal>(1, right - left), textLine.height())
            .toAlignedRect();
    }
    return {};
}

void ChatView::setSelection(qint64 start, qint64 end)
{
    const qint64 count = m_lines ? m_lines->characterCount() : 0;
    // Both ends are kept within 0 and the character count; the anchor may lie after the cursor.
    m_anchor = std::clamp<qint64>(start, 0, count);
    m_cursor = std::clamp<qint64>(end, 0, count);
    viewport()->update();
}

QString ChatView::selectedText() const
{
    return m_lines ? m_lines->text(selectionStart(), selectionEnd()) : QString();
}

void ChatView::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void ChatView::mousePressEvent(QMouseEvent* event)
{
    m_selecting = false;
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    // A click on a link selects it and emits it without starting a drag selection.
    if (const std::optional<LinkAt> link = linkAt(point)) {
        setSelection(link->start, link->start + link->link.size());
        emit linkActivated(link->link);
        return;
    }
    // With no shown lines the caret goes to offset 0.
    const qint64 at = offsetAt(point, false).value_or(0);
    setSelection(at, at);
    m_selecting = true;
}

void ChatView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        // A drag moves the cursor end while the anchor stays where the press put it.
        if (const std::optional<qint64> at = offsetAt(point, false))
            setSelection(m_anchor, *at);
        return;
    }
    // With no drag under way, the pointer's shape tells whether a link is under it.
    viewport()->setCursor(linkAt(point) ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void ChatView::mouseReleaseEvent(QMouseEvent* event)
{
    m_selecting = false;
    event->accept();
}

void ChatView::keyPressEvent(QKeyEvent* event)
{
    // The Copy shortcut copies the selection; other keys get the scroll area's handling.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace marlix::ui
