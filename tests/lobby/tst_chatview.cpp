/*
 * Drives a ChatView widget over a ChatLines store with Qt Test and checks what a user and a screen
 * reader get from it: following the newest line or holding still, the new-lines marker, the
 * accessible text interface, painted colours, mouse selection and copy, links under the pointer,
 * and clearing. Each test builds a Pane, which fills the store, attaches it to a shown view, and
 * lets the test wait for linesAdded after appending more. Layout checks follow settle, while the
 * accessible text is read with no wait.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "lobby/ChatLines.h"
#include "lobby/ReadableColour.h"
#include "lobby/ui/ChatView.h"

using namespace marlix;
using namespace marlix::ui;

namespace {

// A shown pane over its lines, the lines taken in.
struct Pane
{
    // The first lines are appended before setLines, so the view starts with them. The accessible
    // name is the Name text that readsAsText expects.
    explicit Pane(int count = 0)
    {
        add(count);
        view.setAccessibleName(QStringLiteral("Lobby Chat"));
        view.setLines(&lines);
        view.resize(400, 300);
        view.show();
    }

    // Each line's number is the store's count at that moment, so numbering runs on across calls:
    // after Pane(1000), add(500) writes player1000 to player1499.
    void add(int count, const QString& text = QStringLiteral("player%1: hello there"))
    {
        for (int i = 0; i < count; ++i)
            lines.append(text.arg(lines.count()), Qt::darkBlue);
    }

    // Waits until the view took in what came.
    bool settle()
    {
        // The spy is made after the lines were appended, so wait returns true only for a
        // linesAdded emitted later from the event loop within 5000 ms; otherwise it returns false
        // and the caller's QVERIFY fails.
        QSignalSpy added(&lines, &ChatLines::linesAdded);
        return added.wait(5000);
    }

    // The centre of the character at the offset, in the viewport.
    QPoint at(qint64 offset) const { return view.characterRect(offset).center(); }

    // Members are destroyed in reverse order, so the view, which was given a pointer to these
    // lines, goes before them.
    ChatLines lines;
    ChatView view;
};

// Null when the widget has no accessible interface or that interface has no text interface.
QAccessibleTextInterface* textOf(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->textInterface() : nullptr;
}

} // namespace

class TestChatView : public QObject
{
    Q_OBJECT
private slots:
    void followsTheEnd();
    void scrollOffHoldsStill();
    void staysWhereTheUserScrolled();
    void readsAsText_data();
    void readsAsText();
    void paintsColourOfLine();
    void paintsFaintColourReadably();
    void selectAndCopy();
    void linksUnderThePointer();
    void clearEmptiesTheView();
};

void TestChatView::followsTheEnd()
{
    Pane pane(1000);
    QVERIFY(pane.view.showsEnd());
    // The tests take a non-empty character rectangle to mean the character is laid out in the
    // viewport.
    QVERIFY(!pane.view.characterRect(pane.lines.characterCount() - 1).isEmpty());
    pane.add(500);
    QVERIFY(pane.settle());
    QVERIFY(pane.view.showsEnd());
    QVERIFY(pane.view.topRow() > 1000);
    QVERIFY(!pane.view.characterRect(pane.lines.characterCount() - 1).isEmpty());
}

void TestChatView::scrollOffHoldsStill()
{
    Pane pane(1000);
    pane.view.setScrollOff(true);
    pane.view.scrollToRow(10);
    const QRect first = pane.view.characterRect(pane.lines.lineStart(10));
    QVERIFY(!first.isEmpty());
    pane.add(500);
    QVERIFY(pane.settle());
    QCOMPARE(pane.view.topRow(), qsizetype(10));
    QCOMPARE(pane.view.characterRect(pane.lines.lineStart(10)), first);
    // The scroll bar still reaches the new end.
    pane.view.scrollToEnd();
    QVERIFY(!pane.view.characterRect(pane.lines.characterCount() - 1).isEmpty());
}

void TestChatView::staysWhereTheUserScrolled()
{
    Pane pane(1000);
    QScrollBar* bar = pane.view.verticalScrollBar();
    // Found by object name; hidden at first because the pane is following the end.
    auto* marker = pane.view.findChild<QAbstractButton*>(QStringLiteral("button_newlines"));
    QVERIFY(marker);
    QVERIFY(!marker->isVisible());
    QCOMPARE(marker->accessibleName(), QStringLiteral("New lines below"));

    // The user reads back: the pane stays, and the new lines are marked.
    bar->setValue(10);
    pane.add(500);
    QVERIFY(pane.settle());
    QCOMPARE(pane.view.topRow(), qsizetype(10));
    QVERIFY(marker->isVisible());
    // The marker leads to the end, and the pane follows it again.
    QTest::mouseClick(marker, Qt::LeftButton);
    QVERIFY(pane.view.showsEnd());
    QVERIFY(!marker->isVisible());
    pane.add(5);
    QVERIFY(pane.settle());
    QVERIFY(pane.view.showsEnd());

    // Scrolled back down by hand, the same.
    bar->setValue(10);
    pane.add(1);
    QVERIFY(pane.settle());
    QVERIFY(marker->isVisible());
    // Dragging back to the maximum hides the marker with no click.
    bar->setValue(bar->maximum());
    QVERIFY(!marker->isVisible());
    pane.add(5);
    QVERIFY(pane.settle());
    QVERIFY(pane.view.showsEnd());
    QVERIFY(!marker->isVisible());
}

void TestChatView::readsAsText_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::newRow("a few lines") << 3;
    QTest::newRow("a hundred thousand lines") << 100000;
}

void TestChatView::readsAsText()
{
    QFETCH(int, lineCount);
    Pane pane(lineCount);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&pane.view);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Lobby Chat"));
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().readOnly && accessible->state().multiLine);
    QAccessibleTextInterface* text = textOf(&pane.view);
    QVERIFY(text);
    // The accessible count must match the store's, for three lines and for a hundred thousand.
    QCOMPARE(text->characterCount(), int(pane.lines.characterCount()));
    const QString last = QStringLiteral("player%1: hello there").arg(lineCount - 1);
    int start = 0;
    int end = 0;
    // The last line carries no trailing newline, so its line ends at characterCount and its text
    // equals the bare line, while the line before it comes with its "\n".
    QCOMPARE(text->textAtOffset(text->characterCount() - 1, QAccessible::LineBoundary, &start, &end), last);
    QCOMPARE(end, text->characterCount());
    QCOMPARE(text->text(start, end), last);
    if (lineCount > 1) {
        const QString before = QStringLiteral("player%1: hello there\n").arg(lineCount - 2);
        QCOMPARE(text->textBeforeOffset(start, QAccessible::LineBoundary, &start, &end), before);
    }
    // Offset characterCount - 2 is the "r" of the final "there", inside that word.
    QCOMPARE(text->textAtOffset(text->characterCount() - 2, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("there"));
    QCOMPARE(text->textAtOffset(0, QAccessible::CharBoundary, &start, &end), QStringLiteral("p"));
    // Where a reader points, it reads.
    const QPoint onLast = pane.view.viewport()->mapToGlobal(pane.at(pane.lines.characterCount() - 1));
    QCOMPARE(text->offsetAtPoint(onLast), text->characterCount() - 1);

    // A new line is read the moment it arrives.
    pane.lines.append(QStringLiteral("amy: <b>not bold</b>"), Qt::red);
    QCOMPARE(text->textAtOffset(text->characterCount() - 1, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("amy: <b>not bold</b>"));
}

void TestChatView::paintsColourOfLine()
{
    Pane pane;
    pane.lines.append(QStringLiteral("bob: ") + QString(40, u'W'), QColor(0x80, 0x00, 0x00));
    QVERIFY(pane.settle());
    const QImage shot = pane.view.viewport()->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            red += shot.pixelColor(x, y) == QColor(0x80, 0x00, 0x00) ? 1 : 0;
    QVERIFY2(red > 50, qPrintable(QString::number(red)));
}

void TestChatView::paintsFaintColourReadably()
{
    Pane pane;
    // A sender's colour that is the pane's own: white, or clWindow.
    const QColor background = pane.view.viewport()->palette().color(QPalette::Base);
    pane.lines.append(QStringLiteral("bob: ") + QString(40, u'W'), background);
    QVERIFY(pane.settle());
    QCOMPARE(pane.lines.line(0).colour, background);
    const QImage shot = pane.view.viewport()->grab().toImage();
    int readable = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            readable += contrastRatio(shot.pixelColor(x, y), background) >= 3.0 ? 1 : 0;
    QVERIFY2(readable > 50, qPrintable(QString::number(readable)));
}

void TestChatView::selectAndCopy()
{
    Pane pane(3);
    // In "player0: hello there" offset 9 is the "h"; offset 7 of the second line is its ":", and
    // the selection stops before it, giving "hello there\nplayer1".
    const qint64 from = pane.lines.lineStart(0) + 9;
    const qint64 to = pane.lines.lineStart(1) + 7;
    QWidget* viewport = pane.view.viewport();
    // Pressed at a character's left edge, the selection starts before it.
    QTest::mousePress(viewport, Qt::LeftButton, {}, pane.view.characterRect(from).topLeft() + QPoint(1, 2));
    QTest::mouseMove(viewport, pane.view.characterRect(to).topLeft() + QPoint(1, 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pane.view.characterRect(to).topLeft() + QPoint(1, 2));
    QCOMPARE(pane.view.selectedText(), QStringLiteral("hello there\nplayer1"));
    // Cleared first, so the comparison can only pass through the Ctrl+C copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(&pane.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello there\nplayer1"));
}

void TestChatView::linksUnderThePointer()
{
    Pane pane;
    pane.lines.append(QStringLiteral("amy: see https://example.org/cup, now"), Qt::black);
    QVERIFY(pane.settle());
    QSignalSpy activated(&pane.view, &ChatView::linkActivated);
    QWidget* viewport = pane.view.viewport();
    const qint64 onLink = pane.lines.text(0, 99).indexOf(QStringLiteral("example"));
    QTest::mouseMove(viewport, pane.at(onLink));
    // Over the link the pointer is a hand; over offset 1, inside the sender's name, it is an
    // I-beam.
    QCOMPARE(viewport->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(viewport, pane.at(1));
    QCOMPARE(viewport->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pane.at(onLink));
    QCOMPARE(activated.size(), 1);
    // The click emits the link's text without the trailing comma, and selects that same text.
    QCOMPARE(activated.front().front().toString(), QStringLiteral("https://example.org/cup"));
    QCOMPARE(pane.view.selectedText(), QStringLiteral("https://example.org/cup"));
}

void TestChatView::clearEmptiesTheView()
{
    Pane pane(50);
    pane.view.setSelection(0, 20);
    // Clearing the store must drop the selection, the scroll position and the accessible text, and
    // a later line must be laid out from offset 0 with nothing selected.
    pane.lines.clear();
    QCOMPARE(pane.view.selectedText(), QString());
    QCOMPARE(pane.view.topRow(), qsizetype(0));
    QCOMPARE(textOf(&pane.view)->characterCount(), 0);
    pane.add(1);
    QVERIFY(pane.settle());
    QCOMPARE(pane.view.selectedText(), QString());
    QVERIFY(!pane.view.characterRect(0).isEmpty());
}

QTEST_MAIN(TestChatView)
#include "tst_chatview.moc"
