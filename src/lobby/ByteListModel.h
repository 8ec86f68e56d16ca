#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayList>

namespace marlix {

// A short list of Windows-1252 texts (the friends and the ignore list): rows hold the texts,
// views show them converted.
class ByteListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        TextRole = Qt::UserRole + 1,
    };

    using QAbstractListModel::QAbstractListModel;

    const QByteArrayList& entries() const { return m_entries; }
    QByteArray entryAt(int row) const { return m_entries.value(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    // The part of an entry a view shows.
    virtual QByteArrayView shown(const QByteArray& entry) const { return entry; }
    void insertEntry(int row, QByteArray entry);
    void removeEntry(int row);
    void resetEntries(QByteArrayList entries);

private:
    QByteArrayList m_entries;
};

} // namespace marlix
