#include "widgets/Panels.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ObjectNames.h"
#include "widgets/Emphasis.h"
#include "widgets/TabButton.h"

namespace marlix {

QWidget* panel(const char* name, QWidget* parent)
{
    return named(new QWidget(parent), name);
}

QLabel* headingLabel(const char* name)
{
    auto* label = named(new QLabel, name);
    emphasise(label);
    // Headings name rooms and games as the server gave them.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* singleViewPanel(const char* name, QWidget* view, QLabel* heading)
{
    auto* page = panel(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (heading)
        layout->addWidget(heading);
    layout->addWidget(view);
    return page;
}

QToolButton* tabButton(const char* name, const QString& text, QButtonGroup* group)
{
    auto* button = named(new ui::TabButton, name);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    group->addButton(button);
    return button;
}

QWidget* tabbedPanels(const char* name, QStackedWidget* stack,
                      const std::vector<std::pair<QToolButton*, QWidget*>>& tabs)
{
    auto* container = panel(name);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    for (const auto& [button, page] : tabs) {
        row->addWidget(button);
        stack->addWidget(page);
        QObject::connect(button, &QToolButton::clicked, stack, [stack, page = page] { stack->setCurrentWidget(page); });
    }
    row->addStretch();
    tabs.front().first->setChecked(true);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(row);
    layout->addWidget(stack, 1);
    return container;
}

} // namespace marlix
