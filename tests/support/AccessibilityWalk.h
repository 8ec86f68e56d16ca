#pragma once

#include <QStringList>

class QObject;

namespace marlix::test {

// Walks the accessible tree of a window as a screen reader sees it and lists what a screen reader
// user could not use:
// - a control announced without a name: buttons, boxes, edits, lists, trees and their rows, menu
//   items, pictures and every text pane a player can move into; an input (edit, combo box, spin
//   box) whose only name is the value it holds counts as nameless;
// - a window met as something else than a window, a dialog or an alert (a message box), such as
//   the "filler" a plain widget reads as, or one without its caption;
// - a switch without a state: a check box or radio button that cannot be checked, a page tab that
//   cannot be selected, or a button whose state is only in its text ("On", "Off").
// Hidden controls count as well, since a hidden panel comes up later with its controls as they
// are. Each is given as its path of object names (class names where a widget has none, row numbers
// for rows), its role and what is wrong.
QStringList accessibilityFaults(QObject* window);

} // namespace marlix::test
