#pragma once

#include <QString>

namespace marlix {

// Shows a notification on the desktop, outside the program's windows. Both texts are plain text.
class NotificationPort
{
public:
    virtual ~NotificationPort() = default;
    virtual void notify(const QString& summary, const QString& body) = 0;
};

} // namespace marlix
