#pragma once

#include <cstdint>
#include <vector>

namespace marlix::ui {

// A node of a tree model by its rows from the top: {3, 0} is the first child of the fourth
// top-level node; the empty path is the invisible root.
using RowPath = std::vector<int>;

// What a tree view needs to find its rows by position: which nodes are open, and how many rows
// each open node has below it. Only open nodes and the nodes above them are kept, each with its
// kept children in a balanced search tree by row that carries the sums of rows and of shown rows,
// so that a change under a node, an open or a close costs time in the logarithm of the kept
// siblings along its path, never in the rows. Shown rows count every row under the root whose
// ancestors are all open, top to bottom; a node's place among them is its shown row.
class OpenNodes
{
public:
    OpenNodes();
    ~OpenNodes();
    OpenNodes(const OpenNodes&) = delete;
    OpenNodes& operator=(const OpenNodes&) = delete;

    // Forgets every open node; the top level has topRows rows.
    void reset(int topRows);
    int shownRows() const;
    bool isOpen(const RowPath& node) const;
    // Opens or closes a node; false when it was so already or the path is past the known rows.
    // rowCounts holds the rows below each node of the path, top first, for the nodes not kept yet.
    bool setOpen(const RowPath& node, bool open, const std::vector<int>& rowCounts);
    // Rows [first, first + count) came (or go) below the node at parent.
    void insertRows(const RowPath& parent, int first, int count);
    void removeRows(const RowPath& parent, int first, int count);
    // The shown row of a node, or -1 while a closed ancestor hides it.
    int shownRow(const RowPath& node) const;
    // The node in a shown row; empty past the last.
    RowPath nodeAt(int shownRow) const;
    // The open nodes below a node, top to bottom, to be found again after the model reorders rows.
    std::vector<RowPath> openBelow(const RowPath& node) const;
    // Forgets what is open below a node, which has rows rows now.
    void resetBelow(const RowPath& node, int rows);

    // A kept node; only the implementation reads it.
    struct Node;

private:
    template <class Visit>
    bool reach(Node& node, const RowPath& path, std::size_t level, const std::vector<int>* rowCounts, Visit& visit);
    const Node* find(const RowPath& path) const;
    Node* makeNode(int rows);

    Node* m_root;
    std::uint32_t m_seed = 0x9e3779b9u;
};

} // namespace marlix::ui
