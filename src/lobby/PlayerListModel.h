#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "lobby/NameIndex.h"
#include "lobby/SortedNodeModel.h"

namespace marlix {

// A player list (the online list or the room list): players' rows sorted by name, each kept as its
// entry "name:level:room:game" cut into fields once, with a name index beside them so a handler
// never scans the list.
class PlayerListModel : public SortedNodeModel
{
    Q_OBJECT
public:
    explicit PlayerListModel(QObject* parent = nullptr) : SortedNodeModel(1, parent) {}

    // Players listed, including those not yet merged into rows.
    int count() const { return static_cast<int>(m_byName.size()); }
    bool contains(QByteArrayView name) const { return m_byName.contains(name); }
    // The player's entry, or an empty text when the name is not listed.
    QByteArray entry(QByteArrayView name) const;
    // The room of the player's entry, or an empty text.
    QByteArray room(QByteArrayView name) const;
    // The row of the player's entry, or -1 (`findlbname`).
    int row(QByteArrayView name);
    // The entry in a row as the views show it, or an empty text.
    QByteArray entryAt(int row) const;
    // The fields of the player in a row, all empty for no row; they view the list's bytes, valid until
    // the list changes.
    PlayerRow rowAt(int row) const;

    // Adds the player's row, replacing the row of the same name; returns the room of the replaced
    // row, or nothing when the name is new. The row must fit (fitsRow).
    std::optional<QByteArray> put(const PlayerRow& row);
    bool remove(QByteArrayView name);
    void clear();
    // Shows the player's row first until the player leaves the list (see SortedNodeModel).
    void pinToTop(QByteArrayView name);
    // Asks the views to draw the player's row again.
    void touch(QByteArrayView name);

    // What a screen reader says for a row (Qt::AccessibleTextRole), from its fields: a row shows
    // more than its entry, which the list's owner knows. Only assistive technology asks for it.
    void setReading(std::function<QString(const PlayerRow& row)> reading) { m_reading = std::move(reading); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // Keys are views into their node's text; put() points the key at a replaced node's new text.
    NameIndex<Node*> m_byName;
    std::function<QString(const PlayerRow& row)> m_reading;
};

} // namespace marlix
