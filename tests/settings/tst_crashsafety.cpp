/*
 * Checks that a settings writer killed at any moment leaves a complete ini file. runSettingsWriter
 * loops forever, saving a friends list, a window layout and a news value for each generation. It
 * prints the generation number once all three saves succeed. The test starts it as a separate
 * process, waits for a chosen number of reports, kills it, and then reads the file back to find
 * one whole generation.
 */
#include "TestSuites.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include "TempFolder.h"
#include "platform/IniFile.h"
#include "settings/SettingsStore.h"

namespace {

constexpr int kFriendCount = 300;

QByteArray friendName(int generation, int index)
{
    return QByteArray::number(generation) + '-' + QByteArray::number(index);
}

} // namespace

int runSettingsWriter(const QString& folder)
{
    marlix::SettingsStore store({folder, folder});
    store.getinifile();
    QTextStream out(stdout);
    for (int generation = 0;; ++generation) {
        QByteArrayList friends;
        for (int i = 0; i < kFriendCount; ++i)
            friends.append('0' + friendName(generation, i));
        marlix::CloseState state;
        state.layout.top = generation;
        state.pmPositions.toTop = generation;
        state.expanded = {"2", "1", "2", "1", "2", "1", "2"};
        // A failed save ends the child with exit code 1, a normal exit that the parent's CrashExit
        // check would catch.
        if (!store.saveFriends(friends) || !store.FormClose(state) || !store.saveNews(QByteArray::number(generation)))
            return 1;
        // Printed only after every save of this generation, so each report means that generation
        // has fully reached the disk.
        out << generation << Qt::endl;
    }
}

class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLeavesAWholeFile();
};

void TestCrashSafety::killedWriterLeavesAWholeFile()
{
    for (int round = 0; round < 6; ++round) {
        QTemporaryDir folder;
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--settings-writer"), folder.path()});
        QVERIFY(writer.waitForStarted());
        // Let it get through a few rounds, a different number each time, then kill it wherever it is.
        const int roundsBeforeKill = 1 + round * 4;
        int reported = -1;
        // Rounds 0 to 5 wait for 1, 5, 9, 13, 17 and 21 reports. Round 2, for example, keeps
        // reading until the last line says 8 or more.
        while (reported + 1 < roundsBeforeKill) {
            QVERIFY2(writer.waitForReadyRead(30000), "the writer stopped reporting");
            while (writer.canReadLine())
                reported = writer.readLine().trimmed().toInt();
        }
        writer.kill();
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const QString path = folder.filePath(QStringLiteral("Marlix/marlixlobby.ini"));
        const QByteArray bytes = TempFolder::read(path);
        QVERIFY(bytes.endsWith('\n'));
        const marlix::IniFile ini(path);
        // The friends list is always one whole generation.
        QCOMPARE(ini.readInteger("Setting", "Friends", -2), kFriendCount - 1);
        // The generation is the number before the dash in entry 0. A kill can land after the last
        // report or partway into the next generation's saves, so it must be the last reported
        // generation or the one after.
        const QByteArray first = ini.readString("Friends", "0");
        const int generation = first.left(first.indexOf('-')).toInt();
        QVERIFY(generation >= reported && generation <= reported + 1);
        for (int i = 0; i < kFriendCount; ++i)
            QCOMPARE(ini.readString("Friends", QByteArray::number(i)), friendName(generation, i));
        // Every key of the completed rounds is there, whole.
        for (const char* key : {"Top", "Left", "Height", "Width", "panel_top", "panel_leftside1", "panel_createtop",
                                "panel_createleft", "Pmfromleft", "Pmfromtop", "Pmtoleft", "Pmtotop", "News"})
            QVERIFY2(ini.value("Setting", key).has_value(), key);
        QCOMPARE(ini.readString("Expanded", "ZedLadder"), QByteArray("2"));
        QVERIFY(ini.readInteger("Setting", "News", -1) >= reported);
    }
}

QObject* makeTestCrashSafety()
{
    return new TestCrashSafety;
}

#include "tst_crashsafety.moc"
