#include "RoomsTreeModel.h"

#include <algorithm>

#include "lobby/PlayerEntry.h"
#include "wire/VexaCommands.h"

namespace marlix {

RoomsTreeModel::Node* RoomsTreeModel::addCategory(QByteArrayView text)
{
    Node* node = addNode(rootNode(), text.toByteArray(), CategoryIcon, true);
    m_categories.insert(node->text, node);
    return node;
}

RoomsTreeModel::Node* RoomsTreeModel::addRoom(Node* category, QByteArrayView text, int icon)
{
    Node* node = addNode(category, text.toByteArray(), icon, false);
    m_rooms.tryEmplace(node->text).first->value.push_back(node);
    return node;
}

RoomsTreeModel::Node* RoomsTreeModel::roomNode(QByteArrayView room) const
{
    const auto* found = m_rooms.find(room);
    if (!found)
        return nullptr;
    // Copies of a room share its text, so the first in tree order is the one whose category sorts first.
    Node* first = nullptr;
    for (Node* node : found->value) {
        if (!first || compareEntries(node->parent->text, first->parent->text) < 0)
            first = node;
    }
    return first;
}

void RoomsTreeModel::placePlayer(const QByteArray& name, QByteArrayView room)
{
    Node* owner = room.isEmpty() ? nullptr : roomNode(room);
    const auto [slot, added] = m_players.tryEmplace(name);
    if (!added)
        removeNode(slot->value);
    if (!owner) {
        m_players.erase(slot);
        return;
    }
    // The node shares the name's bytes, which the key views.
    slot->value = addNode(owner, name, PlayerIcon, false);
    slot->repoint(slot->value->text);
}

void RoomsTreeModel::removePlayer(QByteArrayView name)
{
    auto* slot = m_players.find(name);
    if (!slot)
        return;
    Node* node = slot->value;
    m_players.erase(slot);
    removeNode(node);
}

void RoomsTreeModel::clear()
{
    m_categories.clear();
    m_rooms.clear();
    m_players.clear();
    clearNodes();
}

RoomsTreeModel::Node* RoomsTreeModel::FindSubjectTreeNode(QByteArrayView text)
{
    std::vector<Node*> candidates;
    if (Node* category = m_categories.value(text.toByteArray()))
        candidates.push_back(category);
    if (const auto* rooms = m_rooms.find(text))
        candidates.insert(candidates.end(), rooms->value.begin(), rooms->value.end());
    if (Node* player = playerNode(text))
        candidates.push_back(player);
    Node* first = nullptr;
    for (Node* node : candidates) {
        if (!first || precedes(node, first))
            first = node;
    }
    return first;
}

QByteArray RoomsTreeModel::roomNameOf(const Node& node)
{
    return node.text == LobbyChatNode ? QByteArray(kMainLobbyRoom) : node.text;
}

int RoomsTreeModel::categorySlot(QByteArrayView text)
{
    if (!text.endsWith(CategorySuffix))
        return -1;
    const QByteArrayView key = text.chopped(qstrlen(CategorySuffix));
    const auto found = std::find_if(kRoomCategoryKeys.begin(), kRoomCategoryKeys.end(),
                                    [&](const char* known) { return key == known; });
    return found == kRoomCategoryKeys.end() ? -1 : static_cast<int>(found - kRoomCategoryKeys.begin());
}

bool RoomsTreeModel::isCategoryExpanded(QByteArrayView categoryText) const
{
    const int slot = categorySlot(categoryText);
    return slot < 0 || m_expanded[static_cast<std::size_t>(slot)] != Collapsed;
}

void RoomsTreeModel::nodeExpanded(const QModelIndex& index, bool expanded)
{
    const Node* node = nodeAt(index);
    const int slot = node ? categorySlot(node->text) : -1;
    if (slot >= 0)
        m_expanded[static_cast<std::size_t>(slot)] = expanded ? Expanded : Collapsed;
}

} // namespace marlix
