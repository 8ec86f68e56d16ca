/*
 * Ties the session's tray controller, lobby and private messages to the windows and desktop
 * notices that get the player's attention. The alert list and alert popup are children of the main
 * window, while the tray icon and the desktop notifier are children of this object, whose own
 * parent is the main window. Session signals feed DesktopNotices. A click on a desktop notice goes
 * back to the tray controller, which answers with signals that open the popup, a private message
 * or the main window. The menu's alert list action is hooked only when attachMainMenu is called.
 */
#include "app/ui/NoticeWindows.h"

#include <QAction>
#include <QGuiApplication>
#include <QMainWindow>

#include "app/LobbySession.h"
#include "app/ui/AccountWindows.h"
#include "lobby/ui/EntryAlertWindows.h"
#include "platform/DesktopNotifier.h"
#include "settings/DesktopNotices.h"
#include "settings/ui/TrayWidgets.h"

namespace marlix {

namespace {

// The returned ports capture main by reference, so they rely on the main window outliving
// m_notices, which belongs to an object parented to that window.
NoticePorts noticePorts(const OptionsState& options, NotificationPort& notifier, const QWidget& main)
{
    NoticePorts ports{options, notifier};
    ports.mainWindowActive = [&main] { return main.isActiveWindow(); };
    return ports;
}

} // namespace

// m_notices comes last in the initialiser list because its ports need m_notifier, which is made
// just before it.
NoticeWindows::NoticeWindows(LobbySession& session, AccountWindows& accounts, QMainWindow& main, MailButton& mail)
    : QObject(&main), m_session(session), m_main(main), m_alerts(new Talerts(session.lobby().entryAlerts(), &main)),
      m_popup(new Tenteredalert(session.lobby().entryAlerts(), &main)), m_tray(new LobbyTray(session.tray(), this)),
      m_notifier(new DesktopNotifier(this)),
      m_notices(std::make_unique<DesktopNotices>(noticePorts(session.options(), *m_notifier, main)))
{
    TrayController& tray = session.tray();
    connect(&tray, &TrayController::stateChanged, &mail,
            [&mail](const TrayState& state) { mail.setSignalling(state.mailVisible); });
    connect(&mail, &QToolButton::clicked, &tray, &TrayController::button_mailMouseUp);
    connect(&tray, &TrayController::enteredAlertWanted, this, &NoticeWindows::showenteredalert);
    connect(&tray, &TrayController::privateMessageWanted, &accounts, &AccountWindows::showaprivatemessage);
    connect(&tray, &TrayController::mainWindowWanted, this, &NoticeWindows::showMainWindow);
    LobbyState& lobby = session.lobby();
    connect(&session.messages(), &PrivateMessages::messageWaiting, this,
            [this](const QByteArray& sender) { m_notices->messageWaiting(sender); });
    connect(&lobby, &LobbyState::entryAlertQueued, this,
            [this](const QByteArray& room, const QByteArray& name) { m_notices->entryAlertQueued(room, name); });
    connect(&lobby, &LobbyState::friendArrived, this,
            [this](const QByteArray& name) { m_notices->friendArrived(name); });
    connect(m_notifier, &DesktopNotifier::clicked, &tray, &TrayController::noticeClicked);
    // This signal names one alert, so takeAlert is called with that room and name before the popup
    // shows it. showenteredalert instead takes whichever alert comes next.
    connect(&tray, &TrayController::alertWanted, this, [this](const QByteArray& room, const QByteArray& name) {
        m_session.lobby().entryAlerts().takeAlert({room, name});
        m_popup->showAlert(room, name);
    });
    connect(m_tray->menu_show, &QAction::triggered, this, &NoticeWindows::showMainWindow);
    // Ends the program even while other windows of it are open, as the tray's menu promises.
    connect(m_tray->menu_quit, &QAction::triggered, this, [this] {
        // The main window may refuse to close, and then the program keeps running.
        if (m_main.close())
            QCoreApplication::quit();
    });
    // Each time the program becomes the active application, the main window repaints itself.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_main.update();
    });
}

NoticeWindows::~NoticeWindows() = default;

void NoticeWindows::attachMainMenu(QAction* viewAlertList)
{
    // m_alerts is the context object, so the connection ends when the alert list is destroyed.
    connect(viewAlertList, &QAction::triggered, m_alerts, [this] {
        m_alerts->show();
        m_alerts->raise();
        m_alerts->activateWindow();
    });
}

void NoticeWindows::showenteredalert()
{
    // An empty queue yields no alert, and then no popup is shown.
    if (const std::optional<EntryAlerts::Alert> alert = m_session.lobby().entryAlerts().takeAlert())
        m_popup->showAlert(alert->room, alert->name);
}

void NoticeWindows::showMainWindow()
{
    // Only the minimized bit is cleared, so a state such as maximized survives and the window
    // comes back at its former size.
    m_main.setWindowState(m_main.windowState() & ~Qt::WindowMinimized);
    m_main.show();
    m_main.raise();
    m_main.activateWindow();
}

} // namespace marlix
