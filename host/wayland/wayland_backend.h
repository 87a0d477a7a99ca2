#pragma once

#include "host/x11/active_window_tracker.h"
#include "host/x11/hotkey_source.h"
#include "host/x11/input_synth.h"
#include "host/x11/screen_reader.h"
#include "host/x11/window_focus.h"

#include <memory>

namespace quib {

// The host services of a Wayland session, through the desktop portals on the session bus.
// What the portals are allowed to do is remembered in the user's configuration folder.
std::unique_ptr<ScreenReader> makePortalScreenReader();
std::unique_ptr<InputSynth> makePortalInputSynth();
std::unique_ptr<HotkeySource> makePortalHotkeySource();
// Wayland tells other clients nothing about windows: no application is ever known to be in front.
std::unique_ptr<ActiveWindowTracker> makeWaylandActiveWindowTracker();
// Wayland lets no client bring another's window to the front: every request answers false.
std::unique_ptr<WindowFocus> makeWaylandWindowFocus();

} // namespace quib
