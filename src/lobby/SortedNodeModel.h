#pragma once

#include <memory>
#include <vector>

#include <QAbstractItemModel>
#include <QByteArray>
#include <QTimer>

#include "lobby/PlayerEntry.h"

namespace marlix {

// A tree (or, with top-level rows only, a list) whose siblings stay sorted case-insensitively by key:
// a player's name in a player list, a node's text elsewhere.
// A few top-level nodes may be pinned: the views show them first, most recently pinned on top, and
// the sorted rows below them; the sorted order itself, and every lookup in it, stays as it is.
//
// The server sends a room's players as one burst of tens of thousands of entries. Sorted inserts
// one by one would move the whole sibling array for every entry, so new nodes wait beside their
// parent and are merged in one sort when control returns to the event loop (or at flush()). The
// subclasses keep their own name indexes current at every change, so every lookup between two
// events is right; only rows, which views and row lookups need, wait for the merge.
class SortedNodeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role
    {
        // The node's text as the wire gave it (Windows-1252 bytes).
        TextRole = Qt::UserRole + 1,
        // The node's picture number; -1 for none.
        IconRole,
        // A player's fields (QByteArray, Windows-1252), as a player list's delegate draws them and a
        // screen reader reads them; a node that is no player's entry gives its text as its name. A
        // new column is one more role here and one more case in the delegate that draws it.
        NameRole,
        LevelRole,
        RoomRole,
        GameRole,
    };

    struct Node;
    // The cuts of a node that is no player's entry; no entry's name is that long (kMaxRowField).
    static constexpr RowCuts kNoCuts{0xFFFF, 0, 0};

    // A node's children in sorted order, held in blocks of a few hundred nodes that each know their
    // first row: an insertion or removal moves one block's nodes and the later blocks' first rows,
    // and a row or a text is found by a search over the blocks and one inside a block, so a change
    // costs nearly the same among fifty thousand siblings as among five thousand.
    class Siblings
    {
    public:
        Siblings() = default;
        Siblings(const Siblings&) = delete;
        Siblings& operator=(const Siblings&) = delete;
        ~Siblings();

        int size() const { return m_blocks.empty() ? 0 : m_blocks.back().first + m_blocks.back().count(); }
        bool empty() const { return m_blocks.empty(); }
        Node* at(int row) const;
        // The node's row, or -1 when it is not among them.
        int rowOf(const Node* node) const;
        // The row a node of this key takes: after every sibling whose key sorts before it or equal.
        int rowAfter(QByteArrayView key) const;
        void insert(int row, std::unique_ptr<Node> node);
        std::unique_ptr<Node> take(int row);
        // Replaces the siblings with these, already sorted.
        void assign(std::vector<std::unique_ptr<Node>> sorted);
        std::vector<std::unique_ptr<Node>> takeAll();
        void clear() { m_blocks.clear(); }
        template <class Visit> void forEach(Visit visit) const
        {
            for (const Block& block : m_blocks) {
                for (const auto& node : block.nodes)
                    visit(node.get());
            }
        }

    private:
        struct Block
        {
            int first = 0;
            std::vector<std::unique_ptr<Node>> nodes;
            int count() const { return static_cast<int>(nodes.size()); }
        };
        // The block that holds the row; the last block for the row just past the end.
        std::size_t blockOf(int row) const;
        // Renumbers the first rows from this block on.
        void renumberFrom(std::size_t block);

        std::vector<Block> m_blocks;
    };

    struct Node
    {
        QByteArray text;
        Node* parent = nullptr;
        Siblings children;
        // Added, not yet merged into children; each knows its slot for a constant-time removal.
        std::vector<std::unique_ptr<Node>> waiting;
        int waitingSlot = -1;
        int icon = -1;
        bool bold = false;
        bool dirty = false;
        // A player's entry: where its text is cut into fields (see keepRow). Nodes that are no
        // player's entry have kNoCuts.
        RowCuts cuts = kNoCuts;

        bool isWaiting() const { return waitingSlot >= 0; }
        bool isEntry() const { return cuts[0] != kNoCuts[0]; }
        // What siblings are sorted by: an entry's name, any other node's text.
        QByteArrayView key() const { return keyOf(text, cuts); }
        static QByteArrayView keyOf(QByteArrayView text, const RowCuts& cuts)
        {
            return cuts[0] != kNoCuts[0] ? text.first(cuts[0]) : text;
        }
        PlayerRow row() const { return isEntry() ? cutRow(text, cuts) : PlayerRow{text, {}, {}, {}}; }
    };

    // Indexes keep their node's depth in these low bits of its address; it is also the deepest a
    // model may go.
    static constexpr quintptr kDepthMask = 3;
    // Beyond this many pinned nodes the one pinned longest ago goes back to its sorted place, so a
    // row lookup costs a handful of searches however many nodes were ever pinned.
    static constexpr std::size_t kMaxPinned = 16;

    // Nodes leafDepth levels below the root (1 for a list's entries) never have children.
    explicit SortedNodeModel(int leafDepth, QObject* parent = nullptr);
    ~SortedNodeModel() override;

    // Merges every waiting node into place and tells the views.
    void flush();
    bool hasWaiting() const { return !m_dirty.empty(); }

    // The model index of a node; merges waiting nodes first, since a waiting node has no row yet.
    QModelIndex indexOf(Node* node);
    static Node* nodeAt(const QModelIndex& index)
    {
        return index.isValid() ? reinterpret_cast<Node*>(index.internalId() & ~kDepthMask) : nullptr;
    }
    const Node& root() const { return m_root; }
    // The row in which the views show a merged node.
    int rowOf(const Node* node) const;
    // Whether a comes before b when the tree is read top to bottom, parents before children.
    bool precedes(const Node* a, const Node* b);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    Node* addNode(Node* parent, QByteArray text, int icon, bool bold, RowCuts cuts = kNoCuts);
    // Deletes the node with everything below it.
    void removeNode(Node* node);
    // Gives a player's node a new entry of the same name: siblings sort by name, so it keeps its row.
    void replaceEntry(Node* node, KeptRow entry);
    void clearNodes();
    Node* rootNode() { return &m_root; }
    // Shows a top-level node first; a waiting node is merged first.
    void pinToTop(Node* node);
    // Asks the views to draw a merged node again.
    void touchNode(Node* node);

private:
    // Takes the node off the list of parents waiting for a merge; forgetDirty does so for the
    // node's whole subtree, which is about to go.
    void undirty(Node* node);
    void forgetDirty(Node* node);
    void flushParent(Node* parent);
    QModelIndex mergedIndex(Node* node) const;
    // The node's place among its sorted siblings.
    int sortedRowOf(const Node* node) const;
    // The sorted rows of the pinned nodes, ascending.
    std::vector<int> pinnedSortedRows() const;
    // Where the views show the top-level node of a sorted row that is not pinned, and back.
    int shownRow(int sortedRow) const;
    const Node* topLevelShownAt(int row) const;
    // After the rows of the parent's children changed places: persistent indexes follow their nodes.
    void followPersistentIndexes(const Node* parent);
    // An index carries its node's depth in the low bits of the node's address, free by its
    // alignment, so that a view asking every row of a big list whether it has children is
    // answered without reading the node itself.
    QModelIndex nodeIndex(int row, const Node* node, int depth) const
    {
        return createIndex(row, 0, reinterpret_cast<quintptr>(node) | quintptr(depth));
    }
    static int depthAt(const QModelIndex& index) { return index.isValid() ? int(index.internalId() & kDepthMask) : 0; }
    bool isLeaf(const QModelIndex& index) const { return depthAt(index) >= m_leafDepth; }

    const int m_leafDepth;
    Node m_root;
    std::vector<Node*> m_dirty;
    // Pinned top-level nodes, the most recently pinned first.
    std::vector<const Node*> m_pinned;
    QTimer m_flushTimer;
};

} // namespace marlix
