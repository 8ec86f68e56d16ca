#pragma once

#include <utility>
#include <vector>

#include <QString>

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace marlix {

// A plain container with its name.
QWidget* panel(const char* name, QWidget* parent = nullptr);
// A bold heading whose text the panel sets.
QLabel* headingLabel(const char* name);
// A view filling its panel, under an optional heading.
QWidget* singleViewPanel(const char* name, QWidget* view, QLabel* heading = nullptr);
// A tab button of a row, a page tab to a screen reader; the group keeps one of its buttons chosen.
QToolButton* tabButton(const char* name, const QString& text, QButtonGroup* group);
// A row of tab buttons over a stack of panels: each button brings its panel to the front. The
// first is chosen.
QWidget* tabbedPanels(const char* name, QStackedWidget* stack,
                      const std::vector<std::pair<QToolButton*, QWidget*>>& tabs);

} // namespace marlix
