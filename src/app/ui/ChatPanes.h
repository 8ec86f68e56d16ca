#pragma once

#include "lobby/ChatLinePort.h"

class QTextBrowser;

namespace marlix {

// The room chat and the lobby chat pane as the lobby writes into them. Lines go in as plain text
// with their formats, so a player's name or message never turns into markup.
class ChatPanes : public ChatLinePort
{
public:
    ChatPanes(QTextBrowser* roomChat, QTextBrowser* lobbyChat) : m_roomChat(roomChat), m_lobbyChat(lobbyChat) {}

    void addlinetochat(const QString& line, const QColor& colour) override { addLine(m_roomChat, line, colour); }
    void addlinetoalerts(const QString& line, const QColor& colour) override { addLine(m_lobbyChat, line, colour); }
    void clearRoomChat() override;

    // Writes one line at the end of the pane in one colour, bold up to and including its first ":",
    // and shows the end.
    static void addLine(QTextBrowser* pane, const QString& line, const QColor& colour);

private:
    QTextBrowser* m_roomChat;
    QTextBrowser* m_lobbyChat;
};

} // namespace marlix
