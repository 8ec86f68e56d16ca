/*
 * Turns the game catalogue the server sends into the rooms tree, the download menu, the versions
 * pane and the entry-alert list, and keeps the favourites and the featured game. vexaGames splits
 * a payload into lines and adds them to a capped buffer and its model. addgame then rebuilds the
 * tree from the whole buffer, calling addtomenu for each room, and passes lobby versions on only
 * after that loop. Download items are made once per name and indexed by m_itemByName, so
 * downloadItem and refreshInstallStates work on the same vector. Favourites live in a string model
 * decoded from cp1252 and are stored whole on each toggle.
 */
#include "GameCatalogue.h"

#include <algorithm>
#include <optional>

#include <QFileInfo>

#include "art/GameImages.h"
#include "platform/Cp1252.h"
#include "platform/Prompter.h"

namespace marlix {

namespace {

// The separator is the literal three bytes "/r/", not a carriage return.
constexpr QByteArrayView LineBreak("/r/");
constexpr int MaxLobbyVersionLength = 20;
constexpr const char* ItemPrefix = "get_";
constexpr const char* MainLobbyNode = "[Lobby Chat]";
constexpr const char* SubmenuSuffix = "games2";
constexpr const char* const HiddenRoomMarks[] = {"ADULT", "ZUVIZIDO", "ZEDLADDER", "SLOW"};

constexpr const char* FavAddedText =
    "This game will be listed under the Favorite Games List category the next time you open up The Lobby.";
constexpr const char* FavRemovedText =
    "This game will be removed from your Favorite Games List the next time you open up The Lobby.";

// The text up to the next ":", which is dropped; empty, with text unchanged, when there is none.
QByteArray nextField(QByteArrayView& text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return {};
    const QByteArray field = text.first(colon).toByteArray();
    text = text.sliced(colon + 1);
    return field;
}

// The icon of a room node. The main lobby's node reads "[Lobby Chat]" and stands for the room
// "Lobby Chat", whose icon it shows.
int roomIcon(const QByteArray& name)
{
    // Other nodes are looked up by their lowercased name.
    return getgameimage(name == MainLobbyNode ? QByteArray("lobby chat") : name.toLower());
}

// Menu names are identifiers.
bool isIdentifier(QByteArrayView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Drops every dot and reads what is left as one number, so "2.0.1" becomes 201. Any other
// non-digit gives no value.
std::optional<qlonglong> dotlessNumber(QByteArrayView version)
{
    QByteArray digits = version.toByteArray();
    digits.replace('.', QByteArray());
    bool ok = false;
    const qlonglong number = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// Matches case-insensitively on category plus "games2": "Card" finds "CardGames2" at 2, and
// "ZUVizido" finds "zuVizidoGames2" at 8. It returns -1 when nothing matches.
int submenuOf(QByteArrayView category)
{
    const QByteArray wanted = category.toByteArray().toLower() + SubmenuSuffix;
    for (int i = 0; i < int(kDownloadSubmenus.size()); ++i) {
        if (QByteArray(kDownloadSubmenus[size_t(i)].name).toLower() == wanted)
            return i;
    }
    return -1;
}

QByteArrayList favsAsBytes(const QStringList& favs)
{
    QByteArrayList rooms;
    rooms.reserve(favs.size());
    for (const QString& room : favs)
        rooms.append(toCp1252(room));
    return rooms;
}

} // namespace

CatalogueLine parseCatalogueLine(QByteArrayView line)
{
    CatalogueLine parsed;
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return parsed;
    // The tag keeps its colon, e.g. "game:".
    parsed.tag = line.first(colon + 1).toByteArray();
    QByteArrayView rest = line.sliced(colon + 1);
    // "game:Card:Foo:1.2:dl/a:b" gives category "Card", name "Foo", version "1.2" and path
    // "dl/a:b". Once a field finds no colon, the rest stays in rest and lands in path.
    parsed.category = nextField(rest);
    parsed.name = nextField(rest);
    parsed.version = nextField(rest);
    parsed.path = rest.toByteArray();
    return parsed;
}

QByteArrayList splitCatalogue(QByteArrayView payload)
{
    QByteArrayList lines;
    for (;;) {
        // "a/r/b" gives ["a", "b"]; a trailing "/r/" adds a final empty line.
        const qsizetype end = payload.indexOf(LineBreak);
        if (end < 0)
            break;
        lines.append(payload.first(end).toByteArray());
        payload = payload.sliced(end + LineBreak.size());
    }
    lines.append(payload.toByteArray());
    return lines;
}

int installState(QByteArrayView installed, QByteArrayView catalogue)
{
    if (installed.isEmpty())
        return NotInstalled;
    // Identical strings count as current before any number is read, so equal non-numeric versions
    // still match.
    if (installed == catalogue)
        return InstalledCurrent;
    const std::optional<qlonglong> have = dotlessNumber(installed);
    const std::optional<qlonglong> want = dotlessNumber(catalogue);
    // "1.2" against "1.3" compares 12 with 13 and is older; an unreadable version on either side
    // is also reported older.
    if (!have || !want)
        return InstalledOlder;
    return *have < *want ? InstalledOlder : InstalledCurrent;
}

int featuredIndexFor(const QDate& day)
{
    // 5 January gives 4 and 5 February gives 35. Anything past kFeaturedCount - 1 falls back to
    // entry 30.
    int index = day.day() - 1;
    if (day.month() % 2 == 0)
        index += 31;
    return index > kFeaturedCount - 1 ? 30 : index;
}

GameCatalogue::GameCatalogue(CataloguePorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {}

void GameCatalogue::clearGamesList()
{
    m_lines.clear();
    m_linesModel.setStringList({});
}

void GameCatalogue::loadFavs(const QByteArrayList& rooms)
{
    QStringList favs;
    favs.reserve(rooms.size());
    for (const QByteArray& room : rooms)
        favs.append(fromCp1252(room));
    m_favs.setStringList(favs);
}

bool GameCatalogue::isFavourite(QByteArrayView room) const
{
    return m_favs.stringList().contains(fromCp1252(room));
}

void GameCatalogue::vexaGames(QByteArrayView payload)
{
    const QByteArrayList received = splitCatalogue(payload);
    // A server that sends its catalogue again and again does not grow the buffer without end.
    const qsizetype room = std::max<qsizetype>(0, MaxLines - m_lines.size());
    const qsizetype taken = std::min(room, received.size());
    // The model takes a decoded copy of each kept line in the same order, so the buffer and Memo1
    // stay in step.
    QStringList shown = m_linesModel.stringList();
    for (qsizetype i = 0; i < taken; ++i) {
        m_lines.append(received[i]);
        shown.append(fromCp1252(received[i]));
    }
    m_linesModel.setStringList(shown);
    // Passes the whole buffer, not just this payload, because addgame empties the tree and
    // rebuilds it from scratch.
    addgame(m_lines);
    emit catalogueLoaded();
}

void GameCatalogue::addgame(const QByteArrayList& lines)
{
    QByteArrayList roots;
    for (const char* root : Roots)
        roots.append(root);
    m_ports.resetRoomsTree(roots);
    // The pane is rebuilt on each call, starting from the release notes and a heading.
    m_versionPane = QStringList{QLatin1String(ReleaseNotes), QString(), QStringLiteral("Current Versions"), QString()};
    QByteArrayList lobbyVersions;

    for (const QByteArray& text : lines) {
        const CatalogueLine line = parseCatalogueLine(text);
        // Ladder rooms are the name plus a suffix ("Foo" gives "FooZEDLADDER"), filed under a
        // fixed category that gives root "ZedLadder Games" and submenu 9.
        if (line.tag == "zedll:" || line.tag == "myll:") {
            const bool zed = line.tag == "zedll:";
            const QByteArray room = line.name + (zed ? "ZEDLADDER" : "ZUVIZIDO");
            addtomenu(zed ? "ZedLadder" : "ZUVizido", room, roomIcon(room), line.version, line.path);
            m_ports.addAlertGame(room);
        } else if (line.tag == "game:") {
            // Only games go into the versions pane; a node such as the main lobby's is no game.
            if (isIdentifier(line.name))
                m_versionPane.append(fromCp1252(line.name + " : Version " + line.version));
            addtomenu(line.category, line.name, roomIcon(line.name), line.version, line.path);
            m_ports.addAlertGame(line.name);
            // This game also gets an "ADULT" twin with its own icon. Its name contains a hidden
            // mark, so its download item is invisible.
            if (line.name.toLower() == "quorvane") {
                const QByteArray adult = "ADULT" + line.name;
                addtomenu(line.category, adult, getgameimage("adult" + line.name.toLower()), line.version, line.path);
                m_ports.addAlertGame(adult);
            }
        } else if (line.tag == "vers:") {
            // Only the category field is used here, cut to 20 bytes.
            lobbyVersions.append(line.category.left(MaxLobbyVersionLength));
        }
    }
    emit versionPaneChanged();
    // Only once the whole catalogue is in: the version check may ask the player and wait.
    for (const QByteArray& version : lobbyVersions)
        m_ports.lobbyVersion(version);
}

void GameCatalogue::addtomenu(QByteArrayView category, QByteArrayView room, int icon, QByteArrayView version,
                              QByteArrayView path)
{
    // Being a favourite moves only the tree node; the submenu still follows the category. A
    // category outside Roots, such as "Board", gets no tree node but can still get a download
    // item.
    const QByteArray root = isFavourite(room) ? QByteArray(FavoriteRoot) : category.toByteArray() + " Games";
    if (std::find(Roots.begin(), Roots.end(), root) != Roots.end())
        m_ports.addRoomNode(root, room, icon);

    const QByteArray name = ItemPrefix + room.toByteArray();
    const int submenu = submenuOf(category);
    // An item is made once a run, and only with a name it can be found by.
    if (submenu < 0 || !isIdentifier(room) || m_itemByName.contains(name))
        return;
    DownloadItem item;
    item.submenu = submenu;
    item.caption = room.toByteArray();
    item.name = name;
    // The state is fixed when the item is made; refreshInstallStates recomputes it later.
    item.UpdateState = checkregistry2(basename(room), version);
    item.version = version.toByteArray();
    item.path = path.toByteArray();
    item.icon = icon;
    // Hidden when the room contains any mark, matched case-sensitively, e.g. "FooZEDLADDER".
    item.visible = std::none_of(std::begin(HiddenRoomMarks), std::end(HiddenRoomMarks),
                                [room](const char* mark) { return room.contains(QByteArrayView(mark)); });
    // The index is taken before push_back, so it is the new item's position, which the signal also
    // reports.
    m_itemByName.insert(name, int(m_items.size()));
    m_items.push_back(std::move(item));
    emit downloadItemAdded(int(m_items.size()) - 1);
}

DownloadItem* GameCatalogue::downloadItem(QByteArrayView name)
{
    const auto found = m_itemByName.constFind(name.toByteArray());
    // The pointer goes into m_items, which push_back can reallocate; it must not be kept across a
    // later addtomenu.
    return found == m_itemByName.constEnd() ? nullptr : &m_items[size_t(*found)];
}

bool GameCatalogue::checkregistry(QByteArrayView baseName)
{
    const QString path = QString::fromLocal8Bit(m_ports.installRecord(baseName).installPath);
    // On failure m_gamepath keeps the previously found program.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    m_gamepath = path;
    return true;
}

int GameCatalogue::checkregistry2(QByteArrayView baseName, QByteArrayView version) const
{
    return installState(m_ports.installRecord(baseName).version, version);
}

void GameCatalogue::refreshInstallStates()
{
    for (DownloadItem& item : m_items)
        item.UpdateState = checkregistry2(basename(QByteArrayView(item.caption)), item.version);
}

void GameCatalogue::menu_favsClick(QByteArrayView room)
{
    if (room.isEmpty())
        return;
    QStringList favs = m_favs.stringList();
    const QString text = fromCp1252(room);
    // Toggles: an existing entry is removed, otherwise one is appended, and the player is told
    // which happened.
    if (favs.removeOne(text)) {
        m_ports.prompter.showMessage(QLatin1String(FavRemovedText));
    } else {
        favs.append(text);
        m_ports.prompter.showMessage(QLatin1String(FavAddedText));
    }
    m_favs.setStringList(favs);
    // The settings file always receives the complete list, re-encoded to cp1252.
    m_ports.storeFavs(favsAsBytes(favs));
}

QUrl GameCatalogue::descriptionPage(QByteArrayView room) const
{
    QByteArray game = room.toByteArray();
    const QByteArray upper = game.toUpper();
    // Cuts at the ladder suffix and strips "ADULT", so "FooZEDLADDER" and "ADULTfoo" both lead to
    // "foo".
    qsizetype ladder = upper.indexOf("ZEDLADDER");
    if (ladder < 0)
        ladder = upper.indexOf("ZUVIZIDO");
    if (ladder >= 0)
        game.truncate(ladder);
    game.replace("ADULT", QByteArray());
    const QByteArray page = game.toLower();
    // Only a game's name makes a page address: nothing else can leave the site's folder or add a query.
    const bool usable = std::any_of(page.begin(), page.end(), [](char c) { return c != ' '; }) &&
                        std::all_of(page.begin(), page.end(), [](char c) {
                            return c == ' ' || isIdentifier({&c, 1});
                        });
    if (!usable)
        return {};
    // "foo" resolves to the site plus "foo/foo.html". Spaces are percent-encoded.
    const QByteArray segment = QUrl::toPercentEncoding(QString::fromLatin1(page));
    return m_ports.site.resolved(QUrl::fromEncoded(segment + '/' + segment + ".html"));
}

void GameCatalogue::ViewGameDescription1Click(QByteArrayView room)
{
    const QUrl page = descriptionPage(room);
    // An unusable name gives an empty, invalid URL, so nothing opens.
    if (page.isValid())
        m_ports.openUrl(page);
}

void GameCatalogue::Image9Click()
{
    m_ports.openUrl(m_ports.site.resolved(QUrl(QLatin1String(CommunityPage))));
}

void GameCatalogue::LearnMoreAboutLadderGames1Click()
{
    m_ports.openUrl(m_ports.site.resolved(QUrl(QLatin1String(LadderPage))));
}

void GameCatalogue::getfeaturedimage(const QDate& today)
{
    m_featuredIndex = featuredIndexFor(today);
    emit featuredChanged(m_featuredIndex);
}

void GameCatalogue::image_featuredClick()
{
    // Every entry comes round in turn.
    m_featuredIndex = (m_featuredIndex + 1) % kFeaturedCount;
    emit featuredChanged(m_featuredIndex);
}

} // namespace marlix
