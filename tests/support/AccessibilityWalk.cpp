#include "AccessibilityWalk.h"

#include <QAccessible>
#include <QMetaEnum>
#include <QObject>
#include <QWidget>

namespace marlix::test {

namespace {

bool isInput(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::HotkeyField:
        return true;
    default:
        return false;
    }
}

bool isControl(const QAccessibleInterface& node)
{
    if (isInput(node.role()))
        return true;
    switch (node.role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::Table:
    case QAccessible::Cell:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::Graphic:
        return true;
    default:
        // A read-only text pane reads as static text, yet takes the focus so that it can be read.
        return node.state().focusable;
    }
}

// What a screen reader announces for the node: its name, or else the label it is labelled by. An
// input's value is no name: on Linux Qt gives a combo box its shown text as its name, and only a
// label says what the box is for.
QString spokenName(const QAccessibleInterface& node)
{
    QString name = node.text(QAccessible::Name);
    if (!name.isEmpty() && !(isInput(node.role()) && name == node.text(QAccessible::Value)))
        return name;
    // A group box labels every control in it with its title, which tells none of them apart.
    for (const auto& [label, relation] : node.relations(QAccessible::Label)) {
        if (label && label->role() != QAccessible::Grouping && !label->text(QAccessible::Name).isEmpty())
            return label->text(QAccessible::Name);
    }
    return {};
}

// A window a player moves to: not the popups, menus and tooltips that come and go with a control.
bool isOwnWindow(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
}

// What is wrong with the node itself, or an empty text.
QString faultOf(const QAccessibleInterface& node)
{
    const QAccessible::State state = node.state();
    const QString description = node.text(QAccessible::Description);
    const QString name = spokenName(node);
    if (isOwnWindow(node.object())) {
        // A message box is an alert, which a screen reader reads whole as it comes up.
        if (node.role() != QAccessible::Window && node.role() != QAccessible::Dialog &&
            node.role() != QAccessible::AlertMessage)
            return QStringLiteral("a window read as no window");
        if (name.isEmpty() || name != static_cast<const QWidget*>(node.object())->windowTitle())
            return QStringLiteral("a window not named by its caption");
    }
    if (isControl(node) && name.isEmpty())
        return QStringLiteral("no name");
    switch (node.role()) {
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
        if (!state.checkable)
            return QStringLiteral("a switch that cannot be checked");
        break;
    case QAccessible::PageTab:
        if (!state.selectable)
            return QStringLiteral("a tab that cannot be selected");
        break;
    case QAccessible::Button:
        // The state spoken as a text after the name is no state a screen reader can tell.
        for (const QString& said : {description, node.text(QAccessible::Value)}) {
            if (said.compare(QLatin1String("On"), Qt::CaseInsensitive) == 0 ||
                said.compare(QLatin1String("Off"), Qt::CaseInsensitive) == 0)
                return QStringLiteral("a switch with its state only in its text");
        }
        break;
    default:
        break;
    }
    return {};
}

// A node's path starts at its nearest named object, which the window's code can be searched for.
QString pathOf(const QAccessibleInterface& node, const QString& parentPath, int index)
{
    const QObject* object = node.object();
    if (object && !object->objectName().isEmpty())
        return object->objectName();
    const QString step =
        object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("#%1").arg(index);
    return parentPath.isEmpty() ? step : parentPath + QLatin1Char('/') + step;
}

void walk(QAccessibleInterface& node, const QString& path, QStringList& faults)
{
    if (const QString fault = faultOf(node); !fault.isEmpty())
        faults.append(path + QStringLiteral(" (") +
                      QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node.role())) +
                      QStringLiteral("): ") + fault);
    // A combo box's list and edit field are its own parts, announced under its name.
    if (node.role() == QAccessible::ComboBox)
        return;
    for (int index = 0; index < node.childCount(); ++index) {
        if (QAccessibleInterface* child = node.child(index))
            walk(*child, pathOf(*child, path, index), faults);
    }
}

} // namespace

QStringList accessibilityFaults(QObject* window)
{
    QStringList faults;
    if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window))
        walk(*root, pathOf(*root, {}, 0), faults);
    return faults;
}

} // namespace marlix::test
