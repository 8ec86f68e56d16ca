#include "widgets/SwitchButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace marlix::ui {

namespace {

// Qt's own reading of a checkable button toggles it behind its owner's back when a screen reader
// asks for the toggle: the switch would read as changed while the option stays as it was. Here
// both the press and the toggle click it, as a mouse does.
class SwitchButtonAccessible : public QAccessibleWidget
{
public:
    explicit SwitchButtonAccessible(SwitchButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {}

    SwitchButton* button() const { return static_cast<SwitchButton*>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        const QString text = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Name || !text.isEmpty())
            return text;
        return QString(button()->text()).remove(QLatin1Char('&'));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* switchButtonInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String(SwitchButton::staticMetaObject.className()))
        return new SwitchButtonAccessible(static_cast<SwitchButton*>(object));
    return nullptr;
}

} // namespace

SwitchButton::SwitchButton(QWidget* parent) : QToolButton(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(switchButtonInterface);
        return true;
    }();
    Q_UNUSED(installed);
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
