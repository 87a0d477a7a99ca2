#pragma once

#include "host/x11/window_shape.h"

#include <memory>

namespace quib {

// On Qt's Wayland platform: the drawn region is the window's input region (its mask), so a
// click where Quib draws nothing reaches the window beneath. The compositor always blends
// translucent pixels: nothing more is cut.
std::unique_ptr<WindowShape> makeWaylandWindowShape();

} // namespace quib
