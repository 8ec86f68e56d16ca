#pragma once

namespace marlix {
class ChatController;
} // namespace marlix

namespace marlix::ui {

class ChatInput;
class ChatView;

// Each shows the chat's lines in its pane, gives the pane (and the room input) their menus and
// hands keys and links to the chat. The room chat: `mainchat_gameroom` and `mychat_gameroom`.
void attachRoomChat(ChatView* mainchat_gameroom, ChatInput* mychat_gameroom, ChatController& chat);
// The lobby chat: `listbox_alerts` and `mychat`.
void attachLobbyChat(ChatView* listbox_alerts, ChatInput* mychat, ChatController& chat);

} // namespace marlix::ui
