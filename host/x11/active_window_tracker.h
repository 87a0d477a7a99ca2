#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace quib {

// Remembers which other application the user brought to the front last. Main thread only.
class ActiveWindowTracker {
public:
    virtual ~ActiveWindowTracker() = default;
    // The name of the application of the last active window that is not ours; nullopt before
    // any, or when that window's application has no name.
    virtual std::optional<QString> lastExternalApp() const = 0;
};

// Follows _NET_ACTIVE_WINDOW on the X root window, as a window manager sets it. Names come from
// the desktop entry matching the window's WM_CLASS, else the WM_CLASS class itself. Windows of
// this process never count.
std::unique_ptr<ActiveWindowTracker> makeX11ActiveWindowTracker();

} // namespace quib
