#pragma once

#include <QByteArrayList>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "lobby/LobbyState.h"
#include "settings/OptionsState.h"
#include "support/LobbyRecorder.h"
#include "support/ScriptedPrompter.h"
#include "wire/VexaUser.h"

namespace marlix::test {

// A lobby state with recording ports, logged in as "me".
struct LobbyFixture
{
    LobbyFixture() : state(ports())
    {
        me.UserName = "me";
        me.AccountClass = "W";
    }

    LobbyPorts ports()
    {
        LobbyPorts ports{recorder, recorder, prompter, options};
        ports.currentUser = [this] { return &me; };
        ports.joinSubject = [this](QByteArrayView room) { joins.append(room.toByteArray()); };
        ports.storeFriends = [this](const QByteArrayList& entries) { storedFriends.append(entries); };
        ports.storeIgnored = [this](const QByteArrayList& names) { storedIgnored.append(names); };
        ports.isFavourite = [this](QByteArrayView room) { return favourites.contains(room.toByteArray()); };
        ports.hostingGame = [this] { return hosting; };
        ports.hasUnreadFrom = [this](QByteArrayView name) { return unread.contains(name.toByteArray()); };
        return ports;
    }

    // The entries a list's view shows, in row order, once waiting entries are merged.
    static QByteArrayList rows(PlayerListModel& list)
    {
        list.flush();
        QByteArrayList rows;
        for (int row = 0; row < list.rowCount(); ++row)
            rows.append(list.entryAt(row));
        return rows;
    }

    // A room entered with an empty tree and the joining quiet period over.
    void enter(QByteArrayView room)
    {
        state.vexaJoinSubject(room);
        state.joiningTimerTick();
        recorder.lines.clear();
    }

    LobbyRecorder recorder;
    ScriptedPrompter prompter;
    OptionsState options;
    TVexaUser me;
    QByteArrayList joins;
    QList<QByteArrayList> storedFriends;
    QList<QByteArrayList> storedIgnored;
    QByteArrayList favourites;
    QByteArrayList unread;
    bool hosting = false;
    LobbyState state;
};

} // namespace marlix::test
