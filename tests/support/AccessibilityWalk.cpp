#include "AccessibilityWalk.h"

#include <QAccessible>
#include <QMetaEnum>
#include <QObject>

namespace marlix::test {

namespace {

bool isControl(const QAccessibleInterface& node)
{
    switch (node.role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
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
    case QAccessible::HotkeyField:
    case QAccessible::Graphic:
        return true;
    default:
        // A read-only text pane reads as static text, yet takes the focus so that it can be read.
        return node.state().focusable;
    }
}

// What a screen reader announces for the node: its name, or else the label it is labelled by.
QString spokenName(const QAccessibleInterface& node)
{
    QString name = node.text(QAccessible::Name);
    if (!name.isEmpty())
        return name;
    for (const auto& [label, relation] : node.relations(QAccessible::Label)) {
        if (label && !label->text(QAccessible::Name).isEmpty())
            return label->text(QAccessible::Name);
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

void walk(QAccessibleInterface& node, const QString& path, QStringList& nameless)
{
    if (isControl(node) && spokenName(node).isEmpty())
        nameless.append(path + QStringLiteral(" (") +
                        QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node.role())) +
                        QLatin1Char(')'));
    // A combo box's list and edit field are its own parts, announced under its name.
    if (node.role() == QAccessible::ComboBox)
        return;
    for (int index = 0; index < node.childCount(); ++index) {
        if (QAccessibleInterface* child = node.child(index))
            walk(*child, pathOf(*child, path, index), nameless);
    }
}

} // namespace

QStringList namelessControls(QObject* window)
{
    QStringList nameless;
    if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window))
        walk(*root, pathOf(*root, {}, 0), nameless);
    return nameless;
}

} // namespace marlix::test
