/*
 * Maps a sound name, ignoring case, to its built-in wav resource. Each resource gets one
 * QSoundEffect, made on first use and kept for reuse. Playing stops the current effect before
 * starting the new one, and m_current remembers it for playing().
 */
#include "platform/SoundPlayer.h"

#include <array>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace marlix {

Q_LOGGING_CATEGORY(lcSound, "marlix.sound")

namespace {

constexpr std::array<const char*, 5> kSounds{"enteralert", "friends", "news", "private", "tourney"};

} // namespace

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

SoundPlayer::~SoundPlayer() = default;

QString SoundPlayer::resourceOf(const QString& name)
{
    const QString lower = name.toLower();
    for (const char* sound : kSounds) {
        if (lower == QLatin1String(sound))
            return QStringLiteral(":/sounds/") + lower + QStringLiteral(".wav");
    }
    return {};
}

QSoundEffect* SoundPlayer::effect(const QString& resource)
{
    // The reference into the hash lets the first lookup of a resource add an empty slot, which is
    // filled here.
    QSoundEffect*& effect = m_effects[resource];
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl(QStringLiteral("qrc") + resource));
    }
    return effect;
}

void SoundPlayer::play(const QString& name)
{
    const QString resource = resourceOf(name);
    if (resource.isEmpty()) {
        qCWarning(lcSound, "no sound named %s", qUtf8Printable(name));
        return;
    }
    qCDebug(lcSound, "play %s", qUtf8Printable(name));
    // Without an audio output no effect is made, and m_current and its sound are left as they
    // were.
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    if (m_current)
        m_current->stop();
    m_current = effect(resource);
    m_current->play();
}

QString SoundPlayer::playing() const
{
    return m_current && m_current->isPlaying() ? m_current->source().path() : QString();
}

} // namespace marlix
