#pragma once

#include <QByteArray>
#include <QString>

namespace marlix {

// What a notification announced; a click on it opens that.
struct NoticeTarget
{
    enum Kind
    {
        Lobby,   // the main window
        Message, // the waiting private message of sender
        Alert,   // the entry alert of name into room
    };
    Kind kind = Lobby;
    QByteArray sender;
    QByteArray room;
    QByteArray name;
};

// Shows a notification on the desktop, outside the program's windows. Both texts are plain text.
class NotificationPort
{
public:
    virtual ~NotificationPort() = default;
    virtual void notify(const QString& summary, const QString& body, const NoticeTarget& target) = 0;
};

} // namespace marlix
