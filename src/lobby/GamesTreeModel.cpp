/*
 * Keeps the games tree of the current room on top of SortedNodeModel. Two indexes map text to
 * nodes: m_games holds the game roots and m_players holds the player nodes below them. Each method
 * that adds or removes nodes updates the matching index in the same step, so a text found in an
 * index always leads to a live node.
 */
#include "GamesTreeModel.h"

namespace marlix {

void GamesTreeModel::addPlayer(QByteArrayView gameText, const QByteArray& name, int level)
{
    Node* root = game(gameText);
    if (!root) {
        // A game seen for the first time gets its own root at the top level.
        root = addNode(rootNode(), gameText.toByteArray(), -1, true);
        m_games.tryEmplace(root->text).first->value = root;
    }
    Node* node = addNode(root, name, level, false);
    // A name that is already indexed belongs to an older node, possibly under another game. That
    // node is removed so the player appears once.
    const auto [slot, added] = m_players.tryEmplace(node->text);
    if (!added)
        removeNode(slot->value);
    slot->value = node;
    slot->repoint(node->text);
}

void GamesTreeModel::removePlayer(QByteArrayView name)
{
    if (auto* player = m_players.find(name)) {
        Node* node = player->value;
        // The index entry is erased while the node whose text it shares still exists.
        m_players.erase(player);
        removeNode(node);
    }
}

void GamesTreeModel::removeGame(QByteArrayView text)
{
    if (auto* found = m_games.find(text)) {
        Node* root = found->value;
        m_games.erase(found);
        // Both the shown children and the waiting players are dropped from the player index before
        // the root goes.
        const auto forget = [this](const Node* player) { m_players.erase(QByteArrayView(player->text)); };
        root->children.forEach(forget);
        for (const auto& player : root->waiting)
            forget(player.get());
        removeNode(root);
    }
}

void GamesTreeModel::clear()
{
    m_games.clear();
    m_players.clear();
    clearNodes();
}

GamesTreeModel::Node* GamesTreeModel::FindGameSubjectTreeNode(QByteArrayView text)
{
    Node* root = game(text);
    Node* node = player(text);
    // A game and a player can share a text; in that case the one earlier in tree order is
    // returned.
    if (root && node)
        return precedes(root, node) ? root : node;
    return root ? root : node;
}

} // namespace marlix
