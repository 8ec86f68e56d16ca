/*
 * Stands in for the lobby's sound and chat outputs in tests, appending every call to lists the
 * test reads afterwards.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/ChatLinePort.h"
#include "platform/SoundPort.h"

namespace marlix::test {

// Records what the lobby plays and writes into its chat panes.
struct LobbyRecorder : SoundPort, ChatLinePort
{
    struct Line
    {
        QString text;
        QColor colour;
        // True for lines sent to the room chat, false for lines sent to the alerts pane.
        bool roomChat = false;
    };

    void play(const QString& name) override { sounds.append(name); }
    void addlinetochat(const QString& line, const QColor& colour) override { lines.append({line, colour, true}); }
    void addlinetoalerts(const QString& line, const QColor& colour) override { lines.append({line, colour, false}); }
    // Only counts the clears; the lines already recorded stay in the list.
    void clearRoomChat() override { ++roomChatClears; }

    QStringList sounds;
    QList<Line> lines;
    int roomChatClears = 0;
};

} // namespace marlix::test
