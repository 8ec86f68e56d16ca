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

// "Copy" and "Chat Scroll Off" over a pane.
void giveCopyMenu(ChatView* pane, const char* menuName, const char* copyName, const char* scrollOffName)
{
    auto* menu = new QMenu(pane);
    menu->setObjectName(QLatin1String(menuName));
    QAction* copy = namedAction(menu, copyName, QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    QObject::connect(copy, &QAction::triggered, pane, &ChatView::copy);
    menu->addSeparator();
    QAction* scrollOff = namedAction(menu, scrollOffName, QStringLiteral("Chat Scroll Off"));
    scrollOff->setCheckable(true);
    QObject::connect(scrollOff, &QAction::toggled, pane, &ChatView::setScrollOff);
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(pane, &QWidget::customContextMenuRequested, menu, [pane, menu, copy](QPoint at) {
        copy->setEnabled(!pane->selectedText().isEmpty());
        menu->popup(pane->viewport()->mapToGlobal(at));
    });
}

} // namespace

void attachRoomChat(ChatView* mainchat_gameroom, ChatInput* room, ChatController& chat)
{
    mainchat_gameroom->setLines(&chat.mainchat_gameroom());
    QObject::connect(mainchat_gameroom, &ChatView::linkActivated, &chat, &ChatController::linkClick);
    giveCopyMenu(mainchat_gameroom, "popup_gameroomcopy", "MenuItem2", "ChatScrollOff1");

    room->setMaxLength(ChatController::MaxInput);
    QObject::connect(&chat, &ChatController::roomInputCleared, room, &QLineEdit::clear);
    room->keyDown = &ChatController::mychat_gameroomKeyDown;
    room->keyPress = [&chat](QChar key, const QString& text) { return chat.mychat_gameroomKeyPress(key, text); };
    room->onPaste = [room] {
        room->setText(ChatController::MenuItem5Click(room->text(), room->selectionStart(), room->selectedText().size(),
                                                     QApplication::clipboard()->text()));
        room->end(false);
    };
    auto* pasteMenu = new QMenu(room);
    pasteMenu->setObjectName(QStringLiteral("popup_gameroompaste"));
    QAction* paste = namedAction(pasteMenu, "MenuItem5", QStringLiteral("Paste"));
    paste->setShortcut(QKeySequence::Paste);
    QObject::connect(paste, &QAction::triggered, room, [room] { room->onPaste(); });
    room->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(room, &QWidget::customContextMenuRequested, pasteMenu,
                     [room, pasteMenu](QPoint at) { pasteMenu->popup(room->mapToGlobal(at)); });
    room->setText(QLatin1String(ChatController::EnterChatHere));
}

void attachLobbyChat(ChatView* listbox_alerts, ChatInput* lobby, ChatController& chat)
{
    listbox_alerts->setLines(&chat.listbox_alerts());
    QObject::connect(listbox_alerts, &ChatView::linkActivated, &chat, &ChatController::linkClick);
    giveCopyMenu(listbox_alerts, "popup_alertscopy", "CopyLobbyChat1", "LobbyChatScrollOff1");

    lobby->keyDown = &ChatController::mychatKeyDown;
    lobby->keyPress = [&chat](QChar key, const QString& text) { return chat.mychatKeyPress(key, text); };
    QObject::connect(lobby, &QLineEdit::textChanged, lobby, [lobby](const QString& text) {
        const QString kept = ChatController::mychatChange(text);
        if (kept != text)
            lobby->setText(kept);
    });
    lobby->setText(QLatin1String(ChatController::EnterChatHere));
}

} // namespace marlix::ui
