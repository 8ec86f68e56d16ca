#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QSet>

#include "lobby/ByteListModel.h"

namespace marlix {

// The ignore list `listbox_ignored`: sorted user names in lower case.
class IgnoreListModel : public ByteListModel
{
    Q_OBJECT
public:
    using ByteListModel::ByteListModel;

    // Whether the sender is ignored, in any letter case.
    bool isIgnored(QByteArrayView name) const;
    void load(const QByteArrayList& names);
    // Adds the lower-case form; false when it is listed already.
    bool add(QByteArrayView name);
    void removeAt(int row);

private:
    QSet<QByteArray> m_names;
};

} // namespace marlix
