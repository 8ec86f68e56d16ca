#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QObject>
#include <QSet>

namespace marlix {

// The rooms the user watches for arrivals, and the alerts not yet seen. Neither is stored: both
// start empty with the program and survive logging in again.
class EntryAlerts : public QObject
{
    Q_OBJECT
public:
    struct Alert
    {
        QByteArray room;
        QByteArray name;
    };

    using QObject::QObject;

    // The watched rooms (`listbox_enteralerts`), sorted without regard to case, each once.
    const QByteArrayList& rooms() const { return m_rooms; }
    // Every room the catalogue knows (`listbox_allgames`), each once, sorted like rooms().
    const QByteArrayList& allRooms() const { return m_allRooms; }
    // The waiting alerts (`listbox_alertfrom`), oldest first, each room "+" name "+".
    const QByteArrayList& queue() const { return m_queue; }

    void addgame(QByteArrayView room);
    bool isWatched(QByteArrayView room) const
    {
        return m_watched.contains(QByteArray::fromRawData(room.data(), room.size()));
    }
    void watch(QByteArrayView room);
    // Stops watching the room and drops its waiting alerts: every one whose text contains the
    // name, so stopping "Card" also drops alerts of "Card Night".
    void unwatch(QByteArrayView room);
    void removeAll();
    // The game room check box (`Label6Click`): the list follows the box for the current room.
    void Label6Click(QByteArrayView currentRoom, bool checked);

    // Queues an alert unless an equal one waits; true when queued.
    bool enqueue(QByteArrayView room, QByteArrayView name);
    // Takes the oldest alert (`showenteredalert`).
    std::optional<Alert> takeAlert();
    // Takes that alert, if it waits.
    void takeAlert(const Alert& alert);

signals:
    void changed();

private:
    static QByteArray queued(QByteArrayView room, QByteArrayView name);
    void removeRoom(QByteArrayView room);

    QByteArrayList m_rooms;
    QSet<QByteArray> m_watched;
    QByteArrayList m_allRooms;
    QByteArrayList m_queue;
    QSet<QByteArray> m_queued;
};

} // namespace marlix
