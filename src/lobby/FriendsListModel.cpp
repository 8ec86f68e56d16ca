/*
 * Keeps the friends list. Each entry is a one-byte mark followed by the name, and m_marks maps
 * each name to its mark so lookups need no scan. Every change goes through insertMarked or
 * removeEntry together with an update of m_marks, so the hash and the rows always name the same
 * friends. Only markOnline breaks sorted order: it puts a friend at row 0, so online friends end
 * up ordered by when they came online.
 */
#include "FriendsListModel.h"

#include <algorithm>

#include "lobby/PlayerEntry.h"

namespace marlix {

int FriendsListModel::row(QByteArrayView name) const
{
    const char mark = this->mark(name);
    // Names that are not friends are answered without scanning the rows.
    if (mark == 0)
        return -1;
    // Only a friend's own events come here, and a user keeps a handful of friends.
    return static_cast<int>(entries().indexOf(mark + name.toByteArray()));
}

void FriendsListModel::load(const QByteArrayList& stored)
{
    m_marks.clear();
    QByteArrayList entries;
    for (const QByteArray& entry : stored) {
        // Online marks are never stored; whatever the mark, a friend starts offline.
        const QByteArray name = entry.mid(1);
        if (name.isEmpty() || m_marks.contains(name))
            continue;
        m_marks.insert(name, Offline);
        entries.append(Offline + name);
    }
    // Stored entries may be in any order, so they are sorted before the model is reset with them.
    std::sort(entries.begin(), entries.end(), [](const QByteArray& a, const QByteArray& b) { return entryLess(a, b); });
    resetEntries(std::move(entries));
}

void FriendsListModel::insertMarked(int row, char mark, QByteArrayView name)
{
    // The hash is updated before the row appears, so mark() already agrees when views are told
    // about the new row.
    m_marks.insert(name.toByteArray(), mark);
    insertEntry(row, mark + name.toByteArray());
}

bool FriendsListModel::add(QByteArrayView name)
{
    if (mark(name) != 0)
        return false;
    // A newly added friend is taken to be online and is placed by sorting "0" + name.
    const QByteArray entry = Online + name.toByteArray();
    insertMarked(sortedRow(entries(), entry), Online, name);
    return true;
}

void FriendsListModel::removeAt(int row)
{
    // The name is recovered from the entry before the row is removed.
    m_marks.remove(entries().at(row).mid(1));
    removeEntry(row);
}

void FriendsListModel::markOnline(QByteArrayView name)
{
    if (mark(name) != Offline)
        return;
    // "1bob" is removed from its sorted row and "0bob" is put at row 0.
    removeEntry(row(name));
    insertMarked(0, Online, name);
}

void FriendsListModel::markOffline(QByteArrayView name)
{
    if (mark(name) != Online)
        return;
    removeEntry(row(name));
    const QByteArray entry = Offline + name.toByteArray();
    // The friend goes back to its sorted place among the "1" entries.
    insertMarked(sortedRow(entries(), entry), Offline, name);
}

void FriendsListModel::touch(QByteArrayView name)
{
    const int at = row(name);
    // Names that are not friends are ignored.
    if (at >= 0)
        emit dataChanged(index(at), index(at));
}

QVariant FriendsListModel::data(const QModelIndex& index, int role) const
{
    // Only the screen-reader role is answered here, and only after setReading was called; every
    // other role comes from the base model.
    if (role == Qt::AccessibleTextRole && m_reading && index.isValid())
        return m_reading(entryAt(index.row()));
    return ByteListModel::data(index, role);
}

} // namespace marlix
