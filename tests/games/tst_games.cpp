/*
 * Checks the game catalogue and its art: the table that maps room keys to icon numbers, the order
 * of the game line-up and its featured texts, how basename strips room suffixes, and the pictures
 * held by IconLists. One IconLists made in initTestCase is shared by the icon tests. kLists pairs
 * each icon list with its count, pixel size and accessor, so one data-driven test covers every
 * list.
 */
#include <iterator>
#include <memory>
#include <set>

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "art/GameImages.h"
#include "art/IconLists.h"

using namespace marlix;

namespace {

// Game rows in the image table use lower-cased keys, so line-up names are lowered before lookup.
QByteArray lower(const char* name)
{
    return QByteArray(name).toLower();
}

// The pixels of an image as one value, so sets can tell pictures apart.
QByteArray pixels(const QImage& image)
{
    // Converting first makes the same picture compare equal whatever format it was stored in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    return QByteArray(reinterpret_cast<const char*>(argb.constBits()), argb.sizeInBytes());
}

struct IconList
{
    const char* name;
    int count;
    QSize size;
    // Pointer to the IconLists accessor that returns the picture at an index.
    const QImage& (IconLists::*get)(int) const;
};

const IconList kLists[] = {
    {"level", IconLists::kLevelIconCount, {20, 20}, &IconLists::levelIcon},
    {"game", kGameImageCount, {16, 16}, &IconLists::gameIcon},
    {"system", IconLists::SystemIconCount, {16, 16}, &IconLists::systemIcon},
    {"status", IconLists::StatusIconCount, {16, 16}, &IconLists::statusIcon},
    {"connection", IconLists::ConnectionImageCount, {48, 26}, &IconLists::connectionImage},
    {"featured", kFeaturedCount, {200, 100}, &IconLists::featuredImage},
};

} // namespace

class TestGames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tableShape();
    void gameKeysTakeConsecutiveNumbers();
    void lookup_data();
    void lookup();
    void lineUpNamesAreIdentifiers();
    void featuredTexts();
    void basename_data();
    void basename();

    void iconList_data();
    void iconList();
    void outOfRangeIndexes();
    void backgroundsAreTransparent();

private:
    std::unique_ptr<IconLists> m_icons;
};

void TestGames::initTestCase()
{
    m_icons = std::make_unique<IconLists>();
}

void TestGames::tableShape()
{
    // Checks that keys are unique and that getgameimage agrees with every row. Non-lobby rows use
    // lower-case keys and number upward one at a time from kLobbyImage, stepping over
    // kUnknownGameImage. If the unknown icon were 11, the row after 10 would have to be 12.
    const std::vector<GameImageRow>& table = gameImageTable();
    QCOMPARE(int(table.size()), kGameImageRows);
    QCOMPARE(table.front().key, QByteArray("Lobby Chat"));
    QCOMPARE(table.front().image, kLobbyImage);

    std::set<QByteArray> keys;
    int previous = kLobbyImage;
    for (const GameImageRow& row : table) {
        QVERIFY2(keys.insert(row.key).second, row.key.constData());
        QCOMPARE(getgameimage(row.key), row.image);
        // Lobby rows are left out of the case and ordering checks.
        if (row.kind != RoomKind::Lobby) {
            QCOMPARE(row.key, row.key.toLower());
            const int expected = previous + 1 == kUnknownGameImage ? previous + 2 : previous + 1;
            QCOMPARE(row.image, expected);
            previous = row.image;
        }
    }
    // The last numbered row takes the highest icon number, so no number past the table is left
    // unused.
    QCOMPARE(previous, kGameImageCount - 1);
    QVERIFY(keys.count("adultquorvane"));
}

void TestGames::gameKeysTakeConsecutiveNumbers()
{
    // Each game's rooms follow it in a fixed order: the zuvizido room, then the zedladder room,
    // then the adult twin. A room the game lacks takes no number, so wordlark 3 is followed by
    // wordlarkzuvizido 4 and wordlarkzedladder 5.
    for (const GameInfo& game : gameLineUp()) {
        const QByteArray key = lower(game.name);
        int next = getgameimage(key);
        QVERIFY2(next != kUnknownGameImage, game.name);
        if (game.rooms & ZuvizidoRoom) {
            QCOMPARE(getgameimage(key + "zuvizido"), ++next);
        }
        if (game.rooms & ZedLadderRoom) {
            QCOMPARE(getgameimage(key + "zedladder"), ++next);
        }
        if (game.rooms & AdultTwinRoom) {
            QCOMPARE(getgameimage("adult" + key), ++next);
        }
    }
}

void TestGames::lookup_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("image");
    // Icon numbers are a contract with saved trees and menus: these pin the line-up's order.
    QTest::newRow("first game") << QByteArray("wordlark") << 3;
    QTest::newRow("its first ladder") << QByteArray("wordlarkzuvizido") << 4;
    QTest::newRow("its second ladder") << QByteArray("wordlarkzedladder") << 5;
    // Plonk has both ladder rooms, so its zedladder room is two numbers after it.
    QTest::newRow("a ladder room of the catalogue") << QByteArray("plonkzedladder") << getgameimage("plonk") + 2;
    QTest::newRow("adult twin follows its game")
        << QByteArray("adultquorvane") << getgameimage("quorvanezedladder") + 1;
    QTest::newRow("last before the gap") << QByteArray("tidewar") << 180;
    QTest::newRow("first after the gap") << QByteArray("knightmoor") << 182;
    QTest::newRow("last game") << QByteArray("racewick") << 202;
    QTest::newRow("lobby as written") << QByteArray("Lobby Chat") << kLobbyImage;
    QTest::newRow("lobby lower-cased by the caller") << QByteArray("lobby chat") << kLobbyImage;
    // Matching is exact and case-sensitive; only the two spellings listed above find the lobby.
    QTest::newRow("lobby in capitals") << QByteArray("LOBBY CHAT") << kUnknownGameImage;
    QTest::newRow("bracketed tree text") << QByteArray("[lobby chat]") << kUnknownGameImage;
    QTest::newRow("case matters") << QByteArray("Plonk") << kUnknownGameImage;
    QTest::newRow("slow room has no row") << QByteArray("plonkslow") << kUnknownGameImage;
    QTest::newRow("unknown game") << QByteArray("nosuchgame") << kUnknownGameImage;
    QTest::newRow("prefix of a key") << QByteArray("plon") << kUnknownGameImage;
    QTest::newRow("empty") << QByteArray() << kUnknownGameImage;
}

void TestGames::lookup()
{
    QFETCH(QByteArray, key);
    QFETCH(int, image);
    QCOMPARE(getgameimage(key), image);
}

void TestGames::lineUpNamesAreIdentifiers()
{
    // Names must be a letter followed by letters or digits, must be unique ignoring case, and must
    // have a non-empty title.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9]*$"));
    std::set<QByteArray> names;
    for (const GameInfo& game : gameLineUp()) {
        QVERIFY2(identifier.match(QLatin1String(game.name)).hasMatch(), game.name);
        QVERIFY2(names.insert(lower(game.name)).second, game.name);
        QVERIFY(qstrlen(game.title) > 0);
    }
    QVERIFY(names.count("quorvane"));
    QVERIFY(names.count("plonk"));
}

void TestGames::featuredTexts()
{
    QCOMPARE(getfeatureddescrip(0),
             QStringLiteral("Wordlark - Build words from a shared rack and race the clock for the longest one."));
    std::set<QString> texts;
    // Each featured text is the game's title, " - ", then a sentence ending in a full stop, and no
    // two are the same.
    for (int i = 0; i < kFeaturedCount; ++i) {
        const GameInfo* game = featuredGame(i);
        QVERIFY(game);
        const QString text = getfeatureddescrip(i);
        QVERIFY2(text.startsWith(QLatin1String(game->title) + QLatin1String(" - ")), qPrintable(text));
        QVERIFY2(text.endsWith(QLatin1Char('.')), qPrintable(text));
        QVERIFY(texts.insert(text).second);
    }
    // Indexes outside the featured range give no game and an empty text.
    QVERIFY(!featuredGame(kFeaturedCount));
    QVERIFY(!featuredGame(-1));
    QVERIFY(getfeatureddescrip(kFeaturedCount).isEmpty());
    QVERIFY(getfeatureddescrip(-1).isEmpty());
}

void TestGames::basename_data()
{
    QTest::addColumn<QByteArray>("room");
    QTest::addColumn<QByteArray>("base");
    QTest::newRow("plain") << QByteArray("Plonk") << QByteArray("Plonk");
    QTest::newRow("adult twin") << QByteArray("ADULTQuorvane") << QByteArray("Quorvane");
    // Every "ADULT" is removed first, wherever it sits. The text is then cut at a ZUVIZIDO or
    // ZEDLADDER, which are looked for before SLOW, and everything from the suffix onward goes.
    QTest::newRow("adult anywhere, every time") << QByteArray("QuADULTorADULTvane") << QByteArray("Quorvane");
    QTest::newRow("first ladder") << QByteArray("PlonkZUVIZIDO") << QByteArray("Plonk");
    QTest::newRow("second ladder") << QByteArray("PlonkZEDLADDER") << QByteArray("Plonk");
    QTest::newRow("slow play") << QByteArray("PlonkSLOW") << QByteArray("Plonk");
    QTest::newRow("tail after the suffix goes too") << QByteArray("PlonkZUVIZIDO 2") << QByteArray("Plonk");
    QTest::newRow("ZEDLADDER wins over an earlier SLOW") << QByteArray("SLOWpokeZEDLADDER") << QByteArray("SLOWpoke");
    QTest::newRow("ZUVIZIDO wins over an earlier SLOW") << QByteArray("SLOWpokeZUVIZIDO") << QByteArray("SLOWpoke");
    QTest::newRow("adult and ladder") << QByteArray("ADULTQuorvaneZUVIZIDO") << QByteArray("Quorvane");
    // Removing ADULT here joins "ZUVIZ" and "IDO" into a suffix, which is then cut.
    QTest::newRow("removing ADULT joins a suffix") << QByteArray("PlonkZUVIZADULTIDO") << QByteArray("Plonk");
    // A suffix at the very start leaves nothing.
    QTest::newRow("suffix at the front empties it") << QByteArray("ZUVIZIDO Plonk") << QByteArray();
    QTest::newRow("case-sensitive") << QByteArray("plonkzuvizido adult") << QByteArray("plonkzuvizido adult");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestGames::basename()
{
    QFETCH(QByteArray, room);
    QFETCH(QByteArray, base);
    QCOMPARE(marlix::basename(room), base);
}

void TestGames::iconList_data()
{
    QTest::addColumn<int>("list");
    for (int i = 0; i < int(std::size(kLists)); ++i) {
        QTest::newRow(kLists[i].name) << i;
    }
}

// Every picture of a list has the list's size, and no two are the same: icons are looked at side by
// side in one list or tree. Level badges of one band differ only by their number, so this also
// fails when no font draws text.
void TestGames::iconList()
{
    QFETCH(int, list);
    const IconList& icons = kLists[list];
    QSet<QByteArray> seen;
    for (int i = 0; i < icons.count; ++i) {
        // Calls the list's accessor on the shared IconLists through the member pointer.
        const QImage& image = ((*m_icons).*icons.get)(i);
        QVERIFY2(image.size() == icons.size, qPrintable(QString::number(i)));
        QVERIFY2(!seen.contains(pixels(image)), qPrintable(QStringLiteral("icon %1 repeats another").arg(i)));
        seen.insert(pixels(image));
    }
}

void TestGames::outOfRangeIndexes()
{
    // A level above the last badge shows the last one (the server may send any number).
    QCOMPARE(&m_icons->levelIcon(999), &m_icons->levelIcon(IconLists::kLevelIconCount - 1));
    QCOMPARE(&m_icons->levelIcon(-3), &m_icons->levelIcon(0));
    // Game icon indexes out of range in either direction fall back to the unknown-game icon.
    QCOMPARE(&m_icons->gameIcon(-1), &m_icons->gameIcon(kUnknownGameImage));
    QCOMPARE(&m_icons->gameIcon(kGameImageCount), &m_icons->gameIcon(kUnknownGameImage));
    // The lobby picture is the same object as the game icon at kLobbyImage.
    QCOMPARE(&m_icons->lobbyImage(), &m_icons->gameIcon(kLobbyImage));
    // The other lists give a null image for an out-of-range index instead of falling back.
    QVERIFY(m_icons->systemIcon(IconLists::SystemIconCount).isNull());
    QVERIFY(m_icons->systemIcon(-1).isNull());
    QVERIFY(m_icons->statusIcon(IconLists::StatusIconCount).isNull());
    QVERIFY(m_icons->connectionImage(IconLists::ConnectionImageCount).isNull());
    QVERIFY(m_icons->featuredImage(kFeaturedCount).isNull());
    QVERIFY(m_icons->featuredImage(-1).isNull());
}

void TestGames::backgroundsAreTransparent()
{
    // The lists draw these onto their own background; a painted corner would show as a box.
    const QImage* corners[] = {&m_icons->levelIcon(1),  &m_icons->levelIcon(210),
                               &m_icons->gameIcon(0),   &m_icons->gameIcon(kPlayerImage),
                               &m_icons->lobbyImage(),  &m_icons->systemIcon(IconLists::UnreadMessage),
                               &m_icons->statusIcon(0), &m_icons->statusIcon(1)};
    for (const QImage* image : corners) {
        // The top-left pixel must be fully transparent.
        QCOMPARE(qAlpha(image->pixel(0, 0)), 0);
    }
}

// Unlike the download test, this one runs with a GUI application object, since the icons are drawn
// with text and fonts.
QTEST_MAIN(TestGames)
#include "tst_games.moc"
