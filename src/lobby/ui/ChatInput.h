#pragma once

#include <functional>

#include <QLineEdit>

#include "lobby/ChatController.h"

namespace marlix::ui {

// A chat input: every key goes to the chat first, which may take it (Enter sends) or change what
// the input holds; a paste from the keyboard is the owner's too.
class ChatInput : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    std::function<QString(const QString& text)> keyDown;
    std::function<ChatInputOutcome(QChar key, const QString& text)> keyPress;
    std::function<void()> onPaste;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace marlix::ui
