#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quib {

// Brings a window of another application back to the front with the keyboard, so that input
// made up afterwards reaches it and nothing else. Main thread only.
class WindowFocus {
public:
    virtual ~WindowFocus() = default;

    // Asks for `window` (a native id as ActiveWindowTracker reports it) to come to the front
    // with the keyboard focus, then calls `done` once, on the main thread: true as soon as the
    // focus is inside that window; false at once when it is gone or is one of this process's,
    // and false when it has not got the focus within `limit`. `done` may run inside the call
    // (the window already has the focus, or it is refused). A new request ends a pending one
    // with false.
    virtual void focus(unsigned long window, std::chrono::milliseconds limit, std::function<void(bool)> done) = 0;
    // False where the desktop lets no program bring another's window forward: then focus only
    // tells whether the window is in front already, and only the user can bring it.
    virtual bool raisesOthers() const { return true; }
};

// Through the window manager's _NET_ACTIVE_WINDOW request, or by raising the window and
// setting the input focus directly when no window manager runs.
std::unique_ptr<WindowFocus> makeX11WindowFocus();

} // namespace quib
