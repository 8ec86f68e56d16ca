/*
 * Logs each sound request under marlix.sound at debug level; nothing plays.
 */
#include "SoundRequests.h"

namespace marlix {

Q_LOGGING_CATEGORY(lcSound, "marlix.sound")

void SoundRequests::play(const QString& name)
{
    qCDebug(lcSound, "play %s", qUtf8Printable(name));
}

} // namespace marlix
