/*
 * Chooses between X11 and Wayland from the environment and supplies the matching set of services
 * for reaching other applications. Each backend is a factory behind the DesktopBackend interface:
 * its make methods build a new service and hand ownership to the caller. Both backend classes are
 * private to this file, so the rest of the program gets them through the make functions at the
 * end. Window facts are the exception to the factory pattern, since the backend answers those
 * itself.
 */
#include "host/desktop_backend.h"

#include "host/a11y/x11_window_facts.h"
#include "host/wayland/wayland_backend.h"
#include "host/x11/active_window_tracker.h"
#include "host/x11/click_frame.h"
#include "host/x11/hotkey_source.h"
#include "host/x11/input_synth.h"
#include "host/x11/screen_reader.h"
#include "host/x11/window_focus.h"
#include "host/x11/window_geometry.h"
#include "host/x11/x_connection.h"

namespace quib::host {

namespace {

class X11Backend final : public DesktopBackend {
public:
    SessionKind kind() const override { return SessionKind::X11; }
    std::unique_ptr<ScreenReader> makeScreenReader() override { return makeX11ScreenReader(); }
    std::unique_ptr<InputSynth> makeInputSynth() override { return makeX11InputSynth(); }
    std::unique_ptr<HotkeySource> makeHotkeySource() override { return makeX11HotkeySource(); }
    std::unique_ptr<ActiveWindowTracker> makeActiveWindowTracker() override { return makeX11ActiveWindowTracker(); }
    std::unique_ptr<WindowFocus> makeWindowFocus() override { return makeX11WindowFocus(); }
    std::unique_ptr<WindowGeometry> makeWindowGeometry() override { return makeX11WindowGeometry(); }
    std::unique_ptr<ClickFrame> makeClickFrame() override { return makeX11ClickFrame(); }
    std::optional<WindowFacts> windowFacts(const ExternalWindow& window) override
    {
        // The connection is opened at the first lookup and reused by later ones, so a backend that
        // is never asked for window facts opens none here.
        if (!lookups_)
            lookups_ = std::make_unique<XConnection>();
        return x11WindowFacts(*lookups_, window.window);
    }

private:
    // Separate from the services made above, which are not given this connection; it closes with
    // the backend.
    std::unique_ptr<XConnection> lookups_;
};

class WaylandBackend final : public DesktopBackend {
public:
    SessionKind kind() const override { return SessionKind::Wayland; }
    std::unique_ptr<ScreenReader> makeScreenReader() override { return makePortalScreenReader(); }
    std::unique_ptr<InputSynth> makeInputSynth() override { return makePortalInputSynth(); }
    std::unique_ptr<HotkeySource> makeHotkeySource() override { return makePortalHotkeySource(); }
    std::unique_ptr<ActiveWindowTracker> makeActiveWindowTracker() override { return makeWaylandActiveWindowTracker(); }
    std::unique_ptr<WindowFocus> makeWindowFocus() override { return makeWaylandWindowFocus(); }
    // Wayland tells no client where the others' windows are.
    std::unique_ptr<WindowGeometry> makeWindowGeometry() override { return makeUnknownWindowGeometry(); }
    // No key grab reaches other clients' keys there: the frame hears Escape itself.
    std::unique_ptr<ClickFrame> makeClickFrame() override { return makeKeyboardClickFrame(); }
    // Windows have no place or process a client may learn here: the tree is asked by title.
    std::optional<WindowFacts> windowFacts(const ExternalWindow& window) override
    {
        // A value is returned for whatever window is passed, so on Wayland a filled result does
        // not show that the window still exists.
        return WindowFacts{0, window.title, std::nullopt};
    }
};

} // namespace

// Either sign is enough: with XDG_SESSION_TYPE set to "x11" but WAYLAND_DISPLAY set to "wayland-0"
// the answer is Wayland. An unset variable reads as an empty string, so an environment with
// neither of them counts as X11.
SessionKind sessionKindOf(const QProcessEnvironment& environment)
{
    if (environment.value(QStringLiteral("XDG_SESSION_TYPE")).compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return SessionKind::Wayland;
    return SessionKind::X11;
}

// These words go over the channel, so changing one also changes what the app at the other end
// receives.
QString sessionName(SessionKind kind)
{
    return kind == SessionKind::Wayland ? QStringLiteral("wayland") : QStringLiteral("x11");
}

std::unique_ptr<DesktopBackend> makeX11Backend()
{
    return std::make_unique<X11Backend>();
}

std::unique_ptr<DesktopBackend> makeWaylandBackend()
{
    return std::make_unique<WaylandBackend>();
}

// The choice is made once, from the environment passed in; the returned backend does not follow
// later changes to it.
std::unique_ptr<DesktopBackend> makeDesktopBackend(const QProcessEnvironment& environment)
{
    return sessionKindOf(environment) == SessionKind::Wayland ? makeWaylandBackend() : makeX11Backend();
}

} // namespace quib::host
