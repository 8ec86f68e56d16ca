#pragma once

#include <QStringList>

class QObject;

namespace marlix::test {

// Walks the accessible tree of a window as a screen reader sees it and lists every control that
// would be announced without a name: buttons, boxes, edits, lists, trees and their rows, menu
// items, pictures and every text pane a player can move into. Hidden controls count as well, since
// a hidden panel comes up later with its controls as they are. Each is given as its path of object
// names (class names where a widget has none, row numbers for rows) and its role.
QStringList namelessControls(QObject* window);

} // namespace marlix::test
