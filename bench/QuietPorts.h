#pragma once

#include <QString>

#include "platform/Prompter.h"
#include "platform/SoundPort.h"

namespace marlix::bench {

// Ports that swallow everything: no sound, no box; every question is answered No.
struct Quiet : SoundPort, Prompter
{
    void play(const QString&) override {}
    void showMessage(const QString&) override {}
    bool askYesNo(const QString&) override { return false; }
    QString askSaveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace marlix::bench
