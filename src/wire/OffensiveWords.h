#pragma once

#include <array>

#include <QByteArrayView>

namespace marlix {

// Words the lobby keeps out of user names and chat, in lower case. An entry with a blank on each side
// is a short word that also occurs inside harmless ones, so it counts only as a whole word.
extern const std::array<QByteArrayView, 37> OffensiveWords;

} // namespace marlix
