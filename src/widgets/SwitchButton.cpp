#include "widgets/SwitchButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace marlix::ui {

SwitchButton::SwitchButton(QWidget* parent) : QToolButton(parent)
{
    setCheckable(true);
}

void SwitchButton::nextCheckState() {}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // A checked tool button is drawn pressed in; a switch shows its state by its picture alone.
    option.state &= ~(QStyle::State_On | QStyle::State_Sunken);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

} // namespace marlix::ui
