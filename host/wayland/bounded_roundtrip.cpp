#include "host/wayland/bounded_roundtrip.h"

#include <QElapsedTimer>

#include <wayland-client.h>

#include <poll.h>

namespace quib {

namespace {

struct Sync {
    wl_callback* callback = nullptr;
    bool done = false;
};

const wl_callback_listener kSyncListener{[](void* data, wl_callback* callback, uint32_t) {
    auto* sync = static_cast<Sync*>(data);
    sync->done = true;
    wl_callback_destroy(callback);
    sync->callback = nullptr;
}};

} // namespace

bool boundedRoundtrip(wl_display* display, std::chrono::milliseconds limit)
{
    Sync sync;
    sync.callback = wl_display_sync(display);
    if (!sync.callback)
        return false;
    wl_callback_add_listener(sync.callback, &kSyncListener, &sync);
    QElapsedTimer elapsed;
    elapsed.start();
    bool ok = true;
    while (!sync.done && ok) {
        while (ok && wl_display_prepare_read(display) != 0)
            ok = wl_display_dispatch_pending(display) >= 0;
        if (!ok)
            break;
        if (sync.done) {
            wl_display_cancel_read(display);
            break;
        }
        wl_display_flush(display);
        const qint64 left = limit.count() - elapsed.elapsed();
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, int(left)) <= 0) {
            wl_display_cancel_read(display);
            ok = false;
            break;
        }
        ok = wl_display_read_events(display) >= 0 && wl_display_dispatch_pending(display) >= 0;
    }
    // An answer that comes later must not reach this function's frame.
    if (sync.callback)
        wl_callback_destroy(sync.callback);
    return ok && sync.done;
}

} // namespace quib
