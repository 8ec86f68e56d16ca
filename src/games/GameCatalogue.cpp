#include "GameCatalogue.h"

#include "platform/Cp1252.h"

namespace marlix {

void GameCatalogue::loadFavs(const QByteArrayList& rooms)
{
    QStringList favs;
    favs.reserve(rooms.size());
    for (const QByteArray& room : rooms)
        favs.append(fromCp1252(room));
    m_favs.setStringList(favs);
}

bool GameCatalogue::isFavourite(QByteArrayView room) const
{
    return m_favs.stringList().contains(fromCp1252(room));
}

} // namespace marlix
