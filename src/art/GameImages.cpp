#include "GameImages.h"

#include <algorithm>
#include <iterator>

namespace marlix {

namespace {

constexpr unsigned Z = ZuvizidoRoom;
constexpr unsigned ZL = ZuvizidoRoom | ZedLadderRoom;
constexpr unsigned P = PlainRoomOnly;

using C = GameCategory;

// The order is the icon order: appending a game at the end keeps every existing icon number, so
// new games go last. The group of keys that would take number 181 must end at 180: that number
// stays the unknown-game tile. A plain array, so it is ready before any other file's statics run.
const GameInfo kLineUp[] = {
    // Word games
    {"Wordlark", C::Word, "Wordlark", ZL, "Build words from a shared rack and race the clock for the longest one."},
    {"Letterfall", C::Word, "Letterfall", ZL,
     "Catch falling letters and lock them into words before the stack tops out."},
    {"Vowelry", C::Word, "Vowelry", ZL, "Buy vowels, bet on consonants and solve the hidden phrase first."},
    {"Quillo", C::Word, "Quillo", ZL, "A crossword duel where every word you lay opens a lane for your rival."},
    {"Glyphus", C::Word, "Glyphus", ZL, "Decode the rival's secret word from the glyphs they let slip each turn."},
    {"Syllabob", C::Word, "Syllabob", ZL, "Chain syllables into words and keep the chain alive for bonus points."},
    {"Anagrove", C::Word, "Anagrove", ZL, nullptr},
    {"Crosswist", C::Word, "Crosswist", ZL, "Twist the grid a quarter turn and watch new words line up."},
    {"Wordweave", C::Word, "Word Weave", ZL, nullptr},
    {"Lexidrop", C::Word, "Lexidrop", Z, "Drop lettered tiles into columns and spell down, across or diagonally."},
    {"Phrasel", C::Word, "Phrasel", Z, nullptr},
    {"Scriblo", C::Word, "Scriblo", Z, nullptr},
    {"Tilequill", C::Word, "Tile Quill", P, "Place letter tiles on a star board where the corners score triple."},
    {"Vocabulon", C::Word, "Vocabulon", P, nullptr},
    {"Hexaword", C::Word, "Hexaword", P, nullptr},
    {"Blanko", C::Word, "Blanko", P, nullptr},
    {"Wordmere", C::Word, "Wordmere", P, nullptr},
    {"Spellow", C::Word, "Spellow", P, nullptr},
    // Dice games
    {"Plonk", C::Dice, "Plonk", ZL, "Roll five dice, keep what you like and fill your score card before anyone else."},
    {"Rollick", C::Dice, "Rollick", ZL, "Push your luck on every roll, but one skull and the round is gone."},
    {"Pipstack", C::Dice, "Pipstack", ZL, "Stack matching pips into towers and topple your opponent's."},
    {"Cubera", C::Dice, "Cubera", ZL, nullptr},
    {"Dicewick", C::Dice, "Dicewick", ZL, "Light candles with high rolls and snuff your rivals' with doubles."},
    {"Tumblor", C::Dice, "Tumblor", ZL, nullptr},
    {"Fivefold", C::Dice, "Fivefold", ZL, "Five dice, five rounds, five ways to score: choose each one wisely."},
    {"Pipwhirl", C::Dice, "Pipwhirl", ZL, nullptr},
    {"Rattlecup", C::Dice, "Rattlecup", ZL, "Bid on the dice hidden under every cup and call your rival's bluff."},
    {"Sixsmith", C::Dice, "Sixsmith", ZL, nullptr},
    {"Clatter", C::Dice, "Clatter", Z, "Roll all at once, grab the sixes, and shout before the table does."},
    {"Doubloom", C::Dice, "Doubloom", Z, nullptr},
    {"Cubit9", C::Dice, "Cubit Nine", P, "Nine dice on a grid, three in a row, and every roll changes the board."},
    {"Dicemoor", C::Dice, "Dicemoor", P, nullptr},
    {"Trundle", C::Dice, "Trundle", P, nullptr},
    {"Lucksow", C::Dice, "Lucksow", P, "Sow your dice along the furrows and harvest the highest field."},
    // Card games
    {"Quorvane", C::Card, "Quorvane", ZL | AdultTwinRoom,
     "A bluffing card game of hidden crowns where the boldest claim wins the pot."},
    {"Knavish", C::Card, "Knavish", ZL, "Play your knaves at the right moment to steal the trick from under a king."},
    {"Crownfall", C::Card, "Crownfall", ZL, nullptr},
    {"Suitwise", C::Card, "Suitwise", ZL, "Follow suit, count the cards and take exactly the tricks you bid."},
    {"Trickmoor", C::Card, "Trickmoor", ZL, nullptr},
    {"Heartwick", C::Card, "Heartwick", ZL, "Dodge every heart and the queen of shadows, or take them all."},
    {"Spadelore", C::Card, "Spadelore", ZL, "Partners bid together, spades trump all, and the sandbag rule bites."},
    {"Clubbery", C::Card, "Clubbery", ZL, nullptr},
    {"Diamondine", C::Card, "Diamondine", ZL, nullptr},
    {"Rummaze", C::Card, "Rummaze", ZL, "Meld runs and sets through a maze of discards and go out first."},
    {"Pinochard", C::Card, "Pinochard", ZL, "A double deck, marriages and runs: meld big, then win the tricks."},
    {"Cribbet", C::Card, "Cribbet", ZL, "Peg your way round the board with fifteens, pairs and runs."},
    {"Whistlow", C::Card, "Whistlow", Z, nullptr},
    {"Euchrine", C::Card, "Euchrine", Z, "Name trump, partner up and take three of five tricks with the bowers."},
    {"Bidstorm", C::Card, "Bidstorm", Z, nullptr},
    {"Trumpling", C::Card, "Trumpling", Z, "A quick trick game for two where the trump suit changes every hand."},
    {"Canastel", C::Card, "Canastel", P, "Build seven-card melds with your partner and freeze the discard pile."},
    {"Ginnet", C::Card, "Ginnet", P, nullptr},
    {"Solvane", C::Card, "Solvane", P, "A patience for two: clear your tableau before your rival clears theirs."},
    {"Patiencia", C::Card, "Patiencia", P, nullptr},
    {"Deckhollow", C::Card, "Deckhollow", P, nullptr},
    {"Acepath", C::Card, "Acepath", P, "Lay a path of cards from ace to king while blocking your opponents."},
    // Misc games
    {"Bingora", C::Misc, "Bingora", ZL, "Mark your cards as the balls roll out and call a line before the room."},
    {"Triviant", C::Misc, "Triviant", ZL, "Answer questions from six fields and fill your wheel before the others."},
    {"Quizzle", C::Misc, "Quizzle", Z, "A fast quiz where the first right answer steals the points."},
    {"Hangwick", C::Misc, "Hangwick", Z, nullptr},
    {"Lotterby", C::Misc, "Lotterby", P, nullptr},
    {"Snapjack", C::Misc, "Snapjack", P, "Slap the pile when two cards match, but a false slap costs you."},
    {"Bubblon", C::Misc, "Bubblon", P, "Aim and pop rising bubbles in threes before they reach the line."},
    {"Pebblet", C::Misc, "Pebblet", P, nullptr},
    {"Fishwick", C::Misc, "Fishwick", P, "Cast into the pond, reel in pairs and land the biggest catch."},
    {"Kitebrawl", C::Misc, "Kitebrawl", P, nullptr},
    {"Cupshuffle", C::Misc, "Cup Shuffle", P, "Follow the pea under the shuffling cups and never lose sight of it."},
    {"Mindmoss", C::Misc, "Mindmoss", P, nullptr},
    {"Pairwise", C::Misc, "Pairwise", P, "Turn two tiles at a time and remember where every pair is hiding."},
    {"Colorra", C::Misc, "Colorra", P, nullptr},
    // Board games: the keys of this block reach 180 exactly with the last group before 181
    {"Hexfield", C::Board, "Hexfield", ZL, "Connect your two sides of the hexagon board before your rival blocks you."},
    {"Stonegrid", C::Board, "Stonegrid", ZL,
     "Place stones, surround territory and capture the groups that run out of air."},
    {"Ludora", C::Board, "Ludora", ZL, "Race your four pawns home and send every pawn you land on back to start."},
    {"Mancalyx", C::Board, "Mancalyx", ZL, "Sow seeds round the pits and capture the store on your side."},
    {"Gobbard", C::Board, "Gobbard", ZL, nullptr},
    {"Quadrow", C::Board, "Quadrow", ZL, "Drop discs into the frame and line up four before your opponent."},
    {"Checkerly", C::Board, "Checkerly", ZL, "Jump, chain and crown your pieces on the classic diagonal board."},
    {"Castlegrid", C::Board, "Castlegrid", ZL, nullptr},
    {"Reversa", C::Board, "Reversa", Z, "Flip your rival's discs by flanking them and own the board at the end."},
    {"Flagrun", C::Board, "Flagrun", Z, nullptr},
    {"Sheepfold", C::Board, "Sheepfold", P, "Herd your flock into the fold while the wolves try to break in."},
    {"Tidewar", C::Board, "Tidewar", P, nullptr},
    {"Knightmoor", C::Board, "Knightmoor", P, nullptr},
    {"Pegwood", C::Board, "Pegwood", P, "Jump pegs over each other until a single peg is left in the middle."},
    // Domino games
    {"Bonyard", C::Domino, "Bonyard", ZL,
     "Match the ends, draw from the boneyard and score on every multiple of five."},
    {"Dominova", C::Domino, "Dominova", Z, "Play a train of dominoes on your own line and block the public one."},
    {"Spinline", C::Domino, "Spinline", P, nullptr},
    {"Pipchain", C::Domino, "Pipchain", P, "Chain every tile of the hand and empty it before the others."},
    {"Tilebone", C::Domino, "Tilebone", P, nullptr},
    {"Drawbone", C::Domino, "Drawbone", P, nullptr},
    // Puzzle games
    {"Jewelnest", C::Puzzle, "Jewelnest", P, "Swap jewels to match three and set off cascades across the nest."},
    {"Blockwell", C::Puzzle, "Blockwell", P, nullptr},
    {"Slidegrid", C::Puzzle, "Slidegrid", P,
     "Slide the numbered tiles back into order in fewer moves than your rival."},
    {"Tangrove", C::Puzzle, "Tangrove", P, nullptr},
    {"Pipemaze", C::Puzzle, "Pipemaze", P, "Turn the pipes so the water reaches the far side before the timer ends."},
    {"Lumigrid", C::Puzzle, "Lumigrid", P, nullptr},
    // Other games
    {"Cuebank", C::Other, "Cuebank", P, "Bank the balls off the cushions and sink the last one on the call."},
    {"Dartlow", C::Other, "Dartlow", P, "Throw three darts a turn and count down from five hundred to exactly zero."},
    {"Reelcast", C::Other, "Reelcast", P, nullptr},
    {"Racewick", C::Other, "Racewick", P, nullptr},
};

QByteArray roomKey(const GameInfo& game, RoomKind kind)
{
    const QByteArray name = QByteArray(game.name).toLower();
    switch (kind) {
    case RoomKind::Zuvizido:
        return name + "zuvizido";
    case RoomKind::ZedLadder:
        return name + "zedladder";
    case RoomKind::AdultTwin:
        return "adult" + name;
    case RoomKind::Lobby:
    case RoomKind::Plain:
        break;
    }
    return name;
}

std::vector<GameImageRow> buildTable()
{
    std::vector<GameImageRow> rows;
    rows.reserve(kGameImageRows);
    rows.push_back({"Lobby Chat", kLobbyImage, RoomKind::Lobby, nullptr});
    int next = kLobbyImage + 1;
    auto add = [&](const GameInfo& game, RoomKind kind) {
        if (next == kUnknownGameImage) {
            ++next;
        }
        rows.push_back({roomKey(game, kind), next++, kind, &game});
    };
    for (const GameInfo& game : gameLineUp()) {
        add(game, RoomKind::Plain);
        if (game.rooms & ZuvizidoRoom) {
            add(game, RoomKind::Zuvizido);
        }
        if (game.rooms & ZedLadderRoom) {
            add(game, RoomKind::ZedLadder);
        }
        if (game.rooms & AdultTwinRoom) {
            add(game, RoomKind::AdultTwin);
        }
    }
    return rows;
}

struct KeyImage
{
    QByteArrayView key;
    int image;
};

// Sorted by key for a binary search; the views point into the table, which never changes.
std::vector<KeyImage> buildIndex()
{
    std::vector<KeyImage> index;
    index.reserve(gameImageTable().size() + 1);
    for (const GameImageRow& row : gameImageTable()) {
        index.push_back({row.key, row.image});
    }
    index.push_back({"lobby chat", kLobbyImage});
    std::sort(index.begin(), index.end(), [](const KeyImage& a, const KeyImage& b) { return a.key < b.key; });
    return index;
}

std::vector<const GameInfo*> buildFeatured()
{
    std::vector<const GameInfo*> featured;
    for (const GameInfo& game : gameLineUp()) {
        if (game.featured) {
            featured.push_back(&game);
        }
    }
    return featured;
}

const std::vector<const GameInfo*>& featuredGames()
{
    static const std::vector<const GameInfo*> featured = buildFeatured();
    return featured;
}

} // namespace

QByteArray categoryName(GameCategory category)
{
    switch (category) {
    case GameCategory::Word:
        return "Word";
    case GameCategory::Dice:
        return "Dice";
    case GameCategory::Card:
        return "Card";
    case GameCategory::Misc:
        return "Misc";
    case GameCategory::Board:
        return "Board";
    case GameCategory::Domino:
        return "Domino";
    case GameCategory::Puzzle:
        return "Puzzle";
    case GameCategory::Other:
        break;
    }
    return "Other";
}

const std::vector<GameInfo>& gameLineUp()
{
    static const std::vector<GameInfo> lineUp(std::begin(kLineUp), std::end(kLineUp));
    return lineUp;
}

const std::vector<GameImageRow>& gameImageTable()
{
    static const std::vector<GameImageRow> table = buildTable();
    return table;
}

int getgameimage(QByteArrayView key)
{
    static const std::vector<KeyImage> index = buildIndex();
    const auto it = std::lower_bound(index.begin(), index.end(), key,
                                     [](const KeyImage& entry, QByteArrayView wanted) { return entry.key < wanted; });
    return it != index.end() && it->key == key ? it->image : kUnknownGameImage;
}

const GameInfo* featuredGame(int index)
{
    const std::vector<const GameInfo*>& featured = featuredGames();
    return index >= 0 && index < int(featured.size()) ? featured[size_t(index)] : nullptr;
}

QString getfeatureddescrip(int index)
{
    const GameInfo* game = featuredGame(index);
    if (!game) {
        return {};
    }
    return QString::fromLatin1(game->title) + QLatin1String(" - ") + QString::fromLatin1(game->featured);
}

QByteArray basename(QByteArrayView roomName)
{
    QByteArray name = roomName.toByteArray();
    name.replace("ADULT", "");
    for (const char* tail : {"ZEDLADDER", "ZUVIZIDO", "SLOW"}) {
        const qsizetype at = name.indexOf(tail);
        if (at >= 0) {
            name.truncate(at);
            break;
        }
    }
    return name;
}

} // namespace marlix
