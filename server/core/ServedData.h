#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

namespace marlix::server {

// The bulletin every player gets after login: an id (a client signals news whose id it has not
// shown yet) and the body, its lines joined with "/r/".
struct News
{
    QByteArray id;
    QByteArray body;
};

// What the server serves from its data folder: the game catalogue (sent whole after login) with the
// rooms it opens, and the news.
struct ServedData
{
    // The catalogue's lines joined with "/r/": the payload of the GAMES line.
    QByteArray gamesPayload;
    // Every room a player may enter, the main lobby first.
    std::vector<QByteArray> rooms;
    News news;
};

// The text as one field of a line: separators and control bytes (line breaks, and the byte that
// scrambles to one) become blanks.
QByteArray fieldText(QByteArrayView text);

// The rooms a catalogue opens: each game's room, the adult twin of the one game that has one, and
// the ladder rooms; lines with other tags, or whose name is not an identifier, open none.
std::vector<QByteArray> catalogueRooms(QByteArrayView catalogue);
// A news file: the first line is the id, every further line a line of the body.
News parseNews(QByteArrayView text);

// Reads catalogue.txt and news.txt from the folder; a file that is missing is first written there
// from the defaults built into the server, so an operator finds them to edit. Throws
// std::runtime_error with the path when a file cannot be read or written.
ServedData loadServedData(const std::filesystem::path& folder);
// Writes news.txt anew (for the operator's "news" command).
void saveNews(const std::filesystem::path& folder, const News& news);

// The defaults built into the program.
extern const char kDefaultCatalogue[];
extern const char kDefaultNews[];

} // namespace marlix::server
