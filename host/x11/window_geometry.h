#pragma once

#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>

namespace quib {

// Where the windows of other applications are, so that Quib reads and clicks only inside the
// one the user allowed. Desktop pixels throughout. Main thread only.
class WindowGeometry {
public:
    virtual ~WindowGeometry() = default;
    // Whether this desktop tells where windows are at all; where it does not, the other two
    // answer nothing and false.
    virtual bool known() const = 0;
    // The area `window` (a native id as ActiveWindowTracker reports it) covers; nothing when it
    // is gone or not on screen (closed, minimised, on another workspace).
    virtual std::optional<QRect> areaOf(unsigned long window) const = 0;
    // Whether the window that would take a click at `px` (the topmost one there that takes
    // the pointer) is `window` or another window of its application.
    virtual bool ownsPoint(unsigned long window, QPoint px) const = 0;
};

// Asked of the X server on a private connection. Two windows are of one application when
// their _NET_WM_PID are equal or, where a window tells no process, their WM_CLASS are.
std::unique_ptr<WindowGeometry> makeX11WindowGeometry();
// A desktop that tells nothing (Wayland).
std::unique_ptr<WindowGeometry> makeUnknownWindowGeometry();

} // namespace quib
