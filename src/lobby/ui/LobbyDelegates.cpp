#include "LobbyDelegates.h"

#include <QPainter>

#include "art/IconLists.h"
#include "lobby/LobbyState.h"
#include "lobby/SortedNodeModel.h"

namespace marlix::ui {

namespace {

constexpr int kGap = 2;

// Draws a picture at the pen position and moves the pen past it.
void drawPicture(QPainter& painter, const QRect& row, int& x, const QImage& image)
{
    painter.drawImage(row.left() + x, row.top(), image);
    x += image.width() + kGap;
}

void drawName(QPainter& painter, const QRect& row, int x, const QString& text, const QColor& colour, bool bold)
{
    QFont font = painter.font();
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(row.left() + x, row.top(), row.width() - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
}

const QImage& roomPicture(const IconLists& icons, const RoomIcon& room)
{
    return room.lobbyPicture ? icons.lobbyImage() : icons.gameIcon(room.gameIcon);
}

void startRow(QPainter& painter, const QStyleOptionViewItem& option)
{
    painter.fillRect(option.rect, Qt::white);
    painter.setFont(option.font);
}

} // namespace

QSize FixedHeightDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
}

void PlayerListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto field = [&index](int role) { return index.data(role).toByteArray(); };
    const QByteArray name = field(SortedNodeModel::NameRole);
    const QByteArray level = field(SortedNodeModel::LevelRole);
    const QByteArray room = field(SortedNodeModel::RoomRole);
    const QByteArray game = field(SortedNodeModel::GameRole);
    const PlayerRowLook look = playerRowLook({name, level, room, game}, m_state);
    painter->save();
    startRow(*painter, option);
    int x = kGap;
    if (look.unread)
        drawPicture(*painter, option.rect, x, m_icons.unreadMessageIcon());
    drawPicture(*painter, option.rect, x, m_icons.levelIcon(look.levelIcon));
    drawPicture(*painter, option.rect, x, roomPicture(m_icons, look.room));
    drawName(*painter, option.rect, x, look.text, look.colour, look.bold);
    painter->restore();
}

void FriendsListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const FriendRowLook look = friendRowLook(index.data(ByteListModel::TextRole).toByteArray(), m_state);
    painter->save();
    startRow(*painter, option);
    int x = kGap;
    if (look.unread)
        drawPicture(*painter, option.rect, x, m_icons.unreadMessageIcon());
    drawPicture(*painter, option.rect, x, m_icons.statusIcon(look.statusIcon));
    if (look.hasRoom)
        drawPicture(*painter, option.rect, x, roomPicture(m_icons, look.room));
    drawName(*painter, option.rect, x, look.text, kNavy, false);
    painter->restore();
}

TreeIconDelegate::TreeIconDelegate(Picture picture, int minimumHeight, QObject* parent)
    : QStyledItemDelegate(parent), m_picture(std::move(picture)), m_minimumHeight(minimumHeight)
{}

QSize TreeIconDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    return {size.width(), std::max(size.height(), m_minimumHeight)};
}

void TreeIconDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int icon = index.data(SortedNodeModel::IconRole).toInt();
    if (icon < 0)
        return;
    auto cached = m_icons.constFind(icon);
    if (cached == m_icons.cend())
        cached = m_icons.insert(icon, QIcon(QPixmap::fromImage(m_picture(icon))));
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = cached.value();
    option->decorationSize = cached->availableSizes().value(0);
}

} // namespace marlix::ui
