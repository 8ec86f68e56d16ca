#pragma once

class QAction;

namespace marlix {
class ChatController;
} // namespace marlix

namespace marlix::ui {

class ChatInput;
class ChatView;

// The chat's controls as the main window places them.
struct ChatControls
{
    ChatView* mainchat_gameroom;
    ChatView* listbox_alerts;
    ChatInput* mychat_gameroom;
    ChatInput* mychat;
    QAction* ClearGameRoomChat1;
    QAction* TurnOffGameLobbyChat1;
};

// Shows the chat's lines in its panes, gives the panes and the room input their menus and hands
// keys, links and commands to the chat.
void attachChat(const ChatControls& controls, ChatController& chat);

} // namespace marlix::ui
