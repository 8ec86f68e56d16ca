#pragma once

#include <QColor>
#include <QString>

namespace marlix {

// The two chat panes: the room chat and the lobby chat pane. Each line is written in one colour,
// bold up to its first ":".
class ChatLinePort
{
public:
    virtual ~ChatLinePort() = default;
    virtual void addlinetochat(const QString& line, const QColor& colour) = 0;
    virtual void addlinetoalerts(const QString& line, const QColor& colour) = 0;
    // Entering a room starts its chat afresh.
    virtual void clearRoomChat() = 0;
};

} // namespace marlix
