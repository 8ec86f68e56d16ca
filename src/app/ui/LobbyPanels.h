#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace marlix {

class LobbySession;
class MailButton;

// `panel_buttons`: connect, disconnect, download, help and the mail button along the top.
class ButtonBar : public QWidget
{
    Q_OBJECT
public:
    explicit ButtonBar(LobbySession& session, QWidget* parent = nullptr);

    // The buttons as the connection stands, for `SetEnabledButtons`.
    void setConnected(bool active);

    QPushButton* button_connect;
    QPushButton* button_disconnect;
    QPushButton* button_download;
    QPushButton* button_help;
    MailButton* button_mail;
};

// `panel_beginning`: the welcome for a new player, with the featured game.
class WelcomePanel : public QWidget
{
    Q_OBJECT
public:
    WelcomePanel(QWidget* featured, QWidget* parent = nullptr);

signals:
    void conductWanted();
};

// `panel_game`: what the lobby shows while the player is in no game room: the picture pointing at
// the room list after a login and the lobby's update when one is out.
class GamePanel : public QWidget
{
    Q_OBJECT
public:
    explicit GamePanel(QWidget* updatePanel, QWidget* parent = nullptr);

    QLabel* image_select;
};

} // namespace marlix
