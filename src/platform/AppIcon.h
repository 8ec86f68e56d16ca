#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>

namespace marlix {

// The program's one picture: the window's icon, the tray's idle picture and, written out at build
// time, the desktop's icons. One drawing in code, so the three never drift apart.

// The id the desktop knows the program by: the desktop file's name, the window's class and the
// software centre's component, all the same.
constexpr char kAppId[] = "example.marlix.Lobby";

// The picture at size x size pixels.
QImage appIconImage(int size);
// The same at the sizes a desktop asks for.
QIcon appIcon();
// The same as a scalable picture (SVG text).
QByteArray appIconSvg();

} // namespace marlix
