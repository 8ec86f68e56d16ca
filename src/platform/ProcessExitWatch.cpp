/*
 * Opens a pidfd for the process and watches it with a read notifier, which fires once the process
 * ends.
 */
#include "ProcessExitWatch.h"

#include <cerrno>

#include <sys/syscall.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

namespace marlix {

ProcessExitWatch::ProcessExitWatch(qint64 pid, QObject* parent) : QObject(parent)
{
    if (pid <= 0)
        return;
    m_descriptor = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (m_descriptor < 0) {
        // ESRCH means the process is gone already; the signal is queued so that a caller can still
        // connect after construction.
        if (errno == ESRCH)
            QTimer::singleShot(0, this, &ProcessExitWatch::exited);
        return;
    }
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // The pidfd stays readable after the exit, so the notifier is stopped to report it only
        // once.
        m_notifier->setEnabled(false);
        emit exited();
    });
}

ProcessExitWatch::~ProcessExitWatch()
{
    delete m_notifier;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace marlix
