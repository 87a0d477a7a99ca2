#pragma once

#include <chrono>

struct wl_display;

namespace quib {

// wl_display_roundtrip with a limit: true once the compositor has handled every request sent so
// far (and the events it sent back were dispatched), false when it failed or took longer than
// `limit`, so a stuck compositor cannot hang the caller.
bool boundedRoundtrip(wl_display* display, std::chrono::milliseconds limit);

} // namespace quib
