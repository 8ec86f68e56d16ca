#include "NewsIndicator.h"

#include <cstdlib>

#include <QPainter>

namespace marlix::ui {

NewsIndicator::NewsIndicator(QWidget* parent) : QAbstractButton(parent)
{
    setText(QStringLiteral("NEWS"));
    setAccessibleName(QStringLiteral("News waiting"));
    setToolTip(QStringLiteral("News you have not seen yet: click to read it"));
    setCursor(Qt::PointingHandCursor);
    m_timer.setInterval(FrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % Frames;
        update();
    });
}

void NewsIndicator::setRunning(bool running)
{
    if (running)
        m_timer.start();
    else
        m_timer.stop();
}

void NewsIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge brightens and dims again over the frames.
    const int step = std::abs(Frames / 2 - m_frame);
    const QColor face = QColor(0xc0, 0x00, 0x00).lighter(100 + 12 * step);
    const QRectF badge = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(badge, 6, 6);
    painter.setPen(Qt::white);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(badge, Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(badge, 6, 6);
    }
}

} // namespace marlix::ui
