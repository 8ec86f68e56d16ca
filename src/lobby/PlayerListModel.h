#pragma once

#include <functional>
#include <utility>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "lobby/NameIndex.h"
#include "lobby/SortedNodeModel.h"

namespace marlix {

// A player list (the online list or the room list): entries "name:level:room:..." sorted by their
// text, with a name index beside them so a handler never scans the list.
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
    // The room (third field) of the player's entry, or an empty text.
    QByteArray room(QByteArrayView name) const;
    // The row of the player's entry, or -1 (`findlbname`).
    int row(QByteArrayView name);
    // The entry in a row as the views show it, or an empty text.
    QByteArray entryAt(int row) const;

    // Adds the entry, replacing the entry of the same name; returns the replaced entry, or a null
    // text when the name is new.
    QByteArray put(QByteArray entry);
    bool remove(QByteArrayView name);
    void clear();
    // Shows the player's row first until the player leaves the list (see SortedNodeModel).
    void pinToTop(QByteArrayView name);
    // Asks the views to draw the player's row again.
    void touch(QByteArrayView name);

    // What a screen reader says for a row (Qt::AccessibleTextRole), from its entry: a row shows
    // more than its entry, which the list's owner knows. Only assistive technology asks for it.
    void setReading(std::function<QString(QByteArrayView entry)> reading) { m_reading = std::move(reading); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // Keys are views into their node's text; a node's text changes only through put(), which
    // takes the key out first.
    NameIndex<Node*> m_byName;
    std::function<QString(QByteArrayView entry)> m_reading;
};

} // namespace marlix
