#pragma once

#include <QLoggingCategory>

#include "platform/SoundPort.h"

namespace marlix {

Q_DECLARE_LOGGING_CATEGORY(lcSound)

// The sounds the lobby asks for. The program has no audio output yet, so each request is only
// logged (category "marlix.sound"), never pretended to be played.
class SoundRequests : public SoundPort
{
public:
    void play(const QString& name) override;
};

} // namespace marlix
