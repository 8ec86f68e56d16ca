#include "PlayerListModel.h"

#include "lobby/PlayerEntry.h"

namespace marlix {

QByteArray PlayerListModel::entry(QByteArrayView name) const
{
    const Node* node = m_byName.value(name);
    return node ? node->text : QByteArray();
}

QByteArray PlayerListModel::room(QByteArrayView name) const
{
    const Node* node = m_byName.value(name);
    return node ? node->row().room.toByteArray() : QByteArray();
}

int PlayerListModel::row(QByteArrayView name)
{
    Node* node = m_byName.value(name);
    if (!node)
        return -1;
    flush();
    return rowOf(node);
}

QByteArray PlayerListModel::entryAt(int row) const
{
    const QModelIndex at = index(row, 0);
    return at.isValid() ? nodeAt(at)->text : QByteArray();
}

PlayerRow PlayerListModel::rowAt(int row) const
{
    const QModelIndex at = index(row, 0);
    return at.isValid() ? nodeAt(at)->row() : PlayerRow();
}

std::optional<QByteArray> PlayerListModel::put(const PlayerRow& row)
{
    KeptRow entry = keepRow(row);
    // Moving a QByteArray leaves its bytes in place, so a key viewing the entry stays valid in the node.
    const auto [slot, added] = m_byName.tryEmplace(Node::keyOf(entry.text, entry.cuts));
    if (added) {
        slot->value = addNode(rootNode(), std::move(entry.text), -1, false, entry.cuts);
        return std::nullopt;
    }
    QByteArray oldRoom = slot->value->row().room.toByteArray();
    replaceEntry(slot->value, std::move(entry));
    slot->repoint(slot->value->key());
    return oldRoom;
}

bool PlayerListModel::remove(QByteArrayView name)
{
    auto* slot = m_byName.find(name);
    if (!slot)
        return false;
    Node* node = slot->value;
    m_byName.erase(slot);
    removeNode(node);
    return true;
}

void PlayerListModel::pinToTop(QByteArrayView name)
{
    if (Node* node = m_byName.value(name))
        SortedNodeModel::pinToTop(node);
}

void PlayerListModel::touch(QByteArrayView name)
{
    if (Node* node = m_byName.value(name))
        touchNode(node);
}

void PlayerListModel::clear()
{
    m_byName.clear();
    clearNodes();
}

QVariant PlayerListModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::AccessibleTextRole && m_reading && index.isValid())
        return m_reading(nodeAt(index)->row());
    return SortedNodeModel::data(index, role);
}

} // namespace marlix
