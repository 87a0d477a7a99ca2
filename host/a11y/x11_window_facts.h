#pragma once

#include "host/a11y/window_facts.h"

#include <optional>

namespace quib {

class XConnection;

// The process, title and place on the screen of an X11 client window (_NET_WM_PID,
// _NET_WM_NAME and its position on the root window); nothing when the window is gone.
// Main thread only.
std::optional<WindowFacts> x11WindowFacts(const XConnection& x, unsigned long window);

} // namespace quib
