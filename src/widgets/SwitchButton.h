#pragma once

#include <QToolButton>

namespace marlix::ui {

// A switch drawn as a picture beside its caption, read by a screen reader as a check box with its
// state. A click asks for the change (clicked()); what the switch shows is only ever set from the
// state it stands for (setChecked()), so it never shows a change that was not made. It looks the
// same checked or not: the picture tells the state.
class SwitchButton : public QToolButton
{
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace marlix::ui
