#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "lobby/NameIndex.h"
#include "lobby/SortedNodeModel.h"

namespace marlix {

// The games tree `TreeView_gamelist` of the current room: one bold root per game, text
// "host - room", no icon; below it one node per player in that game, icon = the player's level.
class GamesTreeModel : public SortedNodeModel
{
    Q_OBJECT
public:
    explicit GamesTreeModel(QObject* parent = nullptr) : SortedNodeModel(2, parent) {}

    Node* game(QByteArrayView text) const { return m_games.value(text); }
    Node* player(QByteArrayView name) const { return m_players.value(name); }
    bool isEmpty() const { return m_games.empty(); }

    // Adds the player below the game's root, adding the root when the game is new. The player's
    // node shares the name's bytes.
    void addPlayer(QByteArrayView gameText, const QByteArray& name, int level);
    void removePlayer(QByteArrayView name);
    // Deletes the game's root with its players.
    void removeGame(QByteArrayView text);
    // Deletes every node with the text, a player's or a game's.
    void removeText(QByteArrayView text)
    {
        removePlayer(text);
        removeGame(text);
    }
    void clear();

    // The first node in tree order whose text equals text, or null (`FindGameSubjectTreeNode`).
    Node* FindGameSubjectTreeNode(QByteArrayView text);
    Node* FindGameRootNode(QByteArrayView text) { return FindGameSubjectTreeNode(text); }

private:
    NameIndex<Node*> m_games;
    NameIndex<Node*> m_players;
};

} // namespace marlix
