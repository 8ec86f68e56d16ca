#pragma once

#include <functional>
#include <utility>

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include "lobby/ByteListModel.h"

namespace marlix {

// The friends list `listbox_friends`: entries are a mark, "0" online or "1" offline, then the name.
// Offline friends stay sorted after the online ones; a friend coming online goes to the top.
class FriendsListModel : public ByteListModel
{
    Q_OBJECT
public:
    static constexpr char Online = '0';
    static constexpr char Offline = '1';

    using ByteListModel::ByteListModel;

    // The friend's mark, or 0 for a name that is no friend.
    char mark(QByteArrayView name) const { return m_marks.value(QByteArray::fromRawData(name.data(), name.size())); }
    int row(QByteArrayView name) const;

    // Entries as the settings store reads them: every friend offline ("1" + name).
    void load(const QByteArrayList& entries);
    // Adds the friend as online; false when already listed.
    bool add(QByteArrayView name);
    void removeAt(int row);
    void markOnline(QByteArrayView name);
    void markOffline(QByteArrayView name);
    // Asks the views to draw the friend's row again (the friend's room changed).
    void touch(QByteArrayView name);

    // What a screen reader says for a row (Qt::AccessibleTextRole), from its entry: the row shows
    // the friend's room too, which the list's owner knows.
    void setReading(std::function<QString(QByteArrayView entry)> reading) { m_reading = std::move(reading); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    QByteArrayView shown(const QByteArray& entry) const override { return QByteArrayView(entry).sliced(1); }

private:
    void insertMarked(int row, char mark, QByteArrayView name);

    QHash<QByteArray, char> m_marks;
    std::function<QString(QByteArrayView entry)> m_reading;
};

} // namespace marlix
