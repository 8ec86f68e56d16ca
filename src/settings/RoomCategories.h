#pragma once

#include <array>

#include <QByteArray>

namespace marlix {

// The room categories of the rooms tree whose open or shut state is kept, by their keys in the
// settings file's "Expanded" section: the category texts without " Games".
constexpr int kRoomCategoryCount = 7;
inline constexpr std::array<const char*, kRoomCategoryCount> kRoomCategoryKeys{
    "Favorite", "Word", "Dice", "Card", "Misc", "ZUVizido", "ZedLadder"};

// One character per category, in the order of the keys: "1" expanded, "2" collapsed, empty when
// never set. Any flag but "2" expands the node.
using ExpansionFlags = std::array<QByteArray, kRoomCategoryCount>;

} // namespace marlix
