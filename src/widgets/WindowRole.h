#pragma once

#include <QAccessible>

class QWidget;

namespace marlix::ui {

// Qt reads a window built on a plain QWidget as a "filler" without a name, so a screen reader never
// announces it as a window nor says its caption. This gives the window the window role (or the
// dialog role) with its caption as its name, and changes nothing else about it. Call it first in
// the window's constructor, before anything asks for its accessible interface.
void readAsWindow(QWidget& window, QAccessible::Role role = QAccessible::Window);

} // namespace marlix::ui
