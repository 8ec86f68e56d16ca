#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include "platform/NotificationPort.h"
#include "platform/Port.h"

namespace marlix {

class OptionsState;

// What the tray icon and the mail button show.
struct TrayState
{
    static constexpr const char* IdleHint = "Marlix Lobby";
    static constexpr const char* AlertHint = "Entered Alert";

    // The picture of `imagelist_sysicons`: 0 idle, 1 and 2 a waiting message, 4 and 5 an entry alert.
    int picture = 0;
    QString hint = QLatin1String(IdleHint);
    bool mailVisible = false; // `button_mail`, animated while shown

    bool operator==(const TrayState& other) const
    {
        return picture == other.picture && hint == other.hint && mailVisible == other.mailVisible;
    }
    bool operator!=(const TrayState& other) const { return !(*this == other); }
};

struct TrayPorts
{
    const OptionsState& options;
    // The entry alerts: whether one waits.
    Port<bool()> alertsWaiting{};
    // Private messages: the first waiting sender (empty when none waits) and where a sender's
    // first waiting message stands (-1 when none).
    Port<QByteArray()> firstWaitingSender{};
    Port<int(QByteArrayView name)> waitingIndexOf{};
};

// The tray signal the housekeeping tick drives: alerts before messages, two pictures alternating
// per tick, idle once nothing waits. Kept apart from any tray, so it works the same on a desktop
// without one.
class TrayController : public QObject
{
    Q_OBJECT
public:
    explicit TrayController(TrayPorts ports, QObject* parent = nullptr);

    const TrayState& state() const { return m_state; }

    // The housekeeping tick: the next picture of the signal.
    void Timer1Timer();
    // A click on the tray icon: the oldest entry alert, the waiting message the hint names, or the
    // main window.
    void systrayiconClick();
    // The mail button: the waiting message the hint names, or the main window.
    void button_mailMouseUp();
    // A desktop notification clicked: what it announced, whatever the tray shows now. A message
    // read meanwhile leaves the main window to show.
    void noticeClicked(const NoticeTarget& target);

signals:
    void stateChanged(const TrayState& state);
    void enteredAlertWanted();
    // The alert of that arrival, taken from the queue if it still waits.
    void alertWanted(const QByteArray& room, const QByteArray& name);
    void privateMessageWanted(int index);
    void mainWindowWanted();

private:
    void showNamedMessage();
    void showMessageFrom(QByteArrayView sender);

    TrayPorts m_ports;
    TrayState m_state;
};

} // namespace marlix
