#include "widgets/WindowRole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace marlix::ui {

namespace {

constexpr const char* kRoleProperty = "marlixWindowRole";

QAccessibleInterface* windowInterface(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    // The plain interface names a window by its caption.
    return new QAccessibleWidget(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void readAsWindow(QWidget& window, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(installed);
    window.setProperty(kRoleProperty, static_cast<int>(role));
}

} // namespace marlix::ui
