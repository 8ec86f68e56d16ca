/*
 * Checks the sounds the player carries as resources. Each built-in wave must be mono PCM at its
 * listed rate and sample size and last between 0.2 and 1.5 seconds. Names resolve without regard
 * to case, a path-like name resolves to nothing, and a second play replaces the sound still
 * playing.
 */
#include <QFile>
#include <QTest>
#include <QtEndian>

#include "platform/SoundPlayer.h"

using namespace marlix;

class TestSounds : public QObject
{
    Q_OBJECT
private slots:
    void builtInWaves_data();
    void builtInWaves();
    void namesMatchWithoutCase();
    void newSoundCutsOffThePlayingOne();
};

void TestSounds::builtInWaves_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::newRow("enteralert") << "enteralert" << 12500 << 8;
    QTest::newRow("friends") << "friends" << 44100 << 16;
    QTest::newRow("news") << "news" << 8000 << 8;
    QTest::newRow("private") << "private" << 44100 << 16;
    QTest::newRow("tourney") << "tourney" << 11025 << 8;
}

// Mono PCM in the RIFF WAVE layout, short enough to be a signal and not music.
void TestSounds::builtInWaves()
{
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFile file(SoundPlayer::resourceOf(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray wave = file.readAll();
    // The offsets below assume the 44-byte header: a 16-byte fmt chunk followed directly by the
    // data chunk header.
    QVERIFY(wave.size() > 44);
    QCOMPARE(wave.first(4), QByteArray("RIFF"));
    QCOMPARE(wave.mid(8, 8), QByteArray("WAVEfmt "));
    const auto* bytes = reinterpret_cast<const uchar*>(wave.constData());
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 20), quint16(1)); // PCM
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 22), quint16(1)); // mono
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 24), quint32(rate));
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 34), quint16(bits));
    // Offset 40 is the data chunk size in bytes. For example, at 44100 Hz and 16 bits a second
    // takes 88200 bytes, so 44100 data bytes would last 0.5 s.
    const double seconds = double(qFromLittleEndian<quint32>(bytes + 40)) / (rate * bits / 8);
    QVERIFY2(seconds > 0.2 && seconds < 1.5, qPrintable(QString::number(seconds)));
}

void TestSounds::namesMatchWithoutCase()
{
    QCOMPARE(SoundPlayer::resourceOf(QStringLiteral("PRIVATE")), QStringLiteral(":/sounds/private.wav"));
    QCOMPARE(SoundPlayer::resourceOf(QStringLiteral("EnterAlert")), QStringLiteral(":/sounds/enteralert.wav"));
    // A name that climbs out of the sounds folder resolves to an empty path, and playing an
    // unknown name leaves nothing playing.
    QCOMPARE(SoundPlayer::resourceOf(QStringLiteral("../private")), QString());
    SoundPlayer player;
    player.play(QStringLiteral("nothing"));
    QCOMPARE(player.playing(), QString());
}

void TestSounds::newSoundCutsOffThePlayingOne()
{
    SoundPlayer player;
    player.play(QStringLiteral("friends"));
    player.play(QStringLiteral("news"));
    // Without an audio output nothing plays, and nothing waits for it.
    if (player.playing().isEmpty())
        QSKIP("no audio output here");
    // playing() reports the path without the leading ':' that resourceOf returns.
    QCOMPARE(player.playing(), QStringLiteral("/sounds/news.wav"));
}

QTEST_MAIN(TestSounds)
#include "tst_sounds.moc"
