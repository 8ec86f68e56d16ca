#pragma once

#include <memory>

#include <QTemporaryDir>

#include "QuietPorts.h"
#include "app/LobbySession.h"
#include "art/IconLists.h"
#include "lobby/ui/LobbyMenus.h"
#include "lobby/ui/LobbyViews.h"
#include "wire/EncryptIt.h"

namespace marlix::bench {

// The session as the program builds it, with the settings in a temporary folder, every notice on,
// and, when asked for, the lobby's views attached and shown offscreen as the main window holds them.
// Lines go in through the connection's receive path.
struct SessionFixture
{
    explicit SessionFixture(bool withViews)
        : session(LobbyConfig{QString(),
                              {},
                              LobbyConfig::DefaultPort,
                              SettingsFolders{folder.filePath(QStringLiteral("appdata")),
                                              folder.filePath(QStringLiteral("program"))}},
                  SessionPorts{quiet, quiet, [](const LoginBoxContents&) { return std::nullopt; },
                               [](TVexaUser&, bool) { return false; }, [](const QUrl&) {}})
    {
        OptionsState options;
        options.show = NoticesChoice::ShowAll;
        session.applyOptions(options);
        if (withViews)
            attachViews();
    }

    LobbyState& lobby() { return session.lobby(); }
    // Bytes as the server sends them (see wire()) through the connection's receive path.
    void receive(QByteArrayView bytes) { session.connection().ReceiveBytes(bytes); }

    // Lines ended by LF as they travel: each line scrambled, the LFs as they are.
    static QByteArray wire(const QByteArray& lines)
    {
        QByteArray bytes;
        bytes.reserve(lines.size());
        for (QByteArray line : lines.split('\n')) {
            EncryptIt(line, kLobbyKey);
            bytes += line + '\n';
        }
        bytes.chop(1);
        return bytes;
    }

    void attachViews()
    {
        LobbyState& state = lobby();
        menus = std::make_unique<ui::LobbyMenus>(state);
        ui::attachPlayerList(&online, state, state.lbnames(), icons, *menus);
        ui::attachPlayerList(&roomList, state, state.listbox_gameroom(), icons, *menus);
        ui::attachRoomsTree(&rooms, state, icons, *menus);
        ui::attachGamesTree(&games, state, icons);
        for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{&online, &roomList, &rooms, &games}) {
            view->resize(300, 600);
            view->show();
        }
    }

    // Merges the waiting entries and lets every view lay out and paint.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    Quiet quiet;
    LobbySession session;
    IconLists icons;
    std::unique_ptr<ui::LobbyMenus> menus;
    ui::LobbyListView online;
    ui::LobbyListView roomList;
    ui::LobbyTreeView rooms;
    ui::LobbyTreeView games;
};

} // namespace marlix::bench
