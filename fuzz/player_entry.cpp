// The player entry and the list order: the pieces put together give back the entry, a kept row its
// fields; the order is a strict total order of the exact bytes that agrees with the folded packs and
// with lower-casing.
#include "FuzzTarget.h"
#include "lobby/PlayerEntry.h"

using namespace marlix;

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);

    const PlayerEntry entry = cutPlayerEntry(input);
    if (input.count('+') >= 3) {
        const QByteArray whole = entry.name.toByteArray() + '+' + entry.level.toByteArray() + '+' +
                                 entry.room.toByteArray() + '+' + entry.remainder.toByteArray();
        FUZZ_CHECK(whole == input);
        FUZZ_CHECK(!entry.name.contains('+') && !entry.level.contains('+') && !entry.room.contains('+'));
    } else {
        FUZZ_CHECK(entry.room.isEmpty());
        FUZZ_CHECK(input.endsWith(entry.remainder.toByteArray()));
    }
    // A row kept as one text gives back its fields, whatever bytes they hold.
    const PlayerRow row{entry.name, entry.level, entry.room, entry.remainder};
    if (fitsRow(row)) {
        const KeptRow kept = keepRow(row);
        const PlayerRow back = cutRow(kept.text, kept.cuts);
        FUZZ_CHECK(back.name == row.name && back.level == row.level && back.room == row.room && back.game == row.game);
    }

    // Two texts: the input cut at its first NUL (or in the middle).
    qsizetype at = input.indexOf('\0');
    if (at < 0)
        at = input.size() / 2;
    const QByteArray a = input.left(at);
    const QByteArray b = input.mid(at + 1);
    FUZZ_CHECK(sign(compareEntries(a, b)) == -sign(compareEntries(b, a)));
    FUZZ_CHECK((compareEntries(a, b) == 0) == (a == b));
    FUZZ_CHECK(compareFolded(lowerCp1252(a), a) == 0);
    FUZZ_CHECK(sign(compareFolded(lowerCp1252(a), lowerCp1252(b))) == sign(compareFolded(a, b)));
    const quint64 packA = foldedPack(a, 0);
    const quint64 packB = foldedPack(b, 0);
    if (packA != packB)
        FUZZ_CHECK(sign(compareFolded(a, b)) == (packA < packB ? -1 : 1));

    // A sorted list takes a text after its equals and before everything greater.
    const QByteArrayList list = input.split('+');
    QByteArrayList sorted;
    for (const QByteArray& text : list)
        sorted.insert(sortedRow(sorted, text), text);
    for (qsizetype i = 1; i < sorted.size(); ++i)
        FUZZ_CHECK(compareEntries(sorted[i - 1], sorted[i]) <= 0);
    return 0;
}
