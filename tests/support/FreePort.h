#pragma once

#include <QtGlobal>

namespace marlix::test {

// A TCP port nobody has bound at the moment of asking, below the range the system numbers its own
// sockets from: another program may still take it before the caller binds it, but only one that
// asks for that port by number.
quint16 freeLoopbackPort();

} // namespace marlix::test
