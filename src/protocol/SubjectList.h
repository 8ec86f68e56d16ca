#pragma once

#include <list>

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>

namespace marlix {

// The room names the server announced, in order, duplicates kept. A removal takes the first entry
// equal to the name; each name leads to its first entry and each entry to the next one of the same
// name, so a removal costs the same whether the name is in the list or not, at any list length.
class SubjectList
{
public:
    SubjectList() = default;
    SubjectList(const SubjectList&) = delete;
    SubjectList& operator=(const SubjectList&) = delete;

    void append(const QByteArray& name);
    // Removes the first entry equal to name; false when there is none.
    bool removeFirst(const QByteArray& name);
    void clear();
    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    QByteArrayList names() const;

private:
    struct Entry;
    using Entries = std::list<Entry>;
    struct Entry
    {
        QByteArray name;
        // The next entry of the same name, when hasNext.
        Entries::iterator next;
        bool hasNext = false;
    };
    struct Run
    {
        Entries::iterator first;
        Entries::iterator last;
    };

    Entries m_entries;
    QHash<QByteArray, Run> m_byName;
};

} // namespace marlix
