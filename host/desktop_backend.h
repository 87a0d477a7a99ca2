#pragma once

#include "host/a11y/window_facts.h"

#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace quib {
class ActiveWindowTracker;
class ClickFrame;
struct ExternalWindow;
class HotkeySource;
class InputSynth;
class ScreenReader;
class WindowFocus;
class WindowGeometry;
} // namespace quib

namespace quib::host {

enum class SessionKind { X11, Wayland };

// A Wayland session when the session manager says so or a compositor's socket is named.
SessionKind sessionKindOf(const QProcessEnvironment& environment);
// "x11" or "wayland", as the channel carries it.
QString sessionName(SessionKind kind);

// The services that reach other applications, for one kind of desktop session. Our own
// window stays an X11 one either way (XWayland on a Wayland desktop).
class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;
    virtual SessionKind kind() const = 0;
    virtual std::unique_ptr<ScreenReader> makeScreenReader() = 0;
    virtual std::unique_ptr<InputSynth> makeInputSynth() = 0;
    virtual std::unique_ptr<HotkeySource> makeHotkeySource() = 0;
    virtual std::unique_ptr<ActiveWindowTracker> makeActiveWindowTracker() = 0;
    virtual std::unique_ptr<WindowFocus> makeWindowFocus() = 0;
    virtual std::unique_ptr<WindowGeometry> makeWindowGeometry() = 0;
    virtual std::unique_ptr<ClickFrame> makeClickFrame() = 0;
    // What the session tells about a window of another application, for reading its
    // accessibility tree; nothing when the window is gone.
    virtual std::optional<WindowFacts> windowFacts(const ExternalWindow& window) = 0;
};

std::unique_ptr<DesktopBackend> makeX11Backend();
// Through the desktop portals on the session bus.
std::unique_ptr<DesktopBackend> makeWaylandBackend();
// The one for the session this process runs in.
std::unique_ptr<DesktopBackend>
makeDesktopBackend(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace quib::host
