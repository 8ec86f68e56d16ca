#include "OpenNodes.h"

#include <algorithm>

namespace marlix::ui {

// A kept node, and its place in the search tree (a treap) of its kept siblings. Between two kept
// siblings lie rows that are not kept, each shown as one row: the gap before a node counts them.
struct OpenNodes::Node
{
    bool open = false;
    int rows = 0;             // its children in the model
    Node* children = nullptr; // the treap of its kept children, owned

    int gap = 0;
    std::uint32_t priority = 0;
    Node* left = nullptr; // owned
    Node* right = nullptr;
    int treeRows = 0;  // over its treap subtree: the gaps and the nodes
    int treeExtra = 0; // over its treap subtree: the rows shown below open nodes

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node()
    {
        delete children;
        delete left;
        delete right;
    }
};

namespace {

using Node = OpenNodes::Node;

int rowsOf(const Node* tree)
{
    return tree ? tree->treeRows : 0;
}

int extraOf(const Node* tree)
{
    return tree ? tree->treeExtra : 0;
}

// The rows a node shows below itself.
int ownExtra(const Node* node)
{
    return node->open ? node->rows + extraOf(node->children) : 0;
}

void pull(Node* tree)
{
    tree->treeRows = rowsOf(tree->left) + tree->gap + 1 + rowsOf(tree->right);
    tree->treeExtra = extraOf(tree->left) + ownExtra(tree) + extraOf(tree->right);
}

// The row of a treap's root among the rows its subtree spans.
int ownRow(const Node* tree)
{
    return rowsOf(tree->left) + tree->gap;
}

const Node* findRow(const Node* tree, int row)
{
    while (tree) {
        const int own = ownRow(tree);
        if (row == own)
            return tree;
        if (row < own) {
            tree = tree->left;
        } else {
            row -= own + 1;
            tree = tree->right;
        }
    }
    return nullptr;
}

// The rows shown below the kept nodes before a row.
int extrasBefore(const Node* tree, int row)
{
    int sum = 0;
    while (tree) {
        const int own = ownRow(tree);
        if (row <= own) {
            tree = tree->left;
        } else {
            sum += extraOf(tree->left) + ownExtra(tree);
            row -= own + 1;
            tree = tree->right;
        }
    }
    return sum;
}

// Adds delta to the gap holding a row that is not kept; false when the row lies after the last
// kept node, where no gap is stored.
bool addToGap(Node* tree, int row, int delta)
{
    if (!tree)
        return false;
    const int leftRows = rowsOf(tree->left);
    bool found = true;
    if (row < leftRows)
        addToGap(tree->left, row, delta);
    else if (row <= leftRows + tree->gap)
        tree->gap += delta;
    else
        found = addToGap(tree->right, row - leftRows - tree->gap - 1, delta);
    pull(tree);
    return found;
}

// Calls visit with the kept node at a row and brings the sums above it up to date.
template <class Visit> bool atRow(Node* tree, int row, Visit& visit)
{
    if (!tree)
        return false;
    const int own = ownRow(tree);
    bool found = true;
    if (row < own)
        found = atRow(tree->left, row, visit);
    else if (row == own)
        visit(*tree);
    else
        found = atRow(tree->right, row - own - 1, visit);
    pull(tree);
    return found;
}

// Splits a treap into the nodes before a row and those at or after it.
void split(Node* tree, int row, Node*& before, Node*& rest)
{
    if (!tree) {
        before = rest = nullptr;
        return;
    }
    const int own = ownRow(tree);
    if (own < row) {
        split(tree->right, row - own - 1, tree->right, rest);
        before = tree;
    } else {
        split(tree->left, row, before, tree->left);
        rest = tree;
    }
    pull(tree);
}

Node* merge(Node* first, Node* second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    if (first->priority > second->priority) {
        first->right = merge(first->right, second);
        pull(first);
        return first;
    }
    second->left = merge(first, second->left);
    pull(second);
    return second;
}

// Keeps the node for a row that was not kept; the rows stay as they are.
Node* insertAt(Node* tree, int row, Node* node)
{
    Node* before = nullptr;
    Node* rest = nullptr;
    split(tree, row, before, rest);
    node->gap = row - rowsOf(before);
    // The gap of the next kept node held this row and those before it.
    addToGap(rest, 0, -(node->gap + 1));
    pull(node);
    return merge(merge(before, node), rest);
}

// Drops the kept node at a row with everything below it. keepRow: the row stays, only no longer
// kept; otherwise the row itself goes.
Node* eraseAt(Node* tree, int row, bool keepRow)
{
    Node* before = nullptr;
    Node* rest = nullptr;
    Node* node = nullptr;
    Node* after = nullptr;
    split(tree, row, before, rest);
    split(rest, row - rowsOf(before) + 1, node, after);
    addToGap(after, 0, node->gap + (keepRow ? 1 : 0));
    delete node;
    return merge(before, after);
}

void collectOpen(const Node* tree, int firstRow, RowPath& path, std::vector<RowPath>& open)
{
    if (!tree)
        return;
    collectOpen(tree->left, firstRow, path, open);
    const int row = firstRow + ownRow(tree);
    path.push_back(row);
    if (tree->open)
        open.push_back(path);
    collectOpen(tree->children, 0, path, open);
    path.pop_back();
    collectOpen(tree->right, row + 1, path, open);
}

} // namespace

OpenNodes::OpenNodes() : m_root(new Node)
{
    m_root->open = true;
}

OpenNodes::~OpenNodes()
{
    delete m_root;
}

OpenNodes::Node* OpenNodes::makeNode(int rows)
{
    // xorshift: priorities need only be spread, not unpredictable.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    auto* node = new Node;
    node->rows = rows;
    node->priority = m_seed;
    pull(node);
    return node;
}

void OpenNodes::reset(int topRows)
{
    delete m_root->children;
    m_root->children = nullptr;
    m_root->rows = topRows;
}

int OpenNodes::shownRows() const
{
    return ownExtra(m_root);
}

template <class Visit>
bool OpenNodes::reach(Node& node, const RowPath& path, std::size_t level, const std::vector<int>* rowCounts,
                      Visit& visit)
{
    if (level == path.size()) {
        visit(node);
        return true;
    }
    const int row = path[level];
    if (row < 0 || row >= node.rows)
        return false;
    if (rowCounts && !findRow(node.children, row))
        node.children = insertAt(node.children, row, makeNode((*rowCounts)[level]));
    bool reached = false;
    bool unused = false;
    auto deeper = [&](Node& child) {
        reached = reach(child, path, level + 1, rowCounts, visit);
        unused = !child.open && !child.children;
    };
    atRow(node.children, row, deeper);
    // A closed node is kept only for the open nodes below it.
    if (unused)
        node.children = eraseAt(node.children, row, true);
    return reached;
}

const OpenNodes::Node* OpenNodes::find(const RowPath& path) const
{
    const Node* node = m_root;
    for (std::size_t level = 0; node && level < path.size(); ++level)
        node = findRow(node->children, path[level]);
    return node;
}

bool OpenNodes::isOpen(const RowPath& node) const
{
    const Node* found = find(node);
    return found && found->open;
}

bool OpenNodes::setOpen(const RowPath& node, bool open, const std::vector<int>& rowCounts)
{
    if (node.empty() || isOpen(node) == open || rowCounts.size() < node.size())
        return false;
    auto change = [open](Node& target) { target.open = open; };
    return reach(*m_root, node, 0, open ? &rowCounts : nullptr, change);
}

void OpenNodes::insertRows(const RowPath& parent, int first, int count)
{
    auto insert = [first, count](Node& node) {
        if (first < 0 || first > node.rows || count <= 0)
            return;
        addToGap(node.children, first, count);
        node.rows += count;
    };
    reach(*m_root, parent, 0, nullptr, insert);
}

void OpenNodes::removeRows(const RowPath& parent, int first, int count)
{
    auto remove = [first, count](Node& node) {
        const int end = std::min(first + count, node.rows);
        for (int row = end - 1; row >= std::max(first, 0); --row) {
            if (findRow(node.children, row))
                node.children = eraseAt(node.children, row, false);
            else
                addToGap(node.children, row, -1);
            --node.rows;
        }
    };
    reach(*m_root, parent, 0, nullptr, remove);
}

int OpenNodes::shownRow(const RowPath& node) const
{
    const Node* parent = m_root;
    int shown = 0;
    for (std::size_t level = 0; level < node.size(); ++level) {
        const int row = node[level];
        if (row < 0 || row >= parent->rows)
            return -1;
        shown += row + extrasBefore(parent->children, row);
        if (level + 1 == node.size())
            return shown;
        parent = findRow(parent->children, row);
        if (!parent || !parent->open)
            return -1;
        ++shown;
    }
    return -1;
}

RowPath OpenNodes::nodeAt(int shownRow) const
{
    RowPath path;
    if (shownRow < 0)
        return path;
    const Node* parent = m_root;
    int left = shownRow;
    for (;;) {
        const Node* tree = parent->children;
        const Node* into = nullptr;
        int rowsBefore = 0;
        while (tree && !into) {
            const int leftShown = rowsOf(tree->left) + extraOf(tree->left);
            if (left < leftShown) {
                tree = tree->left;
                continue;
            }
            left -= leftShown;
            rowsBefore += rowsOf(tree->left);
            if (left <= tree->gap) {
                path.push_back(rowsBefore + left);
                return path;
            }
            left -= tree->gap + 1;
            rowsBefore += tree->gap;
            if (left < ownExtra(tree)) {
                into = tree;
            } else {
                left -= ownExtra(tree);
                ++rowsBefore;
                tree = tree->right;
            }
        }
        if (!into) {
            if (rowsBefore + left >= parent->rows)
                return {};
            path.push_back(rowsBefore + left);
            return path;
        }
        path.push_back(rowsBefore);
        parent = into;
    }
}

std::vector<RowPath> OpenNodes::openBelow(const RowPath& node) const
{
    std::vector<RowPath> open;
    if (const Node* found = find(node)) {
        RowPath path = node;
        collectOpen(found->children, 0, path, open);
    }
    return open;
}

void OpenNodes::resetBelow(const RowPath& node, int rows)
{
    auto forget = [rows](Node& target) {
        delete target.children;
        target.children = nullptr;
        target.rows = rows;
    };
    reach(*m_root, node, 0, nullptr, forget);
}

} // namespace marlix::ui
