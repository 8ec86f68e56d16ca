#pragma once

#include <QString>

namespace marlix {

// A named lock held for the life of a process, the way installers and the lobby tell whether a
// program runs. Many holders may share it; the operating system drops a holder's share when the
// process ends, so a crashed program never leaves the lock held.
class NamedLock
{
public:
    // Takes a share of the lock called name. A failure is not reported: like the lobby's own lock,
    // a lock that cannot be taken must not keep a program from running.
    explicit NamedLock(const QString& name);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Whether any process (this one included) holds a share of the lock called name.
    static bool isHeldAnywhere(const QString& name);

private:
    int m_fd = -1;
};

} // namespace marlix
