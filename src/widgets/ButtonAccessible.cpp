#include "widgets/ButtonAccessible.h"

#include <QAbstractButton>

namespace marlix::ui {

ButtonAccessible::ButtonAccessible(QAbstractButton* button, QAccessible::Role role, const QStringList& actions)
    : QAccessibleWidget(button, role), m_actions(actions)
{}

QAbstractButton* ButtonAccessible::button() const
{
    return static_cast<QAbstractButton*>(widget());
}

QString ButtonAccessible::text(QAccessible::Text kind) const
{
    const QString text = QAccessibleWidget::text(kind);
    if (kind != QAccessible::Name || !text.isEmpty())
        return text;
    return QString(button()->text()).remove(QLatin1Char('&'));
}

QStringList ButtonAccessible::actionNames() const
{
    return m_actions + QAccessibleWidget::actionNames();
}

void ButtonAccessible::doAction(const QString& action)
{
    if (m_actions.contains(action))
        button()->click();
    else
        QAccessibleWidget::doAction(action);
}

} // namespace marlix::ui
