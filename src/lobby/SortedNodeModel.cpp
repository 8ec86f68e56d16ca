#include "SortedNodeModel.h"

#include <algorithm>

#include <QFont>

#include "lobby/PlayerEntry.h"
#include "platform/Cp1252.h"

namespace marlix {

namespace {

// Up to this many new siblings are inserted one by one; more are merged in one pass, which views
// see as a change of the parent's layout.
constexpr std::size_t kSmallBatch = 8;

// A block of siblings splits in two when it passes the most; a merge fills blocks half, so the next
// insertions seldom split them; a block that shrinks joins its neighbour when both fit in half.
constexpr std::size_t kBlockMost = 512;
constexpr std::size_t kBlockFill = kBlockMost / 2;

bool nodeLess(const std::unique_ptr<SortedNodeModel::Node>& a, const std::unique_ptr<SortedNodeModel::Node>& b)
{
    return entryLess(a->key(), b->key());
}

// Sorts nodes by key. The first sixteen folded bytes of each key sit beside the node, so most
// comparisons of a large batch never touch the texts themselves.
void sortNodes(std::vector<std::unique_ptr<SortedNodeModel::Node>>& nodes)
{
    struct Keyed
    {
        quint64 high;
        quint64 low;
        std::size_t at;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(nodes.size());
    for (std::size_t at = 0; at < nodes.size(); ++at)
        keyed.push_back({foldedPack(nodes[at]->key(), 0), foldedPack(nodes[at]->key(), 8), at});
    std::sort(keyed.begin(), keyed.end(), [&nodes](const Keyed& a, const Keyed& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        return nodeLess(nodes[a.at], nodes[b.at]);
    });
    std::vector<std::unique_ptr<SortedNodeModel::Node>> sorted;
    sorted.reserve(nodes.size());
    for (const Keyed& key : keyed)
        sorted.push_back(std::move(nodes[key.at]));
    nodes.swap(sorted);
}

int depthOf(const SortedNodeModel::Node* node)
{
    int depth = 0;
    for (; node->parent; node = node->parent)
        ++depth;
    return depth;
}

static_assert(alignof(SortedNodeModel::Node) > SortedNodeModel::kDepthMask);

} // namespace

SortedNodeModel::Siblings::~Siblings() = default;

std::size_t SortedNodeModel::Siblings::blockOf(int row) const
{
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), row,
                                        [](int wanted, const Block& block) { return wanted < block.first; });
    return static_cast<std::size_t>(after - m_blocks.begin()) - 1;
}

void SortedNodeModel::Siblings::renumberFrom(std::size_t block)
{
    for (; block < m_blocks.size(); ++block)
        m_blocks[block].first = block == 0 ? 0 : m_blocks[block - 1].first + m_blocks[block - 1].count();
}

SortedNodeModel::Node* SortedNodeModel::Siblings::at(int row) const
{
    const Block& block = m_blocks[blockOf(row)];
    return block.nodes[static_cast<std::size_t>(row - block.first)].get();
}

int SortedNodeModel::Siblings::rowOf(const Node* node) const
{
    const QByteArrayView key = node->key();
    auto block = std::partition_point(m_blocks.begin(), m_blocks.end(),
                                      [key](const Block& each) { return entryLess(each.nodes.back()->key(), key); });
    if (block == m_blocks.end())
        return -1;
    auto at = std::lower_bound(
        block->nodes.begin(), block->nodes.end(), key,
        [](const std::unique_ptr<Node>& sibling, QByteArrayView wanted) { return entryLess(sibling->key(), wanted); });
    // Siblings of equal key may run on into the next blocks.
    for (;;) {
        for (; at != block->nodes.end(); ++at) {
            if (at->get() == node)
                return block->first + static_cast<int>(at - block->nodes.begin());
            if (entryLess(key, (*at)->key()))
                return -1;
        }
        if (++block == m_blocks.end())
            return -1;
        at = block->nodes.begin();
    }
}

int SortedNodeModel::Siblings::rowAfter(QByteArrayView key) const
{
    const auto block = std::partition_point(m_blocks.begin(), m_blocks.end(), [key](const Block& each) {
        return !entryLess(key, each.nodes.back()->key());
    });
    if (block == m_blocks.end())
        return size();
    const auto at = std::upper_bound(
        block->nodes.begin(), block->nodes.end(), key,
        [](QByteArrayView wanted, const std::unique_ptr<Node>& sibling) { return entryLess(wanted, sibling->key()); });
    return block->first + static_cast<int>(at - block->nodes.begin());
}

void SortedNodeModel::Siblings::insert(int row, std::unique_ptr<Node> node)
{
    if (m_blocks.empty())
        m_blocks.emplace_back();
    const std::size_t index = blockOf(row);
    auto& nodes = m_blocks[index].nodes;
    nodes.insert(nodes.begin() + (row - m_blocks[index].first), std::move(node));
    if (nodes.size() > kBlockMost) {
        Block tail;
        tail.nodes.assign(std::make_move_iterator(nodes.begin() + kBlockFill), std::make_move_iterator(nodes.end()));
        nodes.erase(nodes.begin() + kBlockFill, nodes.end());
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(tail));
    }
    renumberFrom(index + 1);
}

std::unique_ptr<SortedNodeModel::Node> SortedNodeModel::Siblings::take(int row)
{
    std::size_t index = blockOf(row);
    auto& nodes = m_blocks[index].nodes;
    const auto at = nodes.begin() + (row - m_blocks[index].first);
    std::unique_ptr<Node> node = std::move(*at);
    nodes.erase(at);
    const auto joinsNext = [this](std::size_t left) {
        return left + 1 < m_blocks.size() &&
               m_blocks[left].nodes.size() + m_blocks[left + 1].nodes.size() <= kBlockFill;
    };
    if (nodes.empty()) {
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (index > 0 && joinsNext(index - 1)) {
        --index;
    }
    if (joinsNext(index)) {
        auto& left = m_blocks[index].nodes;
        auto& right = m_blocks[index + 1].nodes;
        left.insert(left.end(), std::make_move_iterator(right.begin()), std::make_move_iterator(right.end()));
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    }
    renumberFrom(index);
    return node;
}

void SortedNodeModel::Siblings::assign(std::vector<std::unique_ptr<Node>> sorted)
{
    m_blocks.clear();
    for (auto from = sorted.begin(); from != sorted.end();) {
        const auto to = from + std::min<std::ptrdiff_t>(kBlockFill, sorted.end() - from);
        Block block;
        block.nodes.assign(std::make_move_iterator(from), std::make_move_iterator(to));
        m_blocks.push_back(std::move(block));
        from = to;
    }
    renumberFrom(0);
}

std::vector<std::unique_ptr<SortedNodeModel::Node>> SortedNodeModel::Siblings::takeAll()
{
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.reserve(static_cast<std::size_t>(size()));
    for (Block& block : m_blocks)
        std::move(block.nodes.begin(), block.nodes.end(), std::back_inserter(nodes));
    m_blocks.clear();
    return nodes;
}

SortedNodeModel::SortedNodeModel(int leafDepth, QObject* parent) : QAbstractItemModel(parent), m_leafDepth(leafDepth)
{
    Q_ASSERT(leafDepth >= 1 && quintptr(leafDepth) <= kDepthMask);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &SortedNodeModel::flush);
}

SortedNodeModel::~SortedNodeModel() = default;

SortedNodeModel::Node* SortedNodeModel::addNode(Node* parent, QByteArray text, int icon, bool bold, RowCuts cuts)
{
    Q_ASSERT(depthOf(parent) < m_leafDepth);
    auto node = std::make_unique<Node>();
    node->text = std::move(text);
    node->cuts = cuts;
    node->parent = parent;
    node->icon = icon;
    node->bold = bold;
    node->waitingSlot = static_cast<int>(parent->waiting.size());
    Node* added = node.get();
    parent->waiting.push_back(std::move(node));
    if (!parent->dirty) {
        parent->dirty = true;
        m_dirty.push_back(parent);
    }
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
    return added;
}

void SortedNodeModel::undirty(Node* node)
{
    if (node->dirty) {
        m_dirty.erase(std::find(m_dirty.begin(), m_dirty.end(), node));
        node->dirty = false;
    }
}

void SortedNodeModel::forgetDirty(Node* node)
{
    undirty(node);
    node->children.forEach([this](Node* child) { forgetDirty(child); });
    for (const auto& child : node->waiting)
        forgetDirty(child.get());
}

void SortedNodeModel::removeNode(Node* node)
{
    forgetDirty(node);
    Node* parent = node->parent;
    if (node->isWaiting()) {
        const auto slot = static_cast<std::size_t>(node->waitingSlot);
        if (slot + 1 != parent->waiting.size()) {
            parent->waiting[slot] = std::move(parent->waiting.back());
            parent->waiting[slot]->waitingSlot = static_cast<int>(slot);
        }
        parent->waiting.pop_back();
        // Only the parent itself has nothing left to merge; its other children may still wait.
        if (parent->waiting.empty())
            undirty(parent);
        return;
    }
    // Views lay out again once control returns to the event loop; the merge is asked for first, so
    // that nodes added after this removal in the same event reach the views before they do.
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
    const int row = rowOf(node);
    const int sortedRow = sortedRowOf(node);
    beginRemoveRows(mergedIndex(parent), row, row);
    parent->children.take(sortedRow);
    m_pinned.erase(std::remove(m_pinned.begin(), m_pinned.end(), node), m_pinned.end());
    endRemoveRows();
}

void SortedNodeModel::replaceEntry(Node* node, KeptRow entry)
{
    Q_ASSERT(node->key() == Node::keyOf(entry.text, entry.cuts));
    node->text = std::move(entry.text);
    node->cuts = entry.cuts;
    touchNode(node);
}

void SortedNodeModel::touchNode(Node* node)
{
    if (node->isWaiting())
        return;
    const QModelIndex changed = nodeIndex(rowOf(node), node, depthOf(node));
    emit dataChanged(changed, changed);
}

void SortedNodeModel::pinToTop(Node* node)
{
    Q_ASSERT(node->parent == &m_root);
    if (!m_pinned.empty() && m_pinned.front() == node)
        return;
    if (node->isWaiting())
        flush();
    emit layoutAboutToBeChanged({}, NoLayoutChangeHint);
    m_pinned.erase(std::remove(m_pinned.begin(), m_pinned.end(), node), m_pinned.end());
    m_pinned.insert(m_pinned.begin(), node);
    if (m_pinned.size() > kMaxPinned)
        m_pinned.pop_back();
    followPersistentIndexes(&m_root);
    emit layoutChanged({}, NoLayoutChangeHint);
}

void SortedNodeModel::clearNodes()
{
    m_flushTimer.stop();
    beginResetModel();
    m_root.children.clear();
    m_root.waiting.clear();
    m_root.dirty = false;
    m_dirty.clear();
    m_pinned.clear();
    endResetModel();
}

void SortedNodeModel::flush()
{
    m_flushTimer.stop();
    // Parents first: a waiting room must have a row before its own new children can be shown.
    std::vector<Node*> dirty;
    dirty.swap(m_dirty);
    std::sort(dirty.begin(), dirty.end(), [](const Node* a, const Node* b) { return depthOf(a) < depthOf(b); });
    for (Node* parent : dirty) {
        parent->dirty = false;
        flushParent(parent);
    }
}

void SortedNodeModel::flushParent(Node* parent)
{
    std::vector<std::unique_ptr<Node>> added;
    added.swap(parent->waiting);
    for (auto& node : added)
        node->waitingSlot = -1;
    sortNodes(added);
    auto& children = parent->children;
    const QModelIndex parentIndex = mergedIndex(parent);
    if (children.empty()) {
        beginInsertRows(parentIndex, 0, static_cast<int>(added.size()) - 1);
        children.assign(std::move(added));
        endInsertRows();
    } else if (added.size() <= kSmallBatch) {
        for (auto& node : added) {
            const int sortedRow = children.rowAfter(node->key());
            const int row = parent == &m_root ? shownRow(sortedRow) : sortedRow;
            beginInsertRows(parentIndex, row, row);
            children.insert(sortedRow, std::move(node));
            endInsertRows();
        }
    } else {
        // A change of the parent's layout, not a removal and insertion of its rows: persistent
        // indexes (a view's current node, its open nodes) stay on their nodes, so a view keeps its
        // selection and its place.
        const QList<QPersistentModelIndex> parents =
            parent == &m_root ? QList<QPersistentModelIndex>() : QList<QPersistentModelIndex>{parentIndex};
        emit layoutAboutToBeChanged(parents, VerticalSortHint);
        std::vector<std::unique_ptr<Node>> kept = children.takeAll();
        std::vector<std::unique_ptr<Node>> merged;
        merged.reserve(kept.size() + added.size());
        std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
                   std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
                   std::back_inserter(merged), nodeLess);
        children.assign(std::move(merged));
        followPersistentIndexes(parent);
        emit layoutChanged(parents, VerticalSortHint);
    }
}

void SortedNodeModel::followPersistentIndexes(const Node* parent)
{
    QModelIndexList from;
    QModelIndexList to;
    for (const QModelIndex& index : persistentIndexList()) {
        const Node* node = nodeAt(index);
        if (node->parent == parent) {
            from.append(index);
            to.append(nodeIndex(rowOf(node), node, depthAt(index)));
        }
    }
    changePersistentIndexList(from, to);
}

int SortedNodeModel::rowOf(const Node* node) const
{
    if (node->parent != &m_root || m_pinned.empty())
        return sortedRowOf(node);
    const auto pinned = std::find(m_pinned.begin(), m_pinned.end(), node);
    if (pinned != m_pinned.end())
        return static_cast<int>(pinned - m_pinned.begin());
    const int sortedRow = sortedRowOf(node);
    return sortedRow < 0 ? -1 : shownRow(sortedRow);
}

std::vector<int> SortedNodeModel::pinnedSortedRows() const
{
    std::vector<int> rows;
    rows.reserve(m_pinned.size());
    for (const Node* pinned : m_pinned)
        rows.push_back(sortedRowOf(pinned));
    std::sort(rows.begin(), rows.end());
    return rows;
}

int SortedNodeModel::shownRow(int sortedRow) const
{
    if (m_pinned.empty())
        return sortedRow;
    const std::vector<int> pinned = pinnedSortedRows();
    const auto before = std::lower_bound(pinned.begin(), pinned.end(), sortedRow) - pinned.begin();
    return static_cast<int>(m_pinned.size()) + sortedRow - static_cast<int>(before);
}

const SortedNodeModel::Node* SortedNodeModel::topLevelShownAt(int row) const
{
    const auto pinnedCount = static_cast<int>(m_pinned.size());
    if (row < pinnedCount)
        return m_pinned[static_cast<std::size_t>(row)];
    // Counts the sorted rows up to the row, stepping over those shown above as pinned.
    int sortedRow = row - pinnedCount;
    for (const int pinned : pinnedSortedRows()) {
        if (pinned > sortedRow)
            break;
        ++sortedRow;
    }
    return m_root.children.at(sortedRow);
}

int SortedNodeModel::sortedRowOf(const Node* node) const
{
    return node->parent->children.rowOf(node);
}

QModelIndex SortedNodeModel::mergedIndex(Node* node) const
{
    if (node == &m_root)
        return {};
    return nodeIndex(rowOf(node), node, depthOf(node));
}

QModelIndex SortedNodeModel::indexOf(Node* node)
{
    if (!node)
        return {};
    flush();
    return mergedIndex(node);
}

bool SortedNodeModel::precedes(const Node* a, const Node* b)
{
    flush();
    const auto path = [this](const Node* node) {
        std::vector<int> rows;
        for (; node->parent; node = node->parent)
            rows.push_back(rowOf(node));
        std::reverse(rows.begin(), rows.end());
        return rows;
    };
    // An ancestor's path is a prefix of its descendants' paths, so it compares first.
    return path(a) < path(b);
}

QModelIndex SortedNodeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (isLeaf(parent))
        return {};
    const Node* owner = parent.isValid() ? nodeAt(parent) : &m_root;
    if (column != 0 || row < 0 || row >= owner->children.size())
        return {};
    const Node* node = owner == &m_root && !m_pinned.empty() ? topLevelShownAt(row) : owner->children.at(row);
    return nodeIndex(row, node, depthAt(parent) + 1);
}

QModelIndex SortedNodeModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeAt(child);
    if (!node || node->parent == &m_root)
        return {};
    return nodeIndex(rowOf(node->parent), node->parent, depthAt(child) - 1);
}

int SortedNodeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0 || isLeaf(parent))
        return 0;
    const Node* owner = parent.isValid() ? nodeAt(parent) : &m_root;
    return owner->children.size();
}

int SortedNodeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

Qt::ItemFlags SortedNodeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return isLeaf(index) ? flags | Qt::ItemNeverHasChildren : flags;
}

QVariant SortedNodeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeAt(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return fromCp1252(node->text);
    case Qt::FontRole:
        if (node->bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case TextRole:
        return node->text;
    case IconRole:
        return node->icon;
    case NameRole:
        return node->row().name.toByteArray();
    case LevelRole:
        return node->row().level.toByteArray();
    case RoomRole:
        return node->row().room.toByteArray();
    case GameRole:
        return node->row().game.toByteArray();
    default:
        return {};
    }
}

} // namespace marlix
