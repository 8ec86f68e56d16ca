/*
 * Hands each key press to the owner's callbacks before the line edit sees it: keyDown may first
 * rewrite the text, a keyboard paste goes only to onPaste, and keyPress may swallow a typed
 * character and set new text in its place.
 */
#include "ChatInput.h"

#include <QKeyEvent>

namespace marlix::ui {

void ChatInput::keyPressEvent(QKeyEvent* event)
{
    if (keyDown) {
        const QString kept = keyDown(text());
        if (kept != text())
            setText(kept);
    }
    if (onPaste && event->matches(QKeySequence::Paste)) {
        onPaste();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = event->text();
    // What a keyboard types as a character: Enter, Backspace or a printable character.
    const bool character = enter || event->key() == Qt::Key_Backspace || (!typed.isEmpty() && typed.front().isPrint());
    if (keyPress && character) {
        // Return and Enter both reach keyPress as a carriage return, whatever text the event
        // carries.
        const ChatInputOutcome outcome = keyPress(enter ? QChar(u'\r') : typed.front(), text());
        if (outcome.swallowed) {
            if (outcome.text != text())
                setText(outcome.text);
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace marlix::ui
