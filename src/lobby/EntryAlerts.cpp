/*
 * Keeps the catalogue of rooms, the watched rooms and a queue of arrival alerts, and emits changed
 * after each change to them. Watched rooms are held twice: m_rooms is the sorted list for display
 * and m_watched is the set for lookups. Waiting alerts are held the same way, with m_queue in
 * arrival order and m_queued to refuse duplicates. Every alert is keyed by the text "room+name+",
 * and each pair must always be changed together.
 */
#include "EntryAlerts.h"

#include "lobby/PlayerEntry.h"

namespace marlix {

void EntryAlerts::addgame(QByteArrayView room)
{
    // Every catalogue load names every room again, so a room known already stays listed once.
    const int row = sortedRow(m_allRooms, room);
    // An equal room would sit just above the insertion row, so that is the only place checked.
    if (row > 0 && m_allRooms.at(row - 1) == room)
        return;
    m_allRooms.insert(row, room.toByteArray());
    emit changed();
}

void EntryAlerts::removeRoom(QByteArrayView room)
{
    // Only a room found in the set is taken off the list, which keeps the two in step.
    if (m_watched.remove(room.toByteArray()))
        m_rooms.removeOne(room.toByteArray());
}

void EntryAlerts::watch(QByteArrayView room)
{
    // Clearing first means watching an already watched room leaves it listed once, not twice.
    removeRoom(room);
    m_watched.insert(room.toByteArray());
    m_rooms.insert(sortedRow(m_rooms, room), room.toByteArray());
    emit changed();
}

void EntryAlerts::unwatch(QByteArrayView room)
{
    m_queue.removeIf([&](const QByteArray& alert) {
        if (!alert.contains(room))
            return false;
        // The set loses each dropped key too, so the same alert can be queued again later.
        m_queued.remove(alert);
        return true;
    });
    removeRoom(room);
    emit changed();
}

void EntryAlerts::removeAll()
{
    m_queue.clear();
    m_queued.clear();
    m_rooms.clear();
    m_watched.clear();
    emit changed();
}

void EntryAlerts::Label6Click(QByteArrayView currentRoom, bool checked)
{
    // Unchecking only stops the watch: unlike unwatch, it leaves the room's waiting alerts queued.
    removeRoom(currentRoom);
    if (checked)
        watch(currentRoom);
    else
        emit changed();
}

QByteArray EntryAlerts::queued(QByteArrayView room, QByteArrayView name)
{
    // Room "Card" and player "bob" give "Card+bob+".
    return room.toByteArray() + '+' + name.toByteArray() + '+';
}

bool EntryAlerts::enqueue(QByteArrayView room, QByteArrayView name)
{
    QByteArray alert = queued(room, name);
    // An equal alert already waiting is refused, so repeated moves of one player queue it once.
    if (m_queued.contains(alert))
        return false;
    m_queued.insert(alert);
    m_queue.append(std::move(alert));
    emit changed();
    return true;
}

std::optional<EntryAlerts::Alert> EntryAlerts::takeAlert()
{
    if (m_queue.isEmpty())
        return std::nullopt;
    const QByteArray alert = m_queue.takeFirst();
    m_queued.remove(alert);
    QByteArrayView rest = alert;
    // The key is split back apart: "Card+bob+" gives room "Card" and name "bob". qMax turns a
    // missing second '+' into an empty name.
    const qsizetype first = rest.indexOf('+');
    Alert taken{rest.first(first).toByteArray(), {}};
    rest = rest.sliced(first + 1);
    taken.name = rest.first(qMax<qsizetype>(rest.indexOf('+'), 0)).toByteArray();
    emit changed();
    return taken;
}

void EntryAlerts::takeAlert(const Alert& alert)
{
    const QByteArray entry = queued(alert.room, alert.name);
    // If the alert is not waiting, nothing changes and no signal is sent.
    if (!m_queued.remove(entry))
        return;
    m_queue.removeOne(entry);
    emit changed();
}

} // namespace marlix
