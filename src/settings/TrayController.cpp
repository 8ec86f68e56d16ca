/*
 * Turns what waits, read through the ports at each tick, into the tray picture, hint and
 * mail-button flag, and turns clicks into signals naming what to open. Only Timer1Timer changes
 * the state; the click handlers read the hint it left, which names a sender while a message
 * signals.
 */
#include "settings/TrayController.h"

#include "platform/Cp1252.h"
#include "settings/OptionsState.h"

namespace marlix {

TrayController::TrayController(TrayPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {}

void TrayController::Timer1Timer()
{
    TrayState next = m_state;
    const QByteArray sender = m_ports.firstWaitingSender();
    if (m_ports.alertsWaiting()) {
        // Alternates 4 and 5 per tick; from any other picture it starts at 4.
        next.picture = m_state.picture == 4 ? 5 : 4;
        next.hint = QLatin1String(TrayState::AlertHint);
    } else if (!sender.isEmpty() && m_ports.options.isOn(OptionSwitch::PmAlert)) {
        next.picture = m_state.picture == 1 ? 2 : 1;
        next.mailVisible = true;
        next.hint = fromCp1252(sender);
    } else if (m_state.picture != 0) {
        // Returns to idle; once idle, next equals the state and nothing is emitted.
        next = TrayState();
    }
    if (next == m_state)
        return;
    m_state = next;
    emit stateChanged(m_state);
}

void TrayController::systrayiconClick()
{
    if (m_state.hint == QLatin1String(TrayState::AlertHint)) {
        emit enteredAlertWanted();
        return;
    }
    showNamedMessage();
}

void TrayController::button_mailMouseUp()
{
    showNamedMessage();
}

void TrayController::noticeClicked(const NoticeTarget& target)
{
    switch (target.kind) {
    case NoticeTarget::Message:
        showMessageFrom(target.sender);
        break;
    case NoticeTarget::Alert:
        emit alertWanted(target.room, target.name);
        break;
    case NoticeTarget::Lobby:
        emit mainWindowWanted();
        break;
    }
}

void TrayController::showNamedMessage()
{
    showMessageFrom(toCp1252(m_state.hint));
}

void TrayController::showMessageFrom(QByteArrayView sender)
{
    const int index = m_ports.waitingIndexOf(sender);
    // Any negative index, such as -1 when nothing from that sender waits, opens the main window
    // instead.
    if (index >= 0)
        emit privateMessageWanted(index);
    else
        emit mainWindowWanted();
}

} // namespace marlix
