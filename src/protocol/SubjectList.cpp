/*
 * Keeps names in arrival order in m_entries. For each name, a run threads through that name's
 * entries by next links, so removeFirst finds the oldest entry of a name without scanning.
 */
#include "SubjectList.h"

namespace marlix {

void SubjectList::append(const QByteArray& name)
{
    const Entries::iterator added = m_entries.insert(m_entries.end(), Entry{name, {}, false});
    const auto run = m_byName.find(name);
    if (run == m_byName.end()) {
        m_byName.insert(name, Run{added, added});
        return;
    }
    run->last->next = added;
    run->last->hasNext = true;
    run->last = added;
}

bool SubjectList::removeFirst(const QByteArray& name)
{
    const auto run = m_byName.find(name);
    if (run == m_byName.end())
        return false;
    const Entries::iterator first = run->first;
    // The run's head moves to the next entry with the same name; a run of one entry leaves the
    // index.
    if (first->hasNext)
        run->first = first->next;
    else
        m_byName.erase(run);
    m_entries.erase(first);
    return true;
}

void SubjectList::clear()
{
    m_byName.clear();
    m_entries.clear();
}

QByteArrayList SubjectList::names() const
{
    QByteArrayList names;
    names.reserve(size());
    for (const Entry& entry : m_entries)
        names.append(entry.name);
    return names;
}

} // namespace marlix
