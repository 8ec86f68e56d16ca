/*
 * Draws the tray pictures and the animated mail button, and links the system tray icon to the
 * TrayController. LobbyTray builds the tray menu in any case but creates the icon only when a
 * system tray exists; it then mirrors each stateChanged into picture and tooltip and passes single
 * clicks on to the controller. trayPicture maps the controller's picture numbers to drawn icons,
 * and MailButton redraws its envelope on a timer while signalling.
 */
#include "settings/ui/TrayWidgets.h"

#include <cmath>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>
#include <QTextDocument>

namespace marlix {

namespace {

constexpr int kTraySize = 32;

// An envelope filling rect; lift raises its flap (0 closed .. 1 open).
void drawEnvelope(QPainter& painter, const QRectF& rect, const QColor& paper, qreal lift)
{
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
    painter.setBrush(paper);
    painter.drawRect(rect);
    // The flap tip sits at 55% of the height when closed and moves up by 75% of the height at full
    // lift; lift 0.6 puts it 10% down.
    const QPointF tip(rect.center().x(), rect.top() + rect.height() * (0.55 - 0.75 * lift));
    QPainterPath flap;
    flap.moveTo(rect.topLeft());
    flap.lineTo(tip);
    flap.lineTo(rect.topRight());
    painter.setBrush(paper.darker(110));
    painter.drawPath(flap);
}

QPixmap idlePicture()
{
    QPixmap picture(kTraySize, kTraySize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2f, 0x6f, 0xb7));
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    painter.setPen(Qt::white);
    QFont font;
    font.setBold(true);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, kTraySize, kTraySize), Qt::AlignCenter, QStringLiteral("L"));
    return picture;
}

QPixmap messagePicture(bool bright)
{
    QPixmap picture(kTraySize, kTraySize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    drawEnvelope(painter, QRectF(3.5, 7.5, 25, 18), bright ? QColor(0xff, 0xe0, 0x6a) : Qt::white, 0);
    return picture;
}

QPixmap alertPicture(bool bright)
{
    QPixmap picture(kTraySize, kTraySize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x60, 0x10, 0x10), 1.2));
    painter.setBrush(bright ? QColor(0xe5, 0x3b, 0x2f) : QColor(0xff, 0x9a, 0x1f));
    painter.drawPolygon(QPolygonF({QPointF(16, 2.5), QPointF(30, 28.5), QPointF(2, 28.5)}));
    painter.setPen(Qt::white);
    QFont font;
    font.setBold(true);
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(QRect(0, 8, kTraySize, 22), Qt::AlignCenter, QStringLiteral("!"));
    return picture;
}

} // namespace

QIcon trayPicture(int index)
{
    switch (index) {
    case 1:
    case 2:
        // The two pictures of each pair differ only in colour, so alternating 1 and 2, or 4 and 5,
        // makes the icon blink; any other number, 0 and 3 included, gives the idle picture.
        return QIcon(messagePicture(index == 2));
    case 4:
    case 5:
        return QIcon(alertPicture(index == 5));
    default:
        return QIcon(idlePicture());
    }
}

LobbyTray::LobbyTray(TrayController& controller, QObject* parent)
    : QObject(parent), popup_tray(std::make_unique<QMenu>()), m_controller(controller)
{
    popup_tray->setObjectName(QStringLiteral("popup_tray"));
    popup_tray->setAccessibleName(QStringLiteral("The Lobby"));
    menu_show = popup_tray->addAction(QStringLiteral("Show"));
    menu_show->setObjectName(QStringLiteral("menu_trayshow"));
    menu_quit = popup_tray->addAction(QStringLiteral("Quit"));
    menu_quit->setObjectName(QStringLiteral("menu_trayquit"));
    // Without a tray no icon is created and stateChanged is not connected, so showState, which
    // uses m_icon, only runs once an icon exists.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_icon = new QSystemTrayIcon(this);
    m_icon->setObjectName(QStringLiteral("systrayicon"));
    m_icon->setContextMenu(popup_tray.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, &LobbyTray::activated);
    connect(&m_controller, &TrayController::stateChanged, this, &LobbyTray::showState);
    // Shows the current state at once, since stateChanged only fires on a change.
    showState(m_controller.state());
    m_icon->show();
}

LobbyTray::~LobbyTray() = default;

void LobbyTray::activated(QSystemTrayIcon::ActivationReason reason)
{
    // The first click of a double-click came as a click of its own and acted already.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    // A second Trigger within the double-click interval of the last accepted one is dropped, so a
    // double-click acts once; the timer restarts only for accepted clicks.
    if (m_lastClick.isValid() && m_lastClick.elapsed() < QApplication::doubleClickInterval())
        return;
    m_lastClick.start();
    m_controller.systrayiconClick();
}

void LobbyTray::showState(const TrayState& state)
{
    m_icon->setIcon(trayPicture(state.picture));
    // The hint may be a sender's name, which is text: a tooltip would take markup in it as markup.
    m_icon->setToolTip(Qt::mightBeRichText(state.hint) ? Qt::convertFromPlainText(state.hint) : state.hint);
}

MailButton::MailButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setIconSize(QSize(kTraySize, 24));
    setToolTip(QStringLiteral("Private messages are waiting"));
    setAccessibleName(QStringLiteral("Waiting private messages"));
    m_frames.setInterval(FrameIntervalMs);
    connect(&m_frames, &QTimer::timeout, this, &MailButton::nextFrame);
    // Draws the first frame so the button has an icon before the timer fires; it stays hidden
    // until setSignalling(true).
    nextFrame();
    hide();
}

void MailButton::setSignalling(bool on)
{
    setVisible(on);
    // Guarded so repeated calls with on don't restart the timer's interval.
    if (on && !m_frames.isActive())
        m_frames.start();
    else if (!on)
        m_frames.stop();
}

void MailButton::nextFrame()
{
    // m_frame cycles from 0 to FrameCount - 1; the sine below rises from 0 to 1 at mid-cycle and
    // falls back, and scaling it by 0.6 opens the flap only part way.
    m_frame = (m_frame + 1) % FrameCount;
    QPixmap picture(iconSize());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The flap opens and closes, so a glance tells a waiting message from a picture.
    const qreal lift = std::abs(std::sin(m_frame * M_PI / FrameCount));
    drawEnvelope(painter, QRectF(3.5, 6.5, 25, 16), QColor(0xff, 0xe0, 0x6a), lift * 0.6);
    setIcon(QIcon(picture));
}

} // namespace marlix
