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

bool nodeLess(const std::unique_ptr<SortedNodeModel::Node>& a, const std::unique_ptr<SortedNodeModel::Node>& b)
{
    return entryLess(a->text, b->text);
}

// Sorts nodes by text. The first sixteen folded bytes of each text sit beside the node, so most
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
        keyed.push_back({foldedPack(nodes[at]->text, 0), foldedPack(nodes[at]->text, 8), at});
    std::sort(keyed.begin(), keyed.end(), [&nodes](const Keyed& a, const Keyed& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        return entryLess(nodes[a.at]->text, nodes[b.at]->text);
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

SortedNodeModel::SortedNodeModel(int leafDepth, QObject* parent) : QAbstractItemModel(parent), m_leafDepth(leafDepth)
{
    Q_ASSERT(leafDepth >= 1 && quintptr(leafDepth) <= kDepthMask);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &SortedNodeModel::flush);
}

SortedNodeModel::~SortedNodeModel() = default;

SortedNodeModel::Node* SortedNodeModel::addNode(Node* parent, QByteArray text, int icon, bool bold)
{
    Q_ASSERT(depthOf(parent) < m_leafDepth);
    auto node = std::make_unique<Node>();
    node->text = std::move(text);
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
    for (const auto& child : node->children)
        forgetDirty(child.get());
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
    parent->children.erase(parent->children.begin() + sortedRow);
    m_pinned.erase(std::remove(m_pinned.begin(), m_pinned.end(), node), m_pinned.end());
    endRemoveRows();
}

SortedNodeModel::Node* SortedNodeModel::replaceText(Node* node, QByteArray text)
{
    if (node->isWaiting()) {
        node->text = std::move(text);
        return node;
    }
    const auto& siblings = node->parent->children;
    const int row = sortedRowOf(node);
    const bool keepsRow =
        (row == 0 || compareEntries(siblings[row - 1]->text, text) <= 0) &&
        (row + 1 == static_cast<int>(siblings.size()) || compareEntries(text, siblings[row + 1]->text) <= 0);
    if (keepsRow) {
        node->text = std::move(text);
        touchNode(node);
        return node;
    }
    Node* parent = node->parent;
    const int icon = node->icon;
    const bool bold = node->bold;
    const auto pinned = std::find(m_pinned.begin(), m_pinned.end(), node);
    const int pinnedAt = pinned == m_pinned.end() ? -1 : static_cast<int>(pinned - m_pinned.begin());
    removeNode(node);
    Node* added = addNode(parent, std::move(text), icon, bold);
    // The same entry under a new text: a pinned row keeps its place.
    if (pinnedAt >= 0)
        pin(added, pinnedAt);
    return added;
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
    if (m_pinned.empty() || m_pinned.front() != node)
        pin(node, 0);
}

void SortedNodeModel::pin(Node* node, int at)
{
    Q_ASSERT(node->parent == &m_root);
    if (node->isWaiting())
        flush();
    emit layoutAboutToBeChanged({}, NoLayoutChangeHint);
    m_pinned.erase(std::remove(m_pinned.begin(), m_pinned.end(), node), m_pinned.end());
    m_pinned.insert(m_pinned.begin() + std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(m_pinned.size())),
                    node);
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
        children = std::move(added);
        endInsertRows();
    } else if (added.size() <= kSmallBatch) {
        for (auto& node : added) {
            const auto at = std::upper_bound(children.begin(), children.end(), node, nodeLess);
            const int sortedRow = static_cast<int>(at - children.begin());
            const int row = parent == &m_root ? shownRow(sortedRow) : sortedRow;
            beginInsertRows(parentIndex, row, row);
            children.insert(at, std::move(node));
            endInsertRows();
        }
    } else {
        // A change of the parent's layout, not a removal and insertion of its rows: persistent
        // indexes (a view's current node, its open nodes) stay on their nodes, so a view keeps its
        // selection and its place.
        const QList<QPersistentModelIndex> parents =
            parent == &m_root ? QList<QPersistentModelIndex>() : QList<QPersistentModelIndex>{parentIndex};
        emit layoutAboutToBeChanged(parents, VerticalSortHint);
        std::vector<std::unique_ptr<Node>> merged;
        merged.reserve(children.size() + added.size());
        std::merge(std::make_move_iterator(children.begin()), std::make_move_iterator(children.end()),
                   std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
                   std::back_inserter(merged), nodeLess);
        children = std::move(merged);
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
    return m_root.children[static_cast<std::size_t>(sortedRow)].get();
}

int SortedNodeModel::sortedRowOf(const Node* node) const
{
    const auto& siblings = node->parent->children;
    auto at = std::lower_bound(
        siblings.begin(), siblings.end(), node->text,
        [](const std::unique_ptr<Node>& sibling, const QByteArray& text) { return entryLess(sibling->text, text); });
    while (at != siblings.end() && at->get() != node)
        ++at;
    return at == siblings.end() ? -1 : static_cast<int>(at - siblings.begin());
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
    if (column != 0 || row < 0 || row >= static_cast<int>(owner->children.size()))
        return {};
    const Node* node = owner == &m_root && !m_pinned.empty() ? topLevelShownAt(row)
                                                             : owner->children[static_cast<std::size_t>(row)].get();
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
    return static_cast<int>(owner->children.size());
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
    default:
        return {};
    }
}

} // namespace marlix
