#pragma once

#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "settings/TrayController.h"

class QSystemTrayIcon;

namespace marlix {

// The pictures of `imagelist_sysicons`: 0 idle, 1 and 2 a waiting message, 4 and 5 an entry alert.
QIcon trayPicture(int index);

// The notification-area icon (`systrayicon`) over the tray signal. Where the desktop has no tray
// there is no icon; the signal goes on all the same and the mail button still shows it.
class LobbyTray : public QObject
{
    Q_OBJECT
public:
    explicit LobbyTray(TrayController& controller, QObject* parent = nullptr);
    ~LobbyTray() override;

    bool hasIcon() const { return m_icon != nullptr; }

private:
    void showState(const TrayState& state);

    TrayController& m_controller;
    QSystemTrayIcon* m_icon = nullptr;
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
