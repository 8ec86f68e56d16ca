#pragma once

#include <optional>

#include <QString>
#include <QUrl>

namespace marlix {

// The lobby web site as given on the command line or in the build: an http or https address with a
// host. Its path gets a closing "/" so that the catalogue's download paths resolve below it.
std::optional<QUrl> parseSiteAddress(const QString& text);

} // namespace marlix
