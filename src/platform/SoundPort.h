#pragma once

#include <QString>

namespace marlix {

// Plays one of the built-in sounds by its lower-case name ("friends", "enteralert", ...).
class SoundPort
{
public:
    virtual ~SoundPort() = default;
    virtual void play(const QString& name) = 0;
};

} // namespace marlix
