#pragma once

#include <memory>

#include <QObject>

class QAction;
class QMainWindow;

namespace marlix {

class AccountWindows;
class DesktopNotices;
class DesktopNotifier;
class LobbySession;
class LobbyTray;
class MailButton;
class Talerts;
class Tenteredalert;

// The windows that get the player's attention: the alert list and the alert popup, the tray icon
// and the mail button, attached to the session's tray signal, and the desktop's notifications.
class NoticeWindows : public QObject
{
    Q_OBJECT
public:
    NoticeWindows(LobbySession& session, AccountWindows& accounts, QMainWindow& main, MailButton& mail);
    ~NoticeWindows() override;

    // "View Alert List" of the main window's menu.
    void attachMainMenu(QAction* viewAlertList);

    Talerts& alertList() { return *m_alerts; }
    Tenteredalert& alertPopup() { return *m_popup; }

private:
    void showenteredalert();
    void showMainWindow();

    LobbySession& m_session;
    QMainWindow& m_main;
    Talerts* m_alerts;
    Tenteredalert* m_popup;
    LobbyTray* m_tray;
    DesktopNotifier* m_notifier;
    std::unique_ptr<DesktopNotices> m_notices;
};

} // namespace marlix
