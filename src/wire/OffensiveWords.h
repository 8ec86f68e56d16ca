#pragma once

#include <array>

#include <QByteArrayView>

namespace marlix {

// Words the lobby keeps out of user names, in lower case, each refused wherever it stands inside the
// lower-case name. No entry holds a blank: a user name cannot, so such an entry would never match.
extern const std::array<QByteArrayView, 37> OffensiveWords;

} // namespace marlix
