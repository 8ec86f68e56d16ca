#pragma once

#include <vector>

#include <QImage>

namespace marlix {

// Every small picture of the lobby, drawn once with QPainter instead of kept as binary art. Needs a
// QGuiApplication (the fonts come from its font database). The featured banners are drawn when
// first asked for, because only one of them shows at start. Images have a transparent background,
// so they can be drawn straight onto the white rows of the lists.
class IconLists
{
public:
    // The small system icons. The tray shows 0 when idle and alternates 1/2 (private messages) or
    // 4/5 (entry alerts) while it signals; the player lists mark a waiting message with 3.
    enum SystemIcon
    {
        TrayIdle = 0,         // the lobby's roundel
        TrayMessage = 1,      // lit envelope: first phase of the private-message signal
        TrayMessageBlink = 2, // dim envelope: second phase
        UnreadMessage = 3,    // envelope beside a sender with a waiting message
        TrayAlert = 4,        // lit bell: first phase of the entry-alert signal
        TrayAlertBlink = 5,   // dim bell: second phase
        NewsWaiting = 6,      // news indicator frames, shown in turn while unseen news waits
        NewsWaitingBlink = 7,
        Tournament = 8, // trophy: tournament announcements
        SystemIconCount
    };

    enum StatusIcon
    {
        FriendOnline = 0, // the friends-list mark digit is the index
        FriendOffline = 1,
        StatusIconCount
    };

    enum ConnectionImage
    {
        DirectHosting = 0, // reads "DIRECT"
        AssistedHosting = 1,
        ConnectionImageCount
    };

    static constexpr int kLevelIconCount = 211;
    static constexpr int kLevelIconSize = 20;
    static constexpr int kSmallIconSize = 16;
    static constexpr int kFeaturedWidth = 200;
    static constexpr int kFeaturedHeight = 100;
    static constexpr int kConnectionWidth = 48;
    static constexpr int kConnectionHeight = 26;

    IconLists();

    // Clamped to 0 .. kLevelIconCount - 1: a level above the last badge shows the last one.
    const QImage& levelIcon(int level) const;
    // The unknown-game tile for an index out of range, as for a room with no row in the table.
    const QImage& gameIcon(int index) const;
    // The picture beside players in the main lobby; the same as the lobby's game icon.
    const QImage& lobbyImage() const;
    // The following return a null image for an index out of range.
    const QImage& systemIcon(int index) const;
    const QImage& statusIcon(int index) const;
    const QImage& connectionImage(int index) const;
    const QImage& featuredImage(int index) const;

private:
    std::vector<QImage> m_levelIcons;
    std::vector<QImage> m_gameIcons;
    std::vector<QImage> m_systemIcons;
    std::vector<QImage> m_statusIcons;
    std::vector<QImage> m_connectionImages;
    mutable std::vector<QImage> m_featured;
    QImage m_none;
};

} // namespace marlix
