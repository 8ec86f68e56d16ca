#include "widgets/SwitchButton.h"

#include <QAccessible>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "widgets/ButtonAccessible.h"

namespace marlix::ui {

namespace {

// Qt's own reading of a checkable button toggles it behind its owner's back when a screen reader
// asks for the toggle: the switch would read as changed while the option stays as it was.
class SwitchButtonAccessible : public ButtonAccessible
{
public:
    explicit SwitchButtonAccessible(SwitchButton* button)
        : ButtonAccessible(button, QAccessible::CheckBox, {toggleAction(), pressAction()})
    {}

    QAccessible::State state() const override
    {
        QAccessible::State state = ButtonAccessible::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
};

} // namespace

SwitchButton::SwitchButton(QWidget* parent) : QToolButton(parent)
{
    installButtonReading<SwitchButton, SwitchButtonAccessible>();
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
