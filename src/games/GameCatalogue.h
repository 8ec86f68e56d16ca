#pragma once

#include <array>
#include <vector>

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QStringListModel>
#include <QUrl>

#include "platform/InstallRecords.h"
#include "platform/Port.h"

namespace marlix {

class Prompter;

// One catalogue line cut into its tag and fields. The first three fields end at the next ":"; the
// last takes the rest of the line, colons included. A missing ":" leaves a field empty and the text
// for the fields after it.
struct CatalogueLine
{
    QByteArray tag; // "game:", "myll:", "zedll:", "vers:" or whatever else the line starts with
    QByteArray category;
    QByteArray name;
    QByteArray version;
    QByteArray path;
};
CatalogueLine parseCatalogueLine(QByteArrayView line);

// The payload of "GAMES" as lines: every "/r/" ends one, so an empty payload is one empty line.
QByteArrayList splitCatalogue(QByteArrayView payload);

enum UpdateState
{
    InstalledCurrent = 0,
    InstalledOlder = 1, // or the versions cannot be compared
    NotInstalled = 2,
};
// The install state of a game from the installed and the catalogue version (`checkregistry2`'s rule).
int installState(QByteArrayView installed, QByteArrayView catalogue);

// The featured game of a day: entries 0 to 30 in odd months, 31 to 55 in even ones.
int featuredIndexFor(const QDate& day);

// A submenu of `popup_download`.
struct DownloadSubmenu
{
    const char* caption;
    const char* name;
    bool visible;
};
inline constexpr std::array<DownloadSubmenu, 10> kDownloadSubmenus{{
    {"Dice Games", "DiceGames2", true},
    {"Word Games", "WordGames2", true},
    {"Card Games", "CardGames2", true},
    {"Misc Games", "MiscGames2", true},
    {"Domino Games", "DominoGames2", false},
    {"Board Games", "BoardGames2", false},
    {"Puzzle Games", "PuzzleGames2", false},
    {"Other Games", "OtherGames2", false},
    {"Ladder Games", "zuVizidoGames2", false},
    {"ZedLadder Games", "ZedLadderGames2", false},
}};

// A game's item in the download menu.
struct DownloadItem
{
    int submenu = 0;    // index into kDownloadSubmenus
    QByteArray caption; // the room name
    QByteArray name;    // "get_" + room name
    int UpdateState = NotInstalled;
    QByteArray version; // the catalogue's
    QByteArray path;    // relative to the lobby web site
    int icon = 0;
    bool visible = true;
};

// What the catalogue needs of the rest of the program.
struct CataloguePorts
{
    Prompter& prompter;
    // The lobby web site, ending in "/".
    QUrl site;
    // The rooms tree: emptied down to the given roots, then one room under an existing root.
    Port<void(const QByteArrayList& roots)> resetRoomsTree{};
    Port<void(QByteArrayView root, QByteArrayView room, int icon)> addRoomNode{};
    // Entry alerts: the list of every room the catalogue names.
    Port<void(QByteArrayView room)> addAlertGame{};
    // The lobby's own current version, for the version check.
    Port<void(QByteArrayView version)> lobbyVersion{};
    // The settings file: the favourites written whole.
    Port<void(const QByteArrayList& rooms)> storeFavs{};
    Port<InstallRecord(QByteArrayView baseName)> installRecord{};
    Port<void(const QUrl& page)> openUrl{};
};

// The game catalogue the server sends and what is built from it: the rooms tree's skeleton, the
// download menu, the help window's versions and the lookups of the installed games; the favourite
// games and the featured game of the welcome page.
class GameCatalogue : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* FavoriteRoot = "Favorite Games";
    static constexpr std::array<const char*, 7> Roots{
        "Favorite Games", "Word Games", "Dice Games", "Card Games", "Misc Games", "ZUVizido Games", "ZedLadder Games"};
    static constexpr const char* ReleaseNotes =
        "The Lobby keeps your games current: a game whose installed version is older than the lobby's "
        "offers its update when you host or join it, and the lobby updates itself when a new version is out.";
    // A catalogue is at most this many lines a connection; more are dropped.
    static constexpr int MaxLines = 4096;

    explicit GameCatalogue(CataloguePorts ports, QObject* parent = nullptr);

    // The lines of the catalogue received on this connection.
    QStringListModel& Memo1() { return m_linesModel; }
    // The favourite rooms, as the settings file keeps them.
    QStringListModel& listbox_favs() { return m_favs; }

    void clearGamesList();
    void loadFavs(const QByteArrayList& rooms);
    bool isFavourite(QByteArrayView room) const;

    void vexaGames(QByteArrayView payload);
    void addgame(const QByteArrayList& lines);
    void addtomenu(QByteArrayView category, QByteArrayView room, int icon, QByteArrayView version, QByteArrayView path);

    // The download menu's items, in the order they were made; they last for the program's run.
    const std::vector<DownloadItem>& downloadItems() const { return m_items; }
    // The item named name ("get_" + room name), or null.
    DownloadItem* downloadItem(QByteArrayView name);

    bool checkregistry(QByteArrayView baseName);
    int checkregistry2(QByteArrayView baseName, QByteArrayView version) const;
    // Every item's update state from the install records as they are now: an installer has ended.
    void refreshInstallStates();
    // The program of the game found installed last.
    const QString& gamepath() const { return m_gamepath; }

    // The help window's versions pane (`memo16`).
    const QStringList& versionPane() const { return m_versionPane; }

    // The room menu's actions on the chosen room; an empty name does nothing.
    void menu_favsClick(QByteArrayView room);
    void ViewGameDescription1Click(QByteArrayView room);
    // The description page of a room on the lobby web site.
    QUrl descriptionPage(QByteArrayView room) const;

    // The lobby's community page on its web site, beside the featured game.
    static constexpr const char* CommunityPage = "community/";
    void Image9Click();
    // The page that explains ladder games ("Learn More About Ladder Games").
    static constexpr const char* LadderPage = "lobby/ladder.shtml";
    void LearnMoreAboutLadderGames1Click();

    int featuredindex() const { return m_featuredIndex; }
    void getfeaturedimage(const QDate& today);
    void image_featuredClick();

signals:
    // A catalogue was loaded: the rooms tree shows its top.
    void catalogueLoaded();
    void downloadItemAdded(int index);
    void versionPaneChanged();
    void featuredChanged(int index);

private:
    CataloguePorts m_ports;
    QByteArrayList m_lines;
    QStringListModel m_linesModel;
    QStringListModel m_favs;
    std::vector<DownloadItem> m_items;
    QHash<QByteArray, int> m_itemByName;
    QString m_gamepath;
    QStringList m_versionPane;
    int m_featuredIndex = 0;
};

} // namespace marlix
