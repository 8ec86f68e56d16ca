/*
 * Keeps the ignore list. Every name is stored in lower case, in the model rows and again in
 * m_names, the set that isIgnored and the duplicate checks use. Each change updates both together.
 */
#include "IgnoreListModel.h"

#include <algorithm>

#include "lobby/PlayerEntry.h"

namespace marlix {

bool IgnoreListModel::isIgnored(QByteArrayView name) const
{
    // Both sides are lowered, so "Bob" matches a listed "bob".
    return m_names.contains(lowerCp1252(name));
}

void IgnoreListModel::load(const QByteArrayList& names)
{
    m_names.clear();
    QByteArrayList entries;
    // A hand-edited file may hold capitals; the list compares lower case only.
    for (const QByteArray& name : names) {
        QByteArray lower = lowerCp1252(name);
        // "Bob" and "bob" in the file give one entry; empty names are skipped.
        if (!lower.isEmpty() && !m_names.contains(lower)) {
            m_names.insert(lower);
            entries.append(std::move(lower));
        }
    }
    std::sort(entries.begin(), entries.end(), [](const QByteArray& a, const QByteArray& b) { return entryLess(a, b); });
    resetEntries(std::move(entries));
}

bool IgnoreListModel::add(QByteArrayView name)
{
    QByteArray lower = lowerCp1252(name);
    if (m_names.contains(lower))
        return false;
    m_names.insert(lower);
    const int row = sortedRow(entries(), lower);
    insertEntry(row, std::move(lower));
    return true;
}

void IgnoreListModel::removeAt(int row)
{
    // Rows are already lower case, so a row's text is its key in the set.
    m_names.remove(entryAt(row));
    removeEntry(row);
}

} // namespace marlix
