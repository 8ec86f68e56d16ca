#include "IconLists.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "art/GameImages.h"

namespace marlix {

namespace {

QImage blankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// DejaVu is the face every Linux desktop has; the style hint finds a sans face elsewhere.
QFont boldFont(int pixelSize, bool condensed)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    if (condensed) {
        font.setStretch(QFont::Condensed);
    }
    return font;
}

class Canvas
{
public:
    Canvas(int width, int height) : m_image(blankImage(width, height)), m_painter(&m_image)
    {
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.setRenderHint(QPainter::TextAntialiasing);
    }

    QPainter& painter() { return m_painter; }

    QImage finish()
    {
        m_painter.end();
        return std::move(m_image);
    }

private:
    QImage m_image;
    QPainter m_painter;
};

// ---- level badges ---------------------------------------------------------------------------

enum class Shape
{
    Circle,
    Square,
    Hexagon,
    Octagon,
    Shield
};

// The look changes with the level band, so a player's standing reads at a glance; the number keeps
// every badge apart.
struct Band
{
    int last;
    Shape shape;
    QRgb fill;
    QRgb rim;
    QRgb text;
};

constexpr Band kBands[] = {
    {9, Shape::Circle, 0xff9a9a9a, 0xff5a5a5a, 0xffffffff},
    {24, Shape::Circle, 0xff3a9a3a, 0xff1d5e1d, 0xffffffff},
    {49, Shape::Circle, 0xff1f8f8f, 0xff0d5050, 0xffffffff},
    {74, Shape::Square, 0xff2f6fd0, 0xff173a78, 0xffffffff},
    {99, Shape::Square, 0xff1c2f7a, 0xffe0b030, 0xffffffff},
    {124, Shape::Hexagon, 0xff7b3fb5, 0xff43206a, 0xffffffff},
    {149, Shape::Hexagon, 0xffc03c8c, 0xff6e1a4e, 0xffffffff},
    {174, Shape::Octagon, 0xffe07a1a, 0xff8a4208, 0xffffffff},
    {199, Shape::Octagon, 0xffc82828, 0xff6e1010, 0xffffffff},
    {210, Shape::Shield, 0xfff2c230, 0xff8a6500, 0xff3a2a00},
};

QPainterPath badgePath(Shape shape, const QRectF& r)
{
    QPainterPath path;
    const qreal cut = r.width() * 0.28;
    switch (shape) {
    case Shape::Circle:
        path.addEllipse(r);
        break;
    case Shape::Square:
        path.addRoundedRect(r, 4, 4);
        break;
    case Shape::Hexagon:
        path.addPolygon(QPolygonF({{r.left(), r.center().y()},
                                   {r.left() + cut, r.top()},
                                   {r.right() - cut, r.top()},
                                   {r.right(), r.center().y()},
                                   {r.right() - cut, r.bottom()},
                                   {r.left() + cut, r.bottom()}}));
        path.closeSubpath();
        break;
    case Shape::Octagon: {
        const qreal c = cut * 0.75;
        path.addPolygon(QPolygonF({{r.left() + c, r.top()},
                                   {r.right() - c, r.top()},
                                   {r.right(), r.top() + c},
                                   {r.right(), r.bottom() - c},
                                   {r.right() - c, r.bottom()},
                                   {r.left() + c, r.bottom()},
                                   {r.left(), r.bottom() - c},
                                   {r.left(), r.top() + c}}));
        path.closeSubpath();
        break;
    }
    case Shape::Shield:
        path.moveTo(r.left(), r.top() + 3);
        path.quadTo(r.topLeft(), QPointF(r.left() + 3, r.top()));
        path.lineTo(r.right() - 3, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 3));
        path.lineTo(r.right(), r.top() + r.height() * 0.55);
        path.quadTo(r.right(), r.bottom() - 2, r.center().x(), r.bottom());
        path.quadTo(r.left(), r.bottom() - 2, r.left(), r.top() + r.height() * 0.55);
        path.closeSubpath();
        break;
    }
    return path;
}

QImage levelBadge(int level, const QFont& wide, const QFont& narrow)
{
    const Band& band =
        *std::find_if(std::begin(kBands), std::end(kBands), [&](const Band& b) { return level <= b.last; });
    const int size = IconLists::kLevelIconSize;
    Canvas canvas(size, size);
    QPainter& p = canvas.painter();
    p.setPen(QPen(QColor(band.rim), 1.5));
    p.setBrush(QColor(band.fill));
    p.drawPath(badgePath(band.shape, QRectF(0.75, 0.75, size - 1.5, size - 1.5)));
    p.setPen(QColor(band.text));
    const QString number = QString::number(level);
    p.setFont(number.size() > 2 ? narrow : wide);
    // The shield's point leaves no room at the bottom, so its number sits higher.
    const QRect textBox = band.shape == Shape::Shield ? QRect(0, 0, size, size - 4) : QRect(0, 0, size, size);
    p.drawText(textBox, Qt::AlignCenter, number);
    return canvas.finish();
}

// ---- game tiles -----------------------------------------------------------------------------

QRgb categoryColour(GameCategory category)
{
    switch (category) {
    case GameCategory::Word:
        return 0xff2360c4;
    case GameCategory::Dice:
        return 0xffc42b2b;
    case GameCategory::Card:
        return 0xff1f8040;
    case GameCategory::Misc:
        return 0xff8a3fb0;
    case GameCategory::Board:
        return 0xffb8600e;
    case GameCategory::Domino:
        return 0xff3c4550;
    case GameCategory::Puzzle:
        return 0xff008585;
    case GameCategory::Other:
        break;
    }
    return 0xff6e6e1e;
}

// Two letters per game: the initial and the next letter of the name that no earlier game of the same
// category paired with that initial, so tiles of one colour never read the same.
std::map<const GameInfo*, QString> tileLetters()
{
    std::map<const GameInfo*, QString> letters;
    std::set<std::pair<GameCategory, QString>> used;
    for (const GameInfo& game : gameLineUp()) {
        const QString name = QString::fromLatin1(game.name);
        QString pick = name.left(2);
        for (qsizetype i = 1; i < name.size(); ++i) {
            const QString candidate = name.left(1).toUpper() + name.at(i).toLower();
            if (used.count({game.category, candidate}) == 0) {
                pick = candidate;
                break;
            }
        }
        used.insert({game.category, pick});
        letters[&game] = pick;
    }
    return letters;
}

struct TileLook
{
    QColor fill;
    QColor rim;
    QColor text;
    QColor band; // the league stripe along the bottom; invalid for none
};

QImage tile(const TileLook& look, const QString& letters, const QFont& font)
{
    const int size = IconLists::kSmallIconSize;
    Canvas canvas(size, size);
    QPainter& p = canvas.painter();
    p.setPen(QPen(look.rim, 1));
    p.setBrush(look.fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 3, 3);
    int textHeight = size;
    if (look.band.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.band);
        p.drawRect(QRectF(1, size - 5, size - 2, 4));
        textHeight = size - 4;
    }
    p.setPen(look.text);
    p.setFont(font);
    p.drawText(QRect(0, 0, size, textHeight), Qt::AlignCenter, letters);
    return canvas.finish();
}

QImage gameTile(const GameImageRow& row, const QString& letters, const QFont& font)
{
    const QColor fill(categoryColour(row.game->category));
    switch (row.kind) {
    case RoomKind::Zuvizido:
        return tile({fill, fill.darker(160), Qt::white, QColor(0xffd21e)}, letters, font);
    case RoomKind::ZedLadder:
        return tile({fill, fill.darker(160), Qt::white, QColor(0x9ee6ff)}, letters, font);
    case RoomKind::AdultTwin:
        return tile({QColor(0x2a0a14), QColor(0xd01e3c), QColor(0xff9ab0), QColor()}, letters, font);
    case RoomKind::Lobby:
    case RoomKind::Plain:
        break;
    }
    return tile({fill, fill.darker(160), Qt::white, QColor()}, letters, font);
}

QImage categoryFolder()
{
    const int size = IconLists::kSmallIconSize;
    Canvas canvas(size, size);
    QPainter& p = canvas.painter();
    p.setPen(QPen(QColor(0x9a6a00), 1));
    p.setBrush(QColor(0xf0c040));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(8, 5.5);
    back.lineTo(14.5, 5.5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(0xffdc6e));
    p.drawRect(QRectF(1.5, 7.5, 13, 6));
    return canvas.finish();
}

QImage personFigure(const QColor& colour, int size)
{
    Canvas canvas(size, size);
    QPainter& p = canvas.painter();
    p.setPen(QPen(colour.darker(170), 1));
    p.setBrush(colour);
    const qreal s = size / 16.0;
    p.drawEllipse(QRectF(5 * s, 1 * s, 6 * s, 6 * s));
    QPainterPath body;
    body.moveTo(2 * s, 15 * s);
    body.quadTo(2 * s, 8 * s, 8 * s, 8 * s);
    body.quadTo(14 * s, 8 * s, 14 * s, 15 * s);
    body.closeSubpath();
    p.drawPath(body);
    return canvas.finish();
}

// A navy speech bubble: the main lobby is where everybody chats.
QImage lobbyBubble()
{
    const int size = IconLists::kSmallIconSize;
    Canvas canvas(size, size);
    QPainter& p = canvas.painter();
    p.setPen(QPen(QColor(0x0a1a50), 1));
    p.setBrush(QColor(0x1e3c96));
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(0.5, 1.5, 15, 10), 4, 4);
    QPainterPath tail;
    tail.addPolygon(QPolygonF({{3.5, 10}, {3.5, 15}, {8, 10}}));
    p.drawPath(bubble.united(tail));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (const qreal x : {4.0, 8.0, 12.0}) {
        p.drawEllipse(QPointF(x, 6.5), 1.3, 1.3);
    }
    return canvas.finish();
}

QImage unknownTile(const QFont& font)
{
    return tile({QColor(0xd8d8d8), QColor(0x8c8c8c), QColor(0x505050), QColor()}, QStringLiteral("?"), font);
}

// ---- system icons ---------------------------------------------------------------------------

QImage envelope(const QColor& paper, const QColor& ink)
{
    const int size = IconLists::kSmallIconSize;
    Canvas canvas(size, size);
    QPainter& p = canvas.painter();
    p.setPen(QPen(ink, 1));
    p.setBrush(paper);
    p.drawRect(QRectF(0.5, 3.5, 15, 10));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{0.5, 3.5}, {8, 9.5}, {15.5, 3.5}}));
    p.drawLine(QPointF(0.5, 13.5), QPointF(6, 8.5));
    p.drawLine(QPointF(15.5, 13.5), QPointF(10, 8.5));
    return canvas.finish();
}

QImage bell(const QColor& metal, const QColor& edge)
{
    const int size = IconLists::kSmallIconSize;
    Canvas canvas(size, size);
    QPainter& p = canvas.painter();
    p.setPen(QPen(edge, 1));
    p.setBrush(metal);
    QPainterPath body;
    body.moveTo(8, 1.5);
    body.cubicTo(12.5, 1.5, 12.5, 6, 12.5, 9);
    body.lineTo(14.5, 12.5);
    body.lineTo(1.5, 12.5);
    body.lineTo(3.5, 9);
    body.cubicTo(3.5, 6, 3.5, 1.5, 8, 1.5);
    p.drawPath(body);
    p.drawEllipse(QRectF(6.5, 12.5, 3, 3));
    return canvas.finish();
}

QImage roundel(const QColor& fill, const QColor& text, const QString& letter, const QFont& font)
{
    const int size = IconLists::kSmallIconSize;
    Canvas canvas(size, size);
    QPainter& p = canvas.painter();
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    p.setPen(text);
    p.setFont(font);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letter);
    return canvas.finish();
}

QImage trophy()
{
    const int size = IconLists::kSmallIconSize;
    Canvas canvas(size, size);
    QPainter& p = canvas.painter();
    const QColor gold(0xf0b428);
    p.setPen(QPen(QColor(0x8a6000), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0.5, 2.5, 5, 5));
    p.drawEllipse(QRectF(10.5, 2.5, 5, 5));
    p.setBrush(gold);
    QPainterPath cup;
    cup.moveTo(3.5, 1.5);
    cup.lineTo(12.5, 1.5);
    cup.quadTo(12.5, 9.5, 8, 9.5);
    cup.quadTo(3.5, 9.5, 3.5, 1.5);
    p.drawPath(cup);
    p.drawRect(QRectF(7, 9.5, 2, 3));
    p.drawRect(QRectF(4.5, 12.5, 7, 2.5));
    return canvas.finish();
}

QImage hostingPlate(const QColor& fill, const QString& text)
{
    Canvas canvas(IconLists::kConnectionWidth, IconLists::kConnectionHeight);
    QPainter& p = canvas.painter();
    p.setPen(QPen(fill.darker(170), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, IconLists::kConnectionWidth - 1, IconLists::kConnectionHeight - 1), 5, 5);
    p.setPen(Qt::white);
    p.setFont(boldFont(9, true));
    p.drawText(QRect(0, 0, IconLists::kConnectionWidth, IconLists::kConnectionHeight), Qt::AlignCenter, text);
    return canvas.finish();
}

// ---- featured banners -----------------------------------------------------------------------

QImage featuredBanner(const GameInfo& game)
{
    const int w = IconLists::kFeaturedWidth;
    const int h = IconLists::kFeaturedHeight;
    Canvas canvas(w, h);
    QPainter& p = canvas.painter();
    const QColor base(categoryColour(game.category));
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, base.lighter(150));
    sky.setColorAt(1, base.darker(150));
    p.setPen(QPen(base.darker(220), 2));
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 8, 8);

    // The title's initial, large and faint, gives each banner its own face behind the text.
    p.setFont(boldFont(96, false));
    p.setPen(QColor(255, 255, 255, 40));
    p.drawText(QRect(w / 2, -10, w / 2, h + 10), Qt::AlignCenter, QString(QLatin1Char(game.title[0])));

    const QString title = QString::fromLatin1(game.title);
    QFont titleFont = boldFont(26, false);
    const int maxWidth = w - 16;
    while (titleFont.pixelSize() > 12 && QFontMetrics(titleFont).horizontalAdvance(title) > maxWidth) {
        titleFont.setPixelSize(titleFont.pixelSize() - 2);
    }
    p.setFont(titleFont);
    const QRect titleBox(8, 18, maxWidth, 44);
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(titleBox.translated(2, 2), Qt::AlignCenter, title);
    p.setPen(Qt::white);
    p.drawText(titleBox, Qt::AlignCenter, title);

    p.setFont(boldFont(11, false));
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRect(8, 66, maxWidth, 20), Qt::AlignCenter,
               QString::fromLatin1(categoryName(game.category)) + QLatin1String(" Game"));
    return canvas.finish();
}

const QImage& pick(const std::vector<QImage>& list, int index, const QImage& none)
{
    return index >= 0 && index < int(list.size()) ? list[size_t(index)] : none;
}

} // namespace

IconLists::IconLists() : m_featured(kFeaturedCount)
{
    const QFont badgeWide = boldFont(11, true);
    const QFont badgeNarrow = boldFont(9, true);
    m_levelIcons.reserve(kLevelIconCount);
    for (int level = 0; level < kLevelIconCount; ++level) {
        m_levelIcons.push_back(levelBadge(level, badgeWide, badgeNarrow));
    }

    const QFont tileFont = boldFont(9, true);
    m_gameIcons.resize(kGameImageCount);
    m_gameIcons[kCategoryImage] = categoryFolder();
    m_gameIcons[kPlayerImage] = personFigure(QColor(0x2f6fd0), kSmallIconSize);
    m_gameIcons[kLobbyImage] = lobbyBubble();
    m_gameIcons[kUnknownGameImage] = unknownTile(tileFont);
    const std::map<const GameInfo*, QString> letters = tileLetters();
    for (const GameImageRow& row : gameImageTable()) {
        if (row.game) {
            m_gameIcons[size_t(row.image)] = gameTile(row, letters.at(row.game), tileFont);
        }
    }

    const QFont roundelFont = boldFont(11, false);
    m_systemIcons = {
        roundel(QColor(0x1e3c96), Qt::white, QStringLiteral("L"), roundelFont),
        envelope(QColor(0xffe650), QColor(0xb40000)),
        envelope(QColor(0xfff8d0), QColor(0xc8a0a0)),
        envelope(QColor(0xfffbe6), QColor(0x404040)),
        bell(QColor(0xff8c1e), QColor(0xa03200)),
        bell(QColor(0xffdcb4), QColor(0xd2a082)),
        roundel(QColor(0xdc1e1e), Qt::white, QStringLiteral("N"), roundelFont),
        roundel(QColor(0xf0b4b4), QColor(0xfff0f0), QStringLiteral("N"), roundelFont),
        trophy(),
    };
    m_statusIcons = {personFigure(QColor(0x28b428), kSmallIconSize), personFigure(QColor(0xb4b4b4), kSmallIconSize)};
    m_connectionImages = {hostingPlate(QColor(0x1f8040), QStringLiteral("DIRECT")),
                          hostingPlate(QColor(0xd06a10), QStringLiteral("ASSISTED"))};
}

const QImage& IconLists::levelIcon(int level) const
{
    return m_levelIcons[size_t(std::clamp(level, 0, kLevelIconCount - 1))];
}

const QImage& IconLists::gameIcon(int index) const
{
    return pick(m_gameIcons, index, m_gameIcons[kUnknownGameImage]);
}

const QImage& IconLists::lobbyImage() const
{
    return m_gameIcons[kLobbyImage];
}

const QImage& IconLists::systemIcon(int index) const
{
    return pick(m_systemIcons, index, m_none);
}

const QImage& IconLists::statusIcon(int index) const
{
    return pick(m_statusIcons, index, m_none);
}

const QImage& IconLists::connectionImage(int index) const
{
    return pick(m_connectionImages, index, m_none);
}

const QImage& IconLists::featuredImage(int index) const
{
    const GameInfo* game = featuredGame(index);
    if (!game) {
        return m_none;
    }
    QImage& banner = m_featured[size_t(index)];
    if (banner.isNull()) {
        banner = featuredBanner(*game);
    }
    return banner;
}

} // namespace marlix
