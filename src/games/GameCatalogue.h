#pragma once

#include <QByteArrayList>
#include <QByteArrayView>
#include <QObject>
#include <QStringListModel>

namespace marlix {

// The game catalogue the server sends and the player's favourite games: the stores the rooms tree,
// the room menu and the download menu are built from.
class GameCatalogue : public QObject
{
    Q_OBJECT
public:
    explicit GameCatalogue(QObject* parent = nullptr) : QObject(parent) {}

    // The lines of the last catalogue received; each connection starts without one.
    QStringListModel& Memo1() { return m_gamesLines; }
    // The favourite rooms, as the settings file keeps them.
    QStringListModel& listbox_favs() { return m_favs; }

    void clearGamesList() { m_gamesLines.setStringList({}); }
    void loadFavs(const QByteArrayList& rooms);
    bool isFavourite(QByteArrayView room) const;

private:
    QStringListModel m_gamesLines;
    QStringListModel m_favs;
};

} // namespace marlix
