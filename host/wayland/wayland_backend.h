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
// Where the compositor tells about other clients' windows (wlroots' foreign toplevel protocol),
// the last one the user activated, with its application's name, and activating it again.
// Elsewhere Wayland tells nothing about them. What can be known then is whether the keyboard is
// in some other application's window: "the window with the keyboard" (window id
// kKeyboardElsewhere, no application name) is the one in front; while ours has it, none is; and
// focusing it succeeds once none of ours has the keyboard (within the limit).
inline constexpr unsigned long kKeyboardElsewhere = 0xffffffff;
std::unique_ptr<ActiveWindowTracker> makeWaylandActiveWindowTracker();
std::unique_ptr<WindowFocus> makeWaylandWindowFocus();

} // namespace quib
