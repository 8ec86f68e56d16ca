#pragma once

#include <QToolButton>

namespace marlix::ui {

// A button over a stack of panels that brings its panel to the front. It is checkable (the shown
// panel's button is the checked one) and reads to a screen reader as a page tab, selected while its
// panel is the shown one, instead of as a check box.
class TabButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TabButton(QWidget* parent = nullptr);
};

} // namespace marlix::ui
