#pragma once

#include "host/x11/active_window_tracker.h"
#include "host/x11/desktop_entries.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace quib {

// The other clients' windows as a wlroots compositor (sway and the like) tells them through
// its foreign toplevel protocol, on a Wayland connection of our own: which one the user brought
// to the front last, its application, and bringing it back. Main thread only.
class WlrToplevels final : public QObject {
public:
    // nullopt when there is no compositor to connect to or it does not tell about windows.
    static std::unique_ptr<WlrToplevels> connect(const QStringList& ownAppIds, DesktopEntries entries = DesktopEntries());
    ~WlrToplevels() override;

    // The last window of another application that was activated; nullopt before any, or once
    // it has closed.
    std::optional<ExternalWindow> lastExternalWindow();
    // Asks the compositor to activate `window` (an id from lastExternalWindow); `done(true)`
    // once it reports it active, false when it is gone or not within `limit`. A new request
    // ends a pending one with false.
    void activate(unsigned long window, std::chrono::milliseconds limit, std::function<void(bool)> done);

private:
    struct Toplevel {
        unsigned long id = 0;
        QString appId;
        QString title;
        bool activated = false;
        bool pendingActivated = false;
    };

    WlrToplevels(wl_display* display, QStringList ownAppIds, DesktopEntries entries);
    bool bindGlobals();
    void dispatch();
    void finishPending(bool activated);

    static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1* manager, zwlr_foreign_toplevel_handle_v1* handle);
    static void onFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager);

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::unique_ptr<QSocketNotifier> readable_;
    std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels_;
    QStringList ownAppIds_;
    DesktopEntries entries_;
    unsigned long nextId_ = 1;
    unsigned long lastExternal_ = 0;
    unsigned long awaited_ = 0;
    std::function<void(bool)> pending_;
    QTimer limit_;

    friend struct ToplevelListener;
};

} // namespace quib
