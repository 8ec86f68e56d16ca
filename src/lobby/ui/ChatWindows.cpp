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

void attachChat(const ChatControls& controls, ChatController& chat)
{
    controls.mainchat_gameroom->setLines(&chat.mainchat_gameroom());
    controls.listbox_alerts->setLines(&chat.listbox_alerts());
    for (ChatView* pane : {controls.mainchat_gameroom, controls.listbox_alerts})
        QObject::connect(pane, &ChatView::linkActivated, &chat, &ChatController::linkClick);
    giveCopyMenu(controls.mainchat_gameroom, "popup_gameroomcopy", "MenuItem2", "ChatScrollOff1");
    giveCopyMenu(controls.listbox_alerts, "popup_alertscopy", "CopyLobbyChat1", "LobbyChatScrollOff1");

    ChatInput* room = controls.mychat_gameroom;
    room->setMaxLength(ChatController::MaxInput);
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

    ChatInput* lobby = controls.mychat;
    lobby->keyDown = &ChatController::mychatKeyDown;
    lobby->keyPress = [&chat](QChar key, const QString& text) { return chat.mychatKeyPress(key, text); };
    QObject::connect(lobby, &QLineEdit::textChanged, lobby, [lobby](const QString& text) {
        const QString kept = ChatController::mychatChange(text);
        if (kept != text)
            lobby->setText(kept);
    });
    for (ChatInput* input : {room, lobby})
        input->setText(QLatin1String(ChatController::EnterChatHere));

    controls.ClearGameRoomChat1->setEnabled(true);
    QObject::connect(controls.ClearGameRoomChat1, &QAction::triggered, &chat, &ChatController::ClearGameRoomChat1Click);
    controls.TurnOffGameLobbyChat1->setEnabled(true);
    QObject::connect(controls.TurnOffGameLobbyChat1, &QAction::triggered, &chat,
                     &ChatController::TurnOffGameLobbyChat1Click);
}

} // namespace marlix::ui
