#pragma once

#include <QRect>
#include <QSize>

namespace marlix {

class IniFile;

// The main window's layout as the settings file keeps it ("Setting" section). Bounds are the
// window's outer bounds, frame included.
struct WindowLayout
{
    int top = 2;
    int left = 3;
    int width = 772;
    int height = 561;
    int panelTop = 258;       // height of panel_top
    int panelLeftside1 = 232; // width of panel_leftside1
    int panelCreateTop = 42;
    int panelCreateLeft = 19;

    // Only when boundsFit(): a rectangle's far edge must be an int as well.
    QRect bounds() const { return {left, top, width, height}; }
    // The file may hold any int; far edges beyond the int range are no place for a window.
    bool boundsFit() const;
    void setBounds(const QRect& rect);

    bool operator==(const WindowLayout& other) const;
    bool operator!=(const WindowLayout& other) const { return !(*this == other); }
};

// The eight keys, each with its default when missing or not a number.
WindowLayout RestoreFormPositionGlobal(const IniFile& ini);

// The bounds the window opens with before the saved layout is applied: 880 x 660 on large screens,
// 750 x 550 on middle ones, else the design size; centred across, a quarter down.
QRect startingBounds(const QRect& screen);
// Whether bounds lie on the screen, allowing the frame (frame = the width and height of a sizeable
// window frame) to hang over the edges.
bool isOnScreen(const QRect& bounds, const QRect& screen, const QSize& frame);
// What FormShow ends with: the restored bounds when they are on screen, else the starting bounds.
QRect formShowBounds(const QRect& restored, const QRect& screen, const QSize& frame);

// The smallest the window and its panes may become.
constexpr int kMinClientWidth = 764;
constexpr int kMinClientHeight = 446;
constexpr int kMinPanelTopHeight = 77;
constexpr int kMinPanelBottomHeight = 60;
constexpr int kMinPanelLeftside1Width = 232;
// The right side holds the room, its chat and its games: dragged narrower it would vanish, and a
// vanished side would be saved and come back so at the next start.
constexpr int kMinPanelRightsideWidth = 320;

// Each rule returns the size the element must take after a resize. The window carries them as the
// minimum sizes of its widgets (the constants above), so Qt applies them at every resize, drag and
// restored layout.
QSize FormResize(const QSize& clientSize);
int panel_topResize(int height);
int panel_bottomResize(int height);
int panel_leftside1Resize(int width);

// A form dragged over a panel (the announcement form, the hosting help) lands inside it, this far
// from its edges.
constexpr int kFormMargin = 4;
QPoint keptInside(QPoint topLeft, QSize form, QSize panel);

} // namespace marlix
