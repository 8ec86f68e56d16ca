#pragma once

#include <array>

#include <QString>

namespace marlix {

// The word filter's entries, in the order they are applied: each shorter form before the longer
// forms holding it, so a longer form is already partly masked when its turn comes ("****er").
// Entries with a blank on each side match only a whole word between blanks.
extern const std::array<QLatin1String, 37> ChatFilterWords;

// Masks every occurrence of each filter entry, in list order, with "****" whatever the entry's length.
QString CensorText(QString text);

// The text with every control character made visible and harmless: a line of a pane is one line
// whatever a sender put into it.
QString harmlessText(QString text);

} // namespace marlix
