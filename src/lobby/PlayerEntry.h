#pragma once

#include <array>

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

namespace marlix {

// A player as the server describes it: name "+" level "+" room "+" remainder. The remainder is
// the game the player sits in ("host - room", "P*" in front for a private one) and may hold "+".
struct PlayerEntry
{
    QByteArrayView name;
    QByteArrayView level;
    QByteArrayView room;
    QByteArrayView remainder;
};

// Cuts at "+" from the front. Unlike GetToken, a piece with no "+" left is empty and leaves the
// text alone, so "bob+7" is the name bob with the remainder "7".
PlayerEntry cutPlayerEntry(QByteArrayView text);

// A row of a player list: the fields of the player's entry, cut once when the entry arrives. The
// game is "[host - room]" in the room's list and empty in the online list.
struct PlayerRow
{
    QByteArrayView name;
    QByteArrayView level;
    QByteArrayView room;
    QByteArrayView game;
};

// The longest name, level or room a row keeps; no lobby has a player with a longer one.
inline constexpr qsizetype kMaxRowField = 0xFFFE;
inline bool fitsRow(const PlayerRow& row)
{
    return row.name.size() <= kMaxRowField && row.level.size() <= kMaxRowField && row.room.size() <= kMaxRowField;
}

// A list keeps a row as one text, its entry "name:level:room:game" (what the lists have always
// shown), with the sizes of the first three fields: cutting it again needs no search, and a field
// holding ':' stays whole. Two bytes a size keep a list's node as small as it was.
using RowCuts = std::array<quint16, 3>;
struct KeptRow
{
    QByteArray text;
    RowCuts cuts;
};
// The row must fit (fitsRow).
KeptRow keepRow(const PlayerRow& row);
PlayerRow cutRow(QByteArrayView text, const RowCuts& cuts);

// The lists sort case-insensitively; entries equal but for letter case keep a fixed order by
// their exact bytes so a binary search finds one entry exactly. Texts are Windows-1252 bytes.
int compareFolded(QByteArrayView a, QByteArrayView b);
int compareEntries(QByteArrayView a, QByteArrayView b);
inline bool entryLess(QByteArrayView a, QByteArrayView b)
{
    return compareEntries(a, b) < 0;
}

// Eight folded bytes of text from the given offset, packed so that comparing two packs as numbers
// orders them as compareFolded does (missing bytes count as 0). Sorting on packs keeps most
// comparisons inside one array instead of reaching into every text.
quint64 foldedPack(QByteArrayView text, qsizetype from);

// The lower-case form of a Windows-1252 text, as the ignore list keeps names.
QByteArray lowerCp1252(QByteArrayView text);

// The row at which a sorted list takes a new text: after its equals.
int sortedRow(const QByteArrayList& list, QByteArrayView text);

} // namespace marlix
