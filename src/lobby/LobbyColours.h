#pragma once

#include <QColor>

namespace marlix {

// The colours the lobby writes its notices in and draws its players' names in.
inline const QColor kBlue{0x00, 0x00, 0xFF};  // notices about friends and rooms; an online friend's name
inline const QColor kNavy{0x00, 0x00, 0x80};  // other arrival notices; a name in the main lobby
inline const QColor kGreen{0x00, 0x80, 0x00}; // a name in the room the user is in

} // namespace marlix
