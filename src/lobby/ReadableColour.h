#pragma once

#include <QColor>

namespace marlix {

// Contrast as the web's accessibility guidelines measure it: from 1 (the same) to 21 (black on
// white), between the relative luminances of two colours.
double contrastRatio(const QColor& first, const QColor& second);

// The colour a chat line is drawn in on the background. A sender's colour that reads stays as it
// is; one too close to the background (white or yellow on a white pane) keeps its hue and
// saturation and is darkened, or lightened on a dark background, just enough to reach the
// contrast that body text needs.
QColor readableOn(const QColor& colour, const QColor& background);

} // namespace marlix
