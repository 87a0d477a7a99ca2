#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quib {

// A window of another application that the user had in front.
struct ExternalWindow {
    unsigned long window = 0;   // its native id (X11: the client window)
    std::optional<QString> app; // its application's name, when it has one
    QString title;              // where the session tells it apart from the window (Wayland)
};

// Remembers which other application the user brought to the front last. Main thread only.
class ActiveWindowTracker {
public:
    virtual ~ActiveWindowTracker() = default;
    // The last active window that is not ours; nullopt before any.
    virtual std::optional<ExternalWindow> lastExternalWindow() const = 0;
    // Where the window in front is only known by asking (the accessibility tree), asks now;
    // `done` runs once that is known, on the main thread (inside the call elsewhere).
    virtual void refresh(std::function<void()> done) { done(); }
    // The name of the application of that window; nullopt before any, or when that window's
    // application has no name.
    std::optional<QString> lastExternalApp() const
    {
        const auto last = lastExternalWindow();
        return last ? last->app : std::nullopt;
    }
};

// Follows _NET_ACTIVE_WINDOW on the X root window, as a window manager sets it. Names come from
// the desktop entry matching the window's WM_CLASS, else the WM_CLASS class itself. Windows of
// this process never count.
std::unique_ptr<ActiveWindowTracker> makeX11ActiveWindowTracker();

} // namespace quib
