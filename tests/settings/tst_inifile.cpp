/*
 * Pins down how IniFile reads, writes and fails. Table-driven slots put raw content into a file in
 * a shared TempFolder, open an IniFile on it and compare value, readString and readInteger
 * results. Other table slots apply writes one at a time and compare the bytes on disk. The
 * remaining slots check that rejected values, failed group writes, a missing folder or an
 * unreadable path leave both the file and the object's view unchanged. They also check that
 * rewrites keep existing permissions and that fresh files are restricted.
 */
#include "TestSuites.h"

#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "TempFolder.h"
#include "platform/IniFile.h"

using marlix::IniEntry;
using marlix::IniFile;

// Lets a data column hold std::optional<QByteArray>; the empty optional means the key must be
// absent.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

using Writes = QList<QByteArrayList>; // each: section, key, value

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void readInteger_data();
    void readInteger();
    void write_data();
    void write();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void lineBreakIsRefusedAndNothingChanges();
    void groupWritesAllOrNothing();
    void inTurnKeepsKeysBeforeAFailure();
    void failedDiskWriteIsReportedAndUndone();
    void fileThatCannotBeReadIsNotReplaced();
    void permissions();

private:
    // One folder lives for the whole test object, so each slot uses its own file name, and slots
    // that need a fresh file remove it first.
    TempFolder m_folder;
};

void TestIniFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<std::optional<QByteArray>>("expected");

    const QByteArray file = "[Setting]\nName=ann\n";
    QTest::newRow("plain") << file << QByteArray("Setting") << QByteArray("Name") << std::optional<QByteArray>("ann");
    QTest::newRow("section and key in another case")
        << file << QByteArray("sETTING") << QByteArray("NAME") << std::optional<QByteArray>("ann");
    QTest::newRow("missing key") << file << QByteArray("Setting") << QByteArray("Save") << std::optional<QByteArray>();
    QTest::newRow("missing section") << file << QByteArray("Friends") << QByteArray("Name")
                                     << std::optional<QByteArray>();
    QTest::newRow("blanks around key and value dropped")
        << QByteArray("[Setting]\n  Name \t=  ann lee \t\n") << QByteArray("Setting") << QByteArray("Name")
        << std::optional<QByteArray>("ann lee");
    // A value wrapped in a matching pair of quotes loses them but keeps the blanks inside; a
    // mismatched pair is left as written.
    QTest::newRow("double quotes lost") << QByteArray("[S]\nk=\" a b \"\n") << QByteArray("S") << QByteArray("k")
                                        << std::optional<QByteArray>(" a b ");
    QTest::newRow("single quotes lost") << QByteArray("[S]\nk='x'\n") << QByteArray("S") << QByteArray("k")
                                        << std::optional<QByteArray>("x");
    QTest::newRow("unpaired quotes kept")
        << QByteArray("[S]\nk=\"x'\n") << QByteArray("S") << QByteArray("k") << std::optional<QByteArray>("\"x'");
    QTest::newRow("value holds =") << QByteArray("[S]\nk=a=b\n") << QByteArray("S") << QByteArray("k")
                                   << std::optional<QByteArray>("a=b");
    // An empty value still counts as present: value gives an empty array rather than no value, and
    // readString does not fall back to its default.
    QTest::newRow("empty value is there")
        << QByteArray("[S]\nk=\n") << QByteArray("S") << QByteArray("k") << std::optional<QByteArray>("");
    QTest::newRow("comment is no key") << QByteArray("[S]\n;k=1\n") << QByteArray("S") << QByteArray(";k")
                                       << std::optional<QByteArray>();
    // A key above the first section header belongs to no section, so looking it up under S finds
    // nothing.
    QTest::newRow("key before any section is in none")
        << QByteArray("k=1\n[S]\n") << QByteArray("S") << QByteArray("k") << std::optional<QByteArray>();
    QTest::newRow("first of two keys wins")
        << QByteArray("[S]\nk=1\nK=2\n") << QByteArray("S") << QByteArray("k") << std::optional<QByteArray>("1");
    // The later header [s] matches S case-insensitively, but lookups search only the first S
    // section, so b stays unseen.
    QTest::newRow("first of two sections wins")
        << QByteArray("[S]\na=1\n[T]\n[s]\nb=2\n") << QByteArray("S") << QByteArray("b") << std::optional<QByteArray>();
    QTest::newRow("CR LF lines") << QByteArray("[S]\r\nk=v\r\n") << QByteArray("S") << QByteArray("k")
                                 << std::optional<QByteArray>("v");
    QTest::newRow("no line end at the end")
        << QByteArray("[S]\nk=v") << QByteArray("S") << QByteArray("k") << std::optional<QByteArray>("v");
    QTest::newRow("blanks inside section brackets")
        << QByteArray("[ S ]\nk=v\n") << QByteArray("S") << QByteArray("k") << std::optional<QByteArray>("v");
    QTest::newRow("byte-order mark before the first section")
        << QByteArray("\xEF\xBB\xBF[S]\nk=v\n") << QByteArray("S") << QByteArray("k") << std::optional<QByteArray>("v");
    QTest::newRow("Windows-1252 bytes") << QByteArray("[S]\nk=\xE9t\xE9\n") << QByteArray("S") << QByteArray("k")
                                        << std::optional<QByteArray>("\xE9t\xE9");
    // Values longer than 2047 bytes are cut there rather than rejected: 3000 x characters read
    // back as 2047.
    QTest::newRow("read up to 2047 characters")
        << "[S]\nk=" + QByteArray(3000, 'x') + "\n"
        << QByteArray("S") << QByteArray("k") << std::optional<QByteArray>(QByteArray(2047, 'x'));
}

void TestIniFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(std::optional<QByteArray>, expected);
    const QString path = m_folder.path("read.ini");
    TempFolder::write(path, content);
    const IniFile ini(path);
    QCOMPARE(ini.value(section, key), expected);
    // readString must agree with value and return the default only when the key is missing.
    QCOMPARE(ini.readString(section, key, "default"), expected.value_or("default"));
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("number") << QByteArray("k=561") << 561;
    QTest::newRow("negative") << QByteArray("k=-1") << -1;
    QTest::newRow("blanks around") << QByteArray("k=  12  ") << 12;
    QTest::newRow("not a number") << QByteArray("k=xyz") << 7;
    QTest::newRow("number and more") << QByteArray("k=12px") << 7;
    QTest::newRow("empty") << QByteArray("k=") << 7;
    // A number that overflows int counts as not a number and yields the default 7 rather than a
    // wrapped value.
    QTest::newRow("too large for an int") << QByteArray("k=99999999999") << 7;
    QTest::newRow("missing") << QByteArray("other=1") << 7;
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    const QString path = m_folder.path("integer.ini");
    TempFolder::write(path, "[S]\n" + stored + "\n");
    QCOMPARE(IniFile(path).readInteger("S", "k", 7), expected);
}

void TestIniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << QByteArray() << Writes{{"Setting", "Name", "ann"}}
                              << QByteArray("[Setting]\nName=ann\n");
    // Replacing a key keeps its existing spelling (NAME) and its place, but rewrites the line
    // without the surrounding blanks.
    QTest::newRow("replaced where it stands, key spelling, comments and order kept")
        << QByteArray("; remembered login\n[Setting]\nsave = false\n  NAME =  bob  \nTop=2\n")
        << Writes{{"setting", "Name", "ann"}}
        << QByteArray("; remembered login\n[Setting]\nsave = false\nNAME=ann\nTop=2\n");
    // The new key goes right after Top=2, before the blank line and comment that lead into
    // [Friends], so those stay with the next section.
    QTest::newRow("appended after the section's last key, before what leads into the next")
        << QByteArray("[Setting]\nTop=2\n\n; lists\n[Friends]\n0=ann\n") << Writes{{"Setting", "Left", "3"}}
        << QByteArray("[Setting]\nTop=2\nLeft=3\n\n; lists\n[Friends]\n0=ann\n");
    QTest::newRow("key into a section without keys")
        << QByteArray("[Friends]\n[Setting]\nTop=2\n") << Writes{{"Friends", "0", "ann"}}
        << QByteArray("[Friends]\n0=ann\n[Setting]\nTop=2\n");
    QTest::newRow("new section at the end") << QByteArray("[Setting]\nTop=2\n") << Writes{{"Expanded", "Word", "2"}}
                                            << QByteArray("[Setting]\nTop=2\n[Expanded]\nWord=2\n");
    QTest::newRow("unterminated last line gets its line end")
        << QByteArray("[Setting]\nTop=2") << Writes{{"Setting", "Left", "3"}, {"Favs", "0", "Card Night"}}
        << QByteArray("[Setting]\nTop=2\nLeft=3\n[Favs]\n0=Card Night\n");
    // Replaced and added lines both follow the line ending already used in the file.
    QTest::newRow("CR LF file stays CR LF")
        << QByteArray("[Setting]\r\nTop=2\r\n") << Writes{{"Setting", "Top", "5"}, {"Setting", "Left", "3"}}
        << QByteArray("[Setting]\r\nTop=5\r\nLeft=3\r\n");
    QTest::newRow("only the first of two equal keys changes")
        << QByteArray("[S]\nk=1\nk=2\n") << Writes{{"S", "K", "9"}} << QByteArray("[S]\nk=9\nk=2\n");
    // Reading drops blanks at the edges, so the writer must quote this value; the quotes come off
    // again when it is read.
    QTest::newRow("a value that would lose its blanks is quoted")
        << QByteArray("[S]\n") << Writes{{"S", "k", " 0ab "}} << QByteArray("[S]\nk=\" 0ab \"\n");
    QTest::newRow("lines that are no keys stay")
        << QByteArray("[S]\ngarbage line\nk=1\n") << Writes{{"S", "k", "2"}} << QByteArray("[S]\ngarbage line\nk=2\n");
}

void TestIniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(Writes, writes);
    QFETCH(QByteArray, after);
    const QString path = m_folder.path("write.ini");
    QFile::remove(path);
    // An empty before means no file at all, so the new file case starts from a missing path.
    if (!before.isEmpty())
        TempFolder::write(path, before);
    IniFile ini(path);
    for (const QByteArrayList& write : writes) {
        const marlix::IniWriteResult result = ini.writeString(write[0], write[1], write[2]);
        QVERIFY2(result.ok, qPrintable(result.errorString));
        // Every write is on the disk before the next begins.
        QCOMPARE(IniFile(path).value(write[0], write[1]), std::optional<QByteArray>(write[2]));
    }
    QCOMPARE(TempFolder::read(path), after);
}

void TestIniFile::valueRoundTrip_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("leading blank") << QByteArray(" abc");
    QTest::newRow("trailing blank") << QByteArray("abc ");
    QTest::newRow("only blanks") << QByteArray("   ");
    QTest::newRow("tab at an end") << QByteArray("\tabc");
    // Written bare, this value would read back as abc, so it too must be quoted to survive the
    // round trip.
    QTest::newRow("in double quotes") << QByteArray("\"abc\"");
    QTest::newRow("in single quotes") << QByteArray("'abc'");
    QTest::newRow("one quote") << QByteArray("\"");
    QTest::newRow("quote and blank") << QByteArray("\" ");
    QTest::newRow("equals signs") << QByteArray("==a=");
    QTest::newRow("comment and section marks") << QByteArray(";[x]");
    QTest::newRow("high bytes") << QByteArray("\xE9\xFF\x80");
}

void TestIniFile::valueRoundTrip()
{
    QFETCH(QByteArray, value);
    const QString path = m_folder.path("roundtrip.ini");
    QFile::remove(path);
    QVERIFY(IniFile(path).writeString("S", "k", value).ok);
    // Writing a second key after the first checks that the stored value ends its line cleanly and
    // leaves what follows intact.
    QVERIFY(IniFile(path).writeString("S", "after", "x").ok);
    const IniFile reread(path);
    QCOMPARE(reread.value("S", "k"), std::optional<QByteArray>(value));
    QCOMPARE(reread.value("S", "after"), std::optional<QByteArray>("x"));
}

void TestIniFile::lineBreakIsRefusedAndNothingChanges()
{
    const QString path = m_folder.path("linebreak.ini");
    const QByteArray before = "[Setting]\nNews=1\n";
    TempFolder::write(path, before);
    IniFile ini(path);
    for (const QByteArray& value :
         {QByteArray("2\n[Setting]\nPassword=x"), QByteArray("a\rb"), QByteArray("a\0b", 3)}) {
        const marlix::IniWriteResult result = ini.writeString("Setting", "News", value);
        QVERIFY(!result.ok);
        QVERIFY(!result.errorString.isEmpty());
        QCOMPARE(TempFolder::read(path), before);
        QCOMPARE(ini.value("Setting", "News"), std::optional<QByteArray>("1"));
    }
    // A refused write leaves the object usable: the next clean write replaces the key in place.
    QVERIFY(ini.writeString("Setting", "News", "2").ok);
    QCOMPARE(TempFolder::read(path), QByteArray("[Setting]\nNews=2\n"));
}

void TestIniFile::groupWritesAllOrNothing()
{
    const QString path = m_folder.path("group.ini");
    TempFolder::write(path, "[Setting]\nFriends=0\n[Friends]\n0=ann\n");
    IniFile ini(path);
    // The third pair is invalid, so none of the three may land, not even the two valid pairs
    // before it.
    const marlix::IniWriteResult refused =
        ini.writeAll({{"Setting", "Friends", "1"}, {"Friends", "0", "bob"}, {"Friends", "1", "bad\nname"}});
    QVERIFY(!refused.ok);
    QCOMPARE(TempFolder::read(path), QByteArray("[Setting]\nFriends=0\n[Friends]\n0=ann\n"));
    QVERIFY(ini.writeAll({{"Setting", "Friends", "1"}, {"Friends", "0", "bob"}, {"Friends", "1", "cy"}}).ok);
    // Accepted together, Friends=1 replaces the old value in place and the new key 1 follows 0=bob
    // in its section.
    QCOMPARE(TempFolder::read(path), QByteArray("[Setting]\nFriends=1\n[Friends]\n0=bob\n1=cy\n"));
}

void TestIniFile::inTurnKeepsKeysBeforeAFailure()
{
    const QString path = m_folder.path("inturn.ini");
    QFile::remove(path);
    IniFile ini(path);
    // writeInTurn applies pairs one by one: a and b are on disk when c fails, and d is never
    // tried.
    const marlix::IniWriteResult result =
        ini.writeInTurn({{"S", "a", "1"}, {"S", "b", "2"}, {"S", "c", "x\ny"}, {"S", "d", "4"}});
    QVERIFY(!result.ok);
    QCOMPARE(TempFolder::read(path), QByteArray("[S]\na=1\nb=2\n"));
}

void TestIniFile::failedDiskWriteIsReportedAndUndone()
{
    // The folder is gone, as when the settings folder could not be made: the write cannot reach the disk.
    const QString path = m_folder.path("missing-folder/settings.ini");
    IniFile ini(path);
    const marlix::IniWriteResult result = ini.writeString("Setting", "Name", "ann");
    QVERIFY(!result.ok);
    QVERIFY(!result.errorString.isEmpty());
    // The object still says what the (absent) file holds, so no later write carries the lost key along.
    QCOMPARE(ini.value("Setting", "Name"), std::optional<QByteArray>());
    // Once the folder exists the next write succeeds. The file holds only Top because the failed
    // Name never entered the object's view.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(ini.writeString("Setting", "Top", "2").ok);
    QCOMPARE(TempFolder::read(path), QByteArray("[Setting]\nTop=2\n"));
}

void TestIniFile::fileThatCannotBeReadIsNotReplaced()
{
    // A folder in the file's place stands for any file that is there but cannot be read.
    const QString path = m_folder.path("unreadable.ini");
    // A folder made at the file's path puts something there that cannot be read as a file.
    QVERIFY(QDir().mkpath(path));
    IniFile ini(path);
    // Reading falls back to the default, and writing must fail rather than replace what stands at
    // the path; the folder is still there afterwards.
    QCOMPARE(ini.readInteger("Setting", "Top", 2), 2);
    QVERIFY(!ini.writeString("Setting", "Top", "5").ok);
    QVERIFY(QFileInfo(path).isDir());
}

void TestIniFile::permissions()
{
    const QString fresh = m_folder.path("fresh.ini");
    // A fresh file holding a password must be neither readable by group or others nor writable by
    // others.
    QVERIFY(IniFile(fresh).writeString("Setting", "Password", "x").ok);
    QCOMPARE(QFileInfo(fresh).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
             QFileDevice::Permissions());

    const QString shared = m_folder.path("shared.ini");
    TempFolder::write(shared, "[S]\n");
    const QFileDevice::Permissions chosen = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(shared, chosen));
    QVERIFY(IniFile(shared).writeString("S", "k", "v").ok);
    // The mask 0xF0FF drops Qt's ReadUser, WriteUser and ExeUser bits, which describe the current
    // user's access rather than the file's mode. The owner, group and other bits must come through
    // the rewrite unchanged.
    QCOMPARE(QFileInfo(shared).permissions() & 0xF0FF, chosen & 0xF0FF);
}

QObject* makeTestIniFile()
{
    return new TestIniFile;
}

#include "tst_inifile.moc"
