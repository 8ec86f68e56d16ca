/*
 * Connects a chat controller to the room and lobby chat widgets. showChatPane binds each pane to
 * lines owned by the controller, sends link presses to the controller, and gives the pane a menu
 * with Copy and Chat Scroll Off. The inputs hand their keys to the controller. The room input also
 * gets a paste menu that builds its text through MenuItem5Click, and the lobby input runs each
 * text change through mychatChange. Each call adds new menus and connections.
 */
#include "ChatWindows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

#include "lobby/ChatController.h"
#include "lobby/ui/ChatInput.h"
#include "lobby/ui/ChatView.h"

namespace marlix::ui {

namespace {

QAction* namedAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

// A chat pane showing its lines, with its links handed to the chat and "Copy" and "Chat Scroll Off"
// in its menu.
void showChatPane(ChatView* pane, ChatLines& lines, ChatController& chat, const char* menuName, const char* copyName,
                  const char* scrollOffName)
{
    pane->setLines(&lines);
    QObject::connect(pane, &ChatView::linkActivated, &chat, &ChatController::linkClick);
    // The menu is a child of the pane, so it is destroyed with the pane.
    auto* menu = new QMenu(pane);
    menu->setObjectName(QLatin1String(menuName));
    QAction* copy = namedAction(menu, copyName, QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    QObject::connect(copy, &QAction::triggered, pane, &ChatView::copy);
    menu->addSeparator();
    QAction* scrollOff = namedAction(menu, scrollOffName, QStringLiteral("Chat Scroll Off"));
    scrollOff->setCheckable(true);
    // toggled hands the checked state straight to setScrollOff. The action starts unchecked, which
    // matches the view's default of false.
    QObject::connect(scrollOff, &QAction::toggled, pane, &ChatView::setScrollOff);
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    // Copy is enabled again each time the menu opens, so it reflects the selection at that moment.
    // A scroll area reports the point in viewport coordinates, so the point is mapped from the
    // viewport and not from the pane.
    QObject::connect(pane, &QWidget::customContextMenuRequested, menu, [pane, menu, copy](QPoint at) {
        copy->setEnabled(!pane->selectedText().isEmpty());
        menu->popup(pane->viewport()->mapToGlobal(at));
    });
}

} // namespace

void attachRoomChat(ChatView* mainchat_gameroom, ChatInput* room, ChatController& chat)
{
    showChatPane(mainchat_gameroom, chat.mainchat_gameroom(), chat, "popup_gameroomcopy", "MenuItem2",
                 "ChatScrollOff1");

    room->setMaxLength(ChatController::MaxInput);
    QObject::connect(&chat, &ChatController::roomInputCleared, room, &QLineEdit::clear);
    // keyDown takes a function with no object. keyPress needs the controller, so its lambda
    // captures it by reference, and the controller must outlive the input.
    room->keyDown = &ChatController::mychat_gameroomKeyDown;
    room->keyPress = [&chat](QChar key, const QString& text) { return chat.mychat_gameroomKeyPress(key, text); };
    // The controller builds the new text from the current text, the selection start, the selection
    // length and the clipboard. The cursor is then put at the end with nothing selected.
    room->onPaste = [room] {
        room->setText(ChatController::MenuItem5Click(room->text(), room->selectionStart(), room->selectedText().size(),
                                                     QApplication::clipboard()->text()));
        room->end(false);
    };
    auto* pasteMenu = new QMenu(room);
    pasteMenu->setObjectName(QStringLiteral("popup_gameroompaste"));
    QAction* paste = namedAction(pasteMenu, "MenuItem5", QStringLiteral("Paste"));
    paste->setShortcut(QKeySequence::Paste);
    // onPaste is looked up when the action fires, so the action always runs the current handler.
    QObject::connect(paste, &QAction::triggered, room, [room] { room->onPaste(); });
    room->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(room, &QWidget::customContextMenuRequested, pasteMenu,
                     [room, pasteMenu](QPoint at) { pasteMenu->popup(room->mapToGlobal(at)); });
    room->setText(QLatin1String(ChatController::EnterChatHere));
}

void attachLobbyChat(ChatView* listbox_alerts, ChatInput* lobby, ChatController& chat)
{
    showChatPane(listbox_alerts, chat.listbox_alerts(), chat, "popup_alertscopy", "CopyLobbyChat1",
                 "LobbyChatScrollOff1");

    lobby->keyDown = &ChatController::mychatKeyDown;
    lobby->keyPress = [&chat](QChar key, const QString& text) { return chat.mychatKeyPress(key, text); };
    // setText fires textChanged again, so the filtered text passes through mychatChange a second
    // time. Setting it only when it differs stops the handler from setting text on every change.
    QObject::connect(lobby, &QLineEdit::textChanged, lobby, [lobby](const QString& text) {
        const QString kept = ChatController::mychatChange(text);
        if (kept != text)
            lobby->setText(kept);
    });
    // The filter is connected first, so this starting text also goes through mychatChange.
    lobby->setText(QLatin1String(ChatController::EnterChatHere));
}

} // namespace marlix::ui
