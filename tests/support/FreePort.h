#pragma once

#include <QtGlobal>

namespace marlix::test {

// A loopback TCP port nobody listens on at the moment of asking; another program may still take it
// before the caller binds it.
quint16 freeLoopbackPort();

} // namespace marlix::test
