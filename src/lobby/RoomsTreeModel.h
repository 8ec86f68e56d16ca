#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QHash>

#include "lobby/NameIndex.h"
#include "lobby/SortedNodeModel.h"
#include "settings/RoomCategories.h"

namespace marlix {

// The rooms tree `lbsubjects`: game categories (icon 0, bold), their rooms (icon = the game's
// picture, 2 or more) and below each room the players in it (icon 1).
class RoomsTreeModel : public SortedNodeModel
{
    Q_OBJECT
public:
    static constexpr int CategoryIcon = 0;
    static constexpr int PlayerIcon = 1;
    static constexpr int FirstRoomIcon = 2;
    static constexpr const char* LobbyChatNode = "[Lobby Chat]";
    static constexpr const char* CategorySuffix = " Games";
    static constexpr const char* Expanded = "1";
    static constexpr const char* Collapsed = "2";

    explicit RoomsTreeModel(QObject* parent = nullptr) : SortedNodeModel(3, parent) {}

    Node* addCategory(QByteArrayView text);
    Node* addRoom(Node* category, QByteArrayView text, int icon);
    // The room node a room's players hang under: the first node with the room's text in tree order.
    Node* roomNode(QByteArrayView room) const;
    Node* playerNode(QByteArrayView name) const { return m_players.value(name); }

    // Puts the player's node under the room, or nowhere when the room has no node or is empty.
    // The node shares the name's bytes.
    void placePlayer(const QByteArray& name, QByteArrayView room);
    void removePlayer(QByteArrayView name);
    // Categories and rooms included, as when the connection ends.
    void clear();

    // The first node in tree order whose text equals text, or null (`FindSubjectTreeNode`).
    Node* FindSubjectTreeNode(QByteArrayView text);
    // No node carries attached data, so this is the first node with the text as well.
    Node* FindRootNode(QByteArrayView text) { return FindSubjectTreeNode(text); }

    // A room's name as join commands use it: the main lobby's node reads "[Lobby Chat]".
    static QByteArray roomNameOf(const Node& node);

    // The categories' open or shut states, as the settings file keeps them.
    const ExpansionFlags& expansionFlags() const { return m_expanded; }
    void setExpansionFlags(const ExpansionFlags& flags) { m_expanded = flags; }
    bool isCategoryExpanded(QByteArrayView categoryText) const;
    // Records an expand or collapse of a node; only the seven categories are recorded.
    void nodeExpanded(const QModelIndex& index, bool expanded);

private:
    // The flag slot of a category text, or -1 for any other text.
    static int categorySlot(QByteArrayView text);

    QHash<QByteArray, Node*> m_categories;
    // Room text to every node carrying it; a favourite room stands in two categories. Rooms go
    // only with the whole tree, so the first node's text outlives its key.
    NameIndex<std::vector<Node*>> m_rooms;
    NameIndex<Node*> m_players;
    ExpansionFlags m_expanded;
};

} // namespace marlix
