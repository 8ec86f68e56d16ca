#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include "settings/TrayController.h"

namespace marlix {

// The pictures of `imagelist_sysicons`: 0 idle, 1 and 2 a waiting message, 4 and 5 an entry alert.
QIcon trayPicture(int index);

// The notification-area icon (`systrayicon`) over the tray signal, with its menu "Show" and
// "Quit". Where the desktop has no tray there is no icon; the signal goes on all the same and the
// mail button still shows it.
class LobbyTray : public QObject
{
    Q_OBJECT
public:
    explicit LobbyTray(TrayController& controller, QObject* parent = nullptr);
    ~LobbyTray() override;

    bool hasIcon() const { return m_icon != nullptr; }
    // The icon was clicked or double-clicked. A double-click is one click: each click of the icon
    // shows one waiting alert, and the second half of a double-click would take the next one
    // unseen.
    void activated(QSystemTrayIcon::ActivationReason reason);

    // `popup_tray`: the icon's menu.
    std::unique_ptr<QMenu> popup_tray;
    QAction* menu_show;
    QAction* menu_quit;

private:
    void showState(const TrayState& state);

    TrayController& m_controller;
    QSystemTrayIcon* m_icon = nullptr;
    // When the last click acted: a desktop that reports both clicks of a double-click as clicks
    // sends the second within the double-click interval.
    QElapsedTimer m_lastClick;
};

// The animated envelope (`button_mail`), shown while messages wait.
class MailButton : public QToolButton
{
    Q_OBJECT
public:
    static constexpr int FrameCount = 4;
    static constexpr int FrameIntervalMs = 180;

    explicit MailButton(QWidget* parent = nullptr);

    // Shows and animates the envelope, or hides it and stops.
    void setSignalling(bool on);
    bool animating() const { return m_frames.isActive(); }

private:
    void nextFrame();

    QTimer m_frames;
    int m_frame = 0;
};

} // namespace marlix
