#pragma once

#include <QObject>

class QAction;
class QMainWindow;

namespace marlix {

class AccountWindows;
class LobbySession;
class LobbyTray;
class MailButton;
class Talerts;
class Tenteredalert;

// The windows that get the player's attention: the alert list and the alert popup, the tray icon
// and the mail button, attached to the session's tray signal.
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
};

} // namespace marlix
