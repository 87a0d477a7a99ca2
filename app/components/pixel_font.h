#pragma once

#include <QFont>

namespace quib {

// The default font at a size in logical pixels, fractions included (QFont's pixel sizes are
// whole numbers, so this goes through the point size at the screen's logical resolution).
// `weight` is on the 100..900 scale. Sizes of zero or less give the default size.
QFont pixelFont(double px, int weight);

} // namespace quib
