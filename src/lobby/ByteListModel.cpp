/*
 * Serves a list of raw byte strings to Qt views. DisplayRole gives the part picked by the
 * overridable shown(), converted from Windows-1252, and TextRole gives the untouched bytes. The
 * protected edit methods wrap each change in the matching begin and end notifications.
 */
#include "ByteListModel.h"

#include "platform/Cp1252.h"

namespace marlix {

int ByteListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant ByteListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const QByteArray& entry = m_entries.at(index.row());
    if (role == Qt::DisplayRole)
        return fromCp1252(shown(entry));
    if (role == TextRole)
        return entry;
    return {};
}

void ByteListModel::insertEntry(int row, QByteArray entry)
{
    beginInsertRows({}, row, row);
    m_entries.insert(row, std::move(entry));
    endInsertRows();
}

void ByteListModel::removeEntry(int row)
{
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}

void ByteListModel::resetEntries(QByteArrayList entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

} // namespace marlix
