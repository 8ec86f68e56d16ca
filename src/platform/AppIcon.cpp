#include "AppIcon.h"

#include <QPainter>
#include <QPolygonF>

namespace marlix {

namespace {

// The drawing, on a canvas of kCanvas units: a blue disc with a dark rim and a white "L".
constexpr qreal kCanvas = 256;
constexpr QPointF kDiscCentre(128, 128);
constexpr qreal kDiscRadius = 116;
constexpr qreal kRimWidth = 12;
constexpr char kDiscColour[] = "#2f6fb7";
constexpr char kRimColour[] = "#1d4c82";
constexpr char kLetterColour[] = "#ffffff";

QPolygonF letter()
{
    return QPolygonF({{92, 60}, {134, 60}, {134, 158}, {180, 158}, {180, 198}, {92, 198}});
}

} // namespace

QImage appIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kCanvas, size / kCanvas);
    painter.setPen(QPen(QColor(kRimColour), kRimWidth));
    painter.setBrush(QColor(kDiscColour));
    painter.drawEllipse(kDiscCentre, kDiscRadius, kDiscRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kLetterColour));
    painter.drawPolygon(letter());
    return image;
}

QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    return icon;
}

QByteArray appIconSvg()
{
    QByteArray points;
    for (const QPointF& point : letter())
        points += QByteArray::number(point.x()) + ',' + QByteArray::number(point.y()) + ' ';
    points.chop(1);
    const QByteArray size = QByteArray::number(kCanvas);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size + "\" viewBox=\"0 0 " +
           size + ' ' + size + "\">\n  <circle cx=\"" + QByteArray::number(kDiscCentre.x()) + "\" cy=\"" +
           QByteArray::number(kDiscCentre.y()) + "\" r=\"" + QByteArray::number(kDiscRadius) + "\" fill=\"" +
           kDiscColour + "\" stroke=\"" + kRimColour + "\" stroke-width=\"" + QByteArray::number(kRimWidth) +
           "\"/>\n  <polygon points=\"" + points + "\" fill=\"" + kLetterColour + "\"/>\n</svg>\n";
}

} // namespace marlix
