/*
 * Backs each named lock with a file marlix-<name>.lock in the runtime folder, or in the temporary
 * folder when there is none. A holder keeps a shared flock on its own descriptor until destruction
 * closes it. A probe opens a fresh descriptor and tries an exclusive lock, which fails while any
 * share is held.
 */
#include "NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace marlix {

namespace {

QByteArray lockPath(const QString& name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QFile::encodeName(QDir(folder).filePath(QStringLiteral("marlix-%1.lock").arg(name)));
}

int openLockFile(const QString& name)
{
    return ::open(lockPath(name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

} // namespace

NamedLock::NamedLock(const QString& name) : m_fd(openLockFile(name))
{
    // If the share is refused, the file is closed and the object holds nothing, so the destructor
    // has nothing to release.
    if (m_fd >= 0 && ::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

NamedLock::~NamedLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool NamedLock::isHeldAnywhere(const QString& name)
{
    const int fd = openLockFile(name);
    if (fd < 0)
        return false;
    // flock locks belong to the open file description, so this probe conflicts with every share,
    // ours included.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !free;
}

} // namespace marlix
