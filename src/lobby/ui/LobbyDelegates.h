#pragma once

#include <functional>

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QStyledItemDelegate>

#include "lobby/RowLooks.h"

namespace marlix {

class IconLists;
class LobbyState;

namespace ui {

// Rows of one fixed height.
class FixedHeightDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_height;
};

// A row of small pictures and a coloured name, 20 pixels high, on white.
class PictureRowDelegate : public FixedHeightDelegate
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 20;

    PictureRowDelegate(const LobbyState& state, const IconLists& icons, QObject* parent)
        : FixedHeightDelegate(RowHeight, parent), m_state(state), m_icons(icons)
    {}

protected:
    const LobbyState& m_state;
    const IconLists& m_icons;
};

// Draws the rows of both player lists (`listbox_gameroomDrawItem`).
class PlayerListDelegate : public PictureRowDelegate
{
    Q_OBJECT
public:
    using PictureRowDelegate::PictureRowDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Draws the rows of the friends list (`listbox_friendsDrawItem`).
class FriendsListDelegate : public PictureRowDelegate
{
    Q_OBJECT
public:
    using PictureRowDelegate::PictureRowDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Gives tree nodes their pictures by the node's icon number.
class TreeIconDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using Picture = std::function<QImage(int icon)>;

    // Rows are at least minimumHeight high: the view measures its first row for all of them, and
    // that row may be one without a picture.
    TreeIconDelegate(Picture picture, int minimumHeight, QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Picture m_picture;
    int m_minimumHeight;
    // Views paint the same few pictures over and over.
    mutable QHash<int, QIcon> m_icons;
};

} // namespace ui
} // namespace marlix
