/*
 * Reads the main window's saved layout and decides the bounds it opens with, plus the size floors
 * and the placement of forms dragged over a panel. RestoreFormPositionGlobal gives the stored
 * layout; formShowBounds keeps its bounds only when isOnScreen accepts them for the screen and
 * frame, else uses startingBounds. Each resize rule raises a requested size to its minimum.
 */
#include "settings/WindowLayout.h"

#include <algorithm>
#include <limits>

#include "platform/IniFile.h"
#include "settings/SettingsKeys.h"

namespace marlix {

namespace {

// The main window's design size, for screens too small for any of the usual sizes.
constexpr int kDesignWidth = 764;
constexpr int kDesignHeight = 516;

} // namespace

void WindowLayout::setBounds(const QRect& rect)
{
    left = rect.left();
    top = rect.top();
    width = rect.width();
    height = rect.height();
}

bool WindowLayout::boundsFit() const
{
    const auto fits = [](qint64 edge) {
        return edge >= std::numeric_limits<int>::min() && edge <= std::numeric_limits<int>::max();
    };
    // Edges are summed in 64 bits: left 2147483000 with width 1000 gives a right edge of
    // 2147483999, past the int range, so the bounds don't fit.
    return fits(qint64(left) + width - 1) && fits(qint64(top) + height - 1);
}

bool WindowLayout::operator==(const WindowLayout& other) const
{
    return top == other.top && left == other.left && width == other.width && height == other.height &&
           panelTop == other.panelTop && panelLeftside1 == other.panelLeftside1 &&
           panelCreateTop == other.panelCreateTop && panelCreateLeft == other.panelCreateLeft;
}

WindowLayout RestoreFormPositionGlobal(const IniFile& ini)
{
    const WindowLayout defaults;
    WindowLayout layout;
    layout.top = ini.readInteger(kSettingSection, "Top", defaults.top);
    layout.left = ini.readInteger(kSettingSection, "Left", defaults.left);
    layout.width = ini.readInteger(kSettingSection, "Width", defaults.width);
    layout.height = ini.readInteger(kSettingSection, "Height", defaults.height);
    layout.panelTop = ini.readInteger(kSettingSection, "panel_top", defaults.panelTop);
    layout.panelLeftside1 = ini.readInteger(kSettingSection, "panel_leftside1", defaults.panelLeftside1);
    layout.panelCreateTop = ini.readInteger(kSettingSection, "panel_createtop", defaults.panelCreateTop);
    layout.panelCreateLeft = ini.readInteger(kSettingSection, "panel_createleft", defaults.panelCreateLeft);
    return layout;
}

QRect startingBounds(const QRect& screen)
{
    // A 1024 x 768 screen gets 880 x 660; 800 x 600 gets 750 x 550 (800 is below 801 but above
    // 640); 640 x 480 gets the design size.
    const int width = screen.width() >= 801 ? 880 : screen.width() > 640 ? 750 : kDesignWidth;
    // On a 1024 x 768 screen at 0,0 the window opens at 72,27: (1024 - 880) / 2 and (768 - 660) /
    // 4.
    const int height = screen.height() >= 601 ? 660 : screen.height() > 480 ? 550 : kDesignHeight;
    // Integer division truncates toward zero, also for a screen smaller than the window.
    return {screen.left() + (screen.width() - width) / 2, screen.top() + (screen.height() - height) / 4, width, height};
}

bool isOnScreen(const QRect& bounds, const QRect& screen, const QSize& frame)
{
    // Bounds come from the settings file and may be any int: in int the sums could wrap onto the screen.
    const qint64 left = qint64(bounds.left()) - screen.left();
    const qint64 top = qint64(bounds.top()) - screen.top();
    // With an 8-pixel frame on a 1920-wide screen at x 0, left -8 and width 1936 pass, since -8 +
    // 1936 - 16 = 1912 stays within 1920; left -9 fails.
    return left >= -frame.width() && left + bounds.width() - 2 * frame.width() <= screen.width() &&
           top >= -frame.height() && top + bounds.height() - 2 * frame.height() <= screen.height();
}

QRect formShowBounds(const QRect& restored, const QRect& screen, const QSize& frame)
{
    return isOnScreen(restored, screen, frame) ? restored : startingBounds(screen);
}

QSize FormResize(const QSize& clientSize)
{
    return clientSize.expandedTo(QSize(kMinClientWidth, kMinClientHeight));
}

int panel_topResize(int height)
{
    return std::max(height, kMinPanelTopHeight);
}

int panel_bottomResize(int height)
{
    return std::max(height, kMinPanelBottomHeight);
}

int panel_leftside1Resize(int width)
{
    return std::max(width, kMinPanelLeftside1Width);
}

QPoint keptInside(QPoint topLeft, QSize form, QSize panel)
{
    const auto keep = [](int edge, int size, int room) {
        edge = std::max(edge, kFormMargin);
        // For example, panel 300, form 100, edge 250: 250 is past 200, so the form lands at 196;
        // an edge of 1 becomes 4.
        return edge > room - size ? room - size - kFormMargin : edge;
    };
    return {keep(topLeft.x(), form.width(), panel.width()), keep(topLeft.y(), form.height(), panel.height())};
}

} // namespace marlix
