/*
 * Cuts "+"-separated player entries into their fields, packs a row into one colon-joined text with
 * its first three field lengths and cuts it back, and compares names with letter case folded
 * through a 256-byte table. The table lowercases the ASCII letters and the capitals Windows-1252
 * has, and keeps every other byte as it is.
 */
#include "PlayerEntry.h"

#include <algorithm>
#include <array>

namespace marlix {

namespace {

constexpr std::array<unsigned char, 256> makeFoldTable()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<unsigned char>(c + 0x20);
    for (int c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7)
            table[c] = static_cast<unsigned char>(c + 0x20);
    }
    // The capitals Windows-1252 keeps among its 0x80..0x9F block.
    table[0x8A] = 0x9A;
    table[0x8C] = 0x9C;
    table[0x8E] = 0x9E;
    table[0x9F] = 0xFF;
    return table;
}

constexpr std::array<unsigned char, 256> kFold = makeFoldTable();

QByteArrayView cutPiece(QByteArrayView& text)
{
    // Without a "+" the piece is empty and the text is left whole, so later fields come out empty
    // and the remainder holds everything: "bob" gives an empty name, level and room and the
    // remainder "bob".
    const qsizetype plus = text.indexOf('+');
    if (plus < 0)
        return {};
    const QByteArrayView piece = text.first(plus);
    text = text.sliced(plus + 1);
    return piece;
}

} // namespace

PlayerEntry cutPlayerEntry(QByteArrayView text)
{
    PlayerEntry entry;
    entry.name = cutPiece(text);
    entry.level = cutPiece(text);
    entry.room = cutPiece(text);
    entry.remainder = text;
    return entry;
}

KeptRow keepRow(const PlayerRow& row)
{
    Q_ASSERT(fitsRow(row));
    KeptRow kept;
    kept.text.reserve(row.name.size() + row.level.size() + row.room.size() + row.game.size() + 3);
    // The lengths in cuts, not the colons, mark the fields, so a field containing ':' still cuts
    // back correctly. They are stored as quint16, which fitsRow has to allow.
    kept.text.append(row.name).append(':').append(row.level).append(':').append(row.room).append(':').append(row.game);
    kept.cuts = {static_cast<quint16>(row.name.size()), static_cast<quint16>(row.level.size()),
                 static_cast<quint16>(row.room.size())};
    return kept;
}

PlayerRow cutRow(QByteArrayView text, const RowCuts& cuts)
{
    qsizetype at = 0;
    const auto field = [&](quint16 size) {
        const QByteArrayView piece = text.sliced(at, size);
        // The extra one skips the colon. For "bob:3:Lobby:game" with cuts {3,1,5}, the game starts
        // at 4+2+6 = 12.
        at += size + 1;
        return piece;
    };
    PlayerRow row;
    row.name = field(cuts[0]);
    row.level = field(cuts[1]);
    row.room = field(cuts[2]);
    row.game = text.sliced(at);
    return row;
}

int compareFolded(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Most names share long runs of equal bytes; fold only where the bytes differ.
        if (a[i] == b[i])
            continue;
        const int ca = kFold[static_cast<unsigned char>(a[i])];
        const int cb = kFold[static_cast<unsigned char>(b[i])];
        if (ca != cb)
            return ca - cb;
    }
    // When one text is a prefix of the other, the shorter one sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareEntries(QByteArrayView a, QByteArrayView b)
{
    const int folded = compareFolded(a, b);
    // Texts that differ only in case are ordered by their raw bytes, so "Bob" and "bob" never
    // compare equal; here "Bob" comes first.
    return folded != 0 ? folded : a.compare(b);
}

quint64 foldedPack(QByteArrayView text, qsizetype from)
{
    quint64 pack = 0;
    // Folded bytes are packed highest first and zero-padded past the end, so comparing two packs
    // as numbers orders those eight bytes: "Ab" from 0 gives 0x6162000000000000.
    for (qsizetype i = from; i < from + 8; ++i) {
        const quint64 byte = i < text.size() ? kFold[static_cast<unsigned char>(text[i])] : 0;
        pack = (pack << 8) | byte;
    }
    return pack;
}

QByteArray lowerCp1252(QByteArrayView text)
{
    QByteArray lower(text.size(), Qt::Uninitialized);
    char* out = lower.data();
    for (const char c : text)
        *out++ = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
    return lower;
}

int sortedRow(const QByteArrayList& list, QByteArrayView text)
{
    // upper_bound gives the position after any equal entries, where the text would be inserted to
    // keep the list sorted.
    const auto at = std::upper_bound(list.begin(), list.end(), text,
                                     [](QByteArrayView a, const QByteArray& b) { return entryLess(a, b); });
    return static_cast<int>(at - list.begin());
}

} // namespace marlix
