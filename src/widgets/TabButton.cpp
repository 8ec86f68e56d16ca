#include "widgets/TabButton.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace marlix::ui {

namespace {

class TabButtonAccessible : public QAccessibleWidget
{
public:
    explicit TabButtonAccessible(TabButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}

    TabButton* button() const { return static_cast<TabButton*>(widget()); }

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
        state.selectable = true;
        state.selected = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* tabButtonInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String(TabButton::staticMetaObject.className()))
        return new TabButtonAccessible(static_cast<TabButton*>(object));
    return nullptr;
}

} // namespace

TabButton::TabButton(QWidget* parent) : QToolButton(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(tabButtonInterface);
        return true;
    }();
    Q_UNUSED(installed);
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
