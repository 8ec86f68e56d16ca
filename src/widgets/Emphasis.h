#pragma once

#include <QFont>
#include <QWidget>

namespace marlix {

// Headings and the status line: bold, optionally larger than the text around them.
inline void emphasise(QWidget* widget, qreal scale = 1.0)
{
    QFont font = widget->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    widget->setFont(font);
}

} // namespace marlix
