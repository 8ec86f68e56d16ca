#pragma once

#include <QObject>

class QSocketNotifier;

namespace marlix {

// Tells when a process ends, by its id alone: a detached program is no child of this one, so no
// QProcess sees it go. Linux hands out a descriptor for a process that turns readable when it ends;
// a process that has gone already is reported on the next turn of the event loop. Where the system
// has no such descriptors nothing is ever reported, and the caller's own time limit decides.
class ProcessExitWatch : public QObject
{
    Q_OBJECT
public:
    explicit ProcessExitWatch(qint64 pid, QObject* parent = nullptr);
    ~ProcessExitWatch() override;
    ProcessExitWatch(const ProcessExitWatch&) = delete;
    ProcessExitWatch& operator=(const ProcessExitWatch&) = delete;

signals:
    void exited();

private:
    int m_descriptor = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace marlix
