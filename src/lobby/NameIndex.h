#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArrayView>

namespace marlix {

// A text-to-value index over bytes that live elsewhere (in the nodes of a model), with its slots in
// one array (open addressing, linear probing). A room's burst brings tens of thousands of players
// and each of them is looked up in several indexes; keeping key, hash and value together costs one
// cache miss per look-up where a node-based map costs three. Qt 6.4's QHash measured several times
// slower per insert on such short byte keys.
template <class Value> class NameIndex
{
public:
    struct Slot
    {
        const char* data = nullptr; // null: the slot is free
        qsizetype size = 0;
        std::size_t hash = 0;
        Value value{};

        QByteArrayView key() const { return {data, size}; }
        // Points the key at another copy of the same bytes, as when the text holding them is replaced.
        void repoint(QByteArrayView sameBytes) { data = bytesOf(sameBytes); }
    };

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    Slot* find(QByteArrayView key)
    {
        if (m_slots.empty())
            return nullptr;
        const std::size_t hash = hashOf(key);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            Slot& slot = m_slots[at];
            if (!slot.data)
                return nullptr;
            if (slot.hash == hash && slot.key() == key)
                return &slot;
        }
    }
    const Slot* find(QByteArrayView key) const { return const_cast<NameIndex*>(this)->find(key); }
    bool contains(QByteArrayView key) const { return find(key) != nullptr; }
    // The value for a text, or a value-initialised one (null for pointers) when it is not indexed.
    Value value(QByteArrayView key) const
    {
        const Slot* slot = find(key);
        return slot ? slot->value : Value();
    }

    // The slot of the key, added with an empty value when missing; the key's bytes must outlive the
    // slot. The slot stays where it is until the next insert or erase.
    std::pair<Slot*, bool> tryEmplace(QByteArrayView key)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const std::size_t hash = hashOf(key);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            Slot& slot = m_slots[at];
            if (!slot.data) {
                slot.data = bytesOf(key);
                slot.size = key.size();
                slot.hash = hash;
                ++m_count;
                return {&slot, true};
            }
            if (slot.hash == hash && slot.key() == key)
                return {&slot, false};
        }
    }

    void erase(Slot* slot)
    {
        // Shifts the following slots of the run back so that no look-up stops early at the hole.
        std::size_t hole = static_cast<std::size_t>(slot - m_slots.data());
        for (std::size_t at = (hole + 1) & mask(); m_slots[at].data; at = (at + 1) & mask()) {
            const std::size_t home = m_slots[at].hash & mask();
            const bool stays = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
            if (!stays) {
                m_slots[hole] = std::move(m_slots[at]);
                hole = at;
            }
        }
        m_slots[hole] = Slot();
        --m_count;
    }
    bool erase(QByteArrayView key)
    {
        Slot* slot = find(key);
        if (slot)
            erase(slot);
        return slot != nullptr;
    }

    void clear()
    {
        m_slots.clear();
        m_count = 0;
    }

private:
    // A null text has no bytes at all; its key must still mark its slot as taken.
    static const char* bytesOf(QByteArrayView key) { return key.isNull() ? "" : key.data(); }
    static std::size_t hashOf(QByteArrayView key)
    {
        return std::hash<std::string_view>()(std::string_view(key.data(), static_cast<std::size_t>(key.size())));
    }
    std::size_t mask() const { return m_slots.size() - 1; }

    void grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
        old.swap(m_slots);
        for (Slot& slot : old) {
            if (!slot.data)
                continue;
            std::size_t at = slot.hash & mask();
            while (m_slots[at].data)
                at = (at + 1) & mask();
            m_slots[at] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

} // namespace marlix
