#pragma once

namespace quib {

// The ease-in-out timing curve: the cubic Bézier with control points (0.42, 0) and (0.58, 1),
// exactly 0 at 0 and 1 at 1.
double easeInOut(double x);

} // namespace quib
