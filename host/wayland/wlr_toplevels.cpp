/*
 * Keeps a live list of the desktop's windows over its own connection to the compositor, remembers
 * which foreign one was activated last, and activates one on request. connect() fills the list
 * before it returns; after that a socket notifier drives dispatch(), whose events reach the static
 * listeners and change the entry stored under each handle. When activate() has to ask the
 * compositor, its callback waits in pending_ until the activation, a closed window, the time
 * limit, a newer request or a lost connection ends the wait through finishPending().
 */
#include "host/wayland/wlr_toplevels.h"

#include "host/wayland/bounded_roundtrip.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace quib {

namespace {

// The highest version the listener below has handlers for; raising it needs a handler for each
// event the newer version adds.
constexpr uint32_t kToplevelVersion = 3;
// A compositor that does not answer in this time leaves Quib without the window list.
constexpr std::chrono::milliseconds kRoundtripLimit{2000};

} // namespace

// The handle's events, in the protocol's order.
struct ToplevelListener {
    static WlrToplevels::Toplevel* of(void* data, zwlr_foreign_toplevel_handle_v1* handle)
    {
        // Looked up by handle for each event, so an event for a window no longer in the list gives
        // null and is dropped.
        auto& toplevels = static_cast<WlrToplevels*>(data)->toplevels_;
        const auto it = toplevels.find(handle);
        return it == toplevels.end() ? nullptr : &it->second;
    }

    static constexpr zwlr_foreign_toplevel_handle_v1_listener listener{
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title) {
            if (auto* t = of(data, handle))
                t->title = QString::fromUtf8(title);
        },
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId) {
            if (auto* t = of(data, handle))
                t->appId = QString::fromUtf8(appId);
        },
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
            auto* t = of(data, handle);
            if (!t)
                return;
            // Each state event carries the full set of states, so an absent "activated" means it
            // was lost. The result stays pending until the done event closes the batch.
            t->pendingActivated = false;
            const auto* state = static_cast<const uint32_t*>(states->data);
            // The array's size is in bytes: 8 bytes hold two states.
            for (std::size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
                t->pendingActivated |= state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        },
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
            auto* self = static_cast<WlrToplevels*>(data);
            auto* t = of(data, handle);
            if (!t)
                return;
            // A batch without a state event, such as a new title, leaves the pending value as it
            // was, so the window keeps its activation.
            t->activated = t->pendingActivated;
            if (!t->activated)
                return;
            const bool ours = std::any_of(self->ownAppIds_.begin(), self->ownAppIds_.end(), [&](const QString& id) {
                return id.compare(t->appId, Qt::CaseInsensitive) == 0;
            });
            // Activating one of our own windows leaves lastExternal_ alone, so it still names the
            // window the user came from.
            if (!ours)
                self->lastExternal_ = t->id;
            if (self->awaited_ == t->id)
                self->finishPending(true);
        },
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
            auto* self = static_cast<WlrToplevels*>(data);
            // The waiting caller is told before the entry is erased, while `t` is still valid.
            // lastExternal_ may keep the closed window's id, which then matches no entry.
            if (auto* t = of(data, handle); t && self->awaited_ == t->id)
                self->finishPending(false);
            self->toplevels_.erase(handle);
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        },
        [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
    };

    static constexpr wl_registry_listener registry{
        [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
            WlrToplevels::onGlobal(data, r, name, interface, version);
        },
        [](void*, wl_registry*, uint32_t) {},
    };
};

void WlrToplevels::onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* self = static_cast<WlrToplevels*>(data);
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !self->manager_) {
        // Binds the lower of the two versions: a compositor offering 2 gets 2, one offering 4 gets
        // 3. Asking for more than it offers is a protocol error.
        self->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kToplevelVersion)));
        static constexpr zwlr_foreign_toplevel_manager_v1_listener listener{&WlrToplevels::onToplevel,
                                                                            &WlrToplevels::onFinished};
        zwlr_foreign_toplevel_manager_v1_add_listener(self->manager_, &listener, self);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
        // The first seat announced is the one used. It must come from this connection, because a
        // request cannot carry another connection's objects.
        self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}

void WlrToplevels::onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* self = static_cast<WlrToplevels*>(data);
    // The entry is made before the listener is added, so the events that follow find it. Ids count
    // up and are not reused when a window closes.
    self->toplevels_[handle].id = self->nextId_++;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &ToplevelListener::listener, self);
}

void WlrToplevels::onFinished(void* data, zwlr_foreign_toplevel_manager_v1*)
{
    auto* self = static_cast<WlrToplevels*>(data);
    // The manager will announce no more windows. Clearing the pointer keeps the destructor from
    // using it again.
    zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
    self->manager_ = nullptr;
}

std::unique_ptr<WlrToplevels> WlrToplevels::connect(const QStringList& ownAppIds, DesktopEntries entries)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    std::unique_ptr<WlrToplevels> toplevels(new WlrToplevels(display, ownAppIds, std::move(entries)));
    // On failure the unique_ptr runs the destructor, which releases whatever was bound and closes
    // the connection.
    if (!toplevels->bindGlobals())
        return nullptr;
    return toplevels;
}

WlrToplevels::WlrToplevels(wl_display* display, QStringList ownAppIds, DesktopEntries entries)
    : display_(display), ownAppIds_(std::move(ownAppIds)), entries_(std::move(entries))
{
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, this, [this] { finishPending(false); });
}

WlrToplevels::~WlrToplevels()
{
    // The notifier watches the display's file descriptor, so it goes before the disconnect closes
    // that descriptor. The protocol objects also have to go while the display exists.
    readable_.reset();
    for (auto& [handle, toplevel] : toplevels_)
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (manager_)
        zwlr_foreign_toplevel_manager_v1_stop(manager_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (registry_)
        wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

bool WlrToplevels::bindGlobals()
{
    registry_ = wl_display_get_registry(display_);
    // onGlobal sends its bind requests during the first roundtrip, so their events need a second
    // one. The manager is required; without a seat the list still works, but activate() cannot
    // raise a window.
    wl_registry_add_listener(registry_, &ToplevelListener::registry, this);
    // The globals, then the windows that exist already.
    if (!boundedRoundtrip(display_, kRoundtripLimit) || !manager_ || !boundedRoundtrip(display_, kRoundtripLimit))
        return false;
    readable_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(readable_.get(), &QSocketNotifier::activated, this, &WlrToplevels::dispatch);
    return true;
}

void WlrToplevels::dispatch()
{
    // Runs when the socket is readable, since this call would otherwise block until an event came.
    if (wl_display_dispatch(display_) < 0) {
        // The compositor has gone: nothing more will be known.
        readable_->setEnabled(false);
        // With the list empty, lastExternalWindow() finds nothing and activate() fails at once.
        toplevels_.clear();
        finishPending(false);
        return;
    }
    wl_display_flush(display_);
}

std::optional<ExternalWindow> WlrToplevels::lastExternalWindow()
{
    // Handles events already read into the queue, without reading the socket or waiting.
    wl_display_dispatch_pending(display_);
    for (const auto& [handle, toplevel] : toplevels_) {
        if (toplevel.id != lastExternal_)
            continue;
        std::optional<QString> name = entries_.nameForWindowClass(toplevel.appId, toplevel.appId);
        // With no name from the desktop entries the raw app id serves; with no app id either, the
        // name stays unset.
        if (!name && !toplevel.appId.isEmpty())
            name = toplevel.appId;
        return ExternalWindow{toplevel.id, name, toplevel.title};
    }
    return std::nullopt;
}

void WlrToplevels::activate(unsigned long window, std::chrono::milliseconds limit, std::function<void(bool)> done)
{
    // One activation is awaited at a time, so the earlier caller is told it failed, even if the
    // new request is for the same window.
    finishPending(false);
    for (const auto& [handle, toplevel] : toplevels_) {
        if (toplevel.id != window)
            continue;
        // An active window would bring no new activation to wait for, and without a seat the
        // request cannot be sent: both are answered inside this call.
        if (toplevel.activated || !seat_) {
            done(toplevel.activated);
            return;
        }
        pending_ = std::move(done);
        awaited_ = window;
        limit_.start(limit);
        zwlr_foreign_toplevel_handle_v1_activate(handle, seat_);
        // Requests are only buffered until a flush; without it the compositor might not see this
        // one before the limit runs out.
        wl_display_flush(display_);
        return;
    }
    done(false);
}

void WlrToplevels::finishPending(bool activated)
{
    limit_.stop();
    awaited_ = 0;
    // The state is reset and pending_ emptied before the callback runs, so each callback runs once
    // and may itself call activate() again.
    if (pending_)
        std::exchange(pending_, {})(activated);
}

} // namespace quib
