#pragma once

namespace marlix::ui {

// Lets assistive technology read the lobby's list and tree views as lists and trees of rows, each
// row read from the model's Qt::AccessibleTextRole (its shown text when it has none): Qt builds
// accessible interfaces only for its own view classes. Every such view calls it; it installs once.
void installRowsAccessibility();

} // namespace marlix::ui
