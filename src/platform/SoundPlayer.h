#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include "platform/SoundPort.h"

class QSoundEffect;

namespace marlix {

Q_DECLARE_LOGGING_CATEGORY(lcSound)

// Plays the five built-in sounds at once, without waiting for them to end; a new sound cuts off
// the one playing. On a machine without an audio output nothing is played (and nothing waits).
class SoundPlayer : public QObject, public SoundPort
{
    Q_OBJECT
public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // The built-in resource of a sound name (matched without regard to case), or empty.
    static QString resourceOf(const QString& name);

    void play(const QString& name) override;
    // The sound that was started last and not cut off, or empty.
    QString playing() const;

private:
    QSoundEffect* effect(const QString& resource);

    QHash<QString, QSoundEffect*> m_effects;
    QSoundEffect* m_current = nullptr;
};

} // namespace marlix
