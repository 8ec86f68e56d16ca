#include "widgets/TabButton.h"

#include <QAccessible>

#include "widgets/ButtonAccessible.h"

namespace marlix::ui {

namespace {

class TabButtonAccessible : public ButtonAccessible
{
public:
    explicit TabButtonAccessible(TabButton* button) : ButtonAccessible(button, QAccessible::PageTab, {pressAction()}) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = ButtonAccessible::state();
        state.selectable = true;
        state.selected = button()->isChecked();
        return state;
    }
};

} // namespace

TabButton::TabButton(QWidget* parent) : QToolButton(parent)
{
    installButtonReading<TabButton, TabButtonAccessible>();
    setCheckable(true);
    // A screen reader hears the tab it left and the one it moved to.
    connect(this, &QAbstractButton::toggled, this, [this] {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    });
}

} // namespace marlix::ui
