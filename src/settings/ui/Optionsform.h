#pragma once

#include <array>

#include <QColor>
#include <QWidget>

#include "settings/OptionsState.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace marlix {

class OptionsController;

// A button that shows its colour and drops down the palette of twenty colours and "&Other".
class ColorButton : public QWidget
{
    Q_OBJECT
public:
    // The palette as colour values (blue-green-red), four rows of five.
    static const std::array<quint32, 20> Palette;
    // Where the platform's colour chooser starts.
    static constexpr quint32 OtherInitial = 13678521;

    ColorButton(const QString& caption, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

signals:
    void picked(const QColor& color);

private:
    void pickOther();

    QToolButton* m_button;
    QColor m_color;
};

// The Options window (`TOptions`): a view of the options that forwards every change to the
// controller, which applies it at once. Not modal; it lives for the whole run and is only hidden.
class TOptions : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize SwitchPictureSize{26, 20};

    explicit TOptions(OptionsController& controller, QWidget* parent = nullptr);

    // The on and off pictures of the switches (`imagelist_onoff`): 0 off, 1 on.
    static QPixmap onOffPicture(int state);

private:
    void showOptions(const OptionsState& options);
    QWidget* buildSwitches();
    QWidget* buildLooks();

    OptionsController& m_controller;
    QButtonGroup* radiogroup_show;
    std::array<QToolButton*, kOptionSwitchCount> m_switches{};
    ColorButton* textcolor;
    ColorButton* actioncolor;
    QComboBox* textsize;
    QComboBox* boxtextsize;
    QComboBox* combo_fonts;
};

} // namespace marlix
