#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStringList>

class QAbstractButton;

namespace marlix::ui {

// A button's reading for a screen reader where Qt's own does not fit: named by its caption, and
// each of its actions clicks it as a mouse does, so that its owner hears of it. The switch and the
// tab build on it with their role and state.
class ButtonAccessible : public QAccessibleWidget
{
public:
    // actions: what a screen reader may ask of it (press, toggle), each a click.
    ButtonAccessible(QAbstractButton* button, QAccessible::Role role, const QStringList& actions);

    QAbstractButton* button() const;

    QString text(QAccessible::Text kind) const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    QStringList m_actions;
};

// Gives every button of the class Button the reading Reading (built from a Button*); installs once.
template <typename Button, typename Reading> void installButtonReading()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            if (className == QLatin1String(Button::staticMetaObject.className()))
                return new Reading(static_cast<Button*>(object));
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace marlix::ui
