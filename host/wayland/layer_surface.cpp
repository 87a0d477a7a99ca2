#include "host/wayland/layer_surface.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace quib {

namespace {

// On-demand focus (given on a click, taken by a click elsewhere) came with version 4; before it
// a surface that wants the keyboard can only hold it exclusively.
constexpr uint32_t kOnDemandVersion = 4;
constexpr uint32_t kShellVersion = 4;

QPlatformNativeInterface* native()
{
    return QGuiApplication::platformNativeInterface();
}

} // namespace

struct LayerSurface::Listener {
    static constexpr wl_registry_listener registry{
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
            auto* self = static_cast<LayerSurface*>(data);
            if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) != 0 || self->shell_)
                return;
            self->shellVersion_ = std::min(version, kShellVersion);
            self->shell_ = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, self->shellVersion_));
        },
        [](void*, wl_registry*, uint32_t) {},
    };

    static constexpr zwlr_layer_surface_v1_listener surface{
        [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t, uint32_t) {
            auto* self = static_cast<LayerSurface*>(data);
            if (layer != self->layer_)
                return;
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            self->configured_ = true;
        },
        [](void* data, zwlr_layer_surface_v1* layer) {
            // The compositor will not show it again (its output went away): a new one is made
            // before the next frame.
            auto* self = static_cast<LayerSurface*>(data);
            if (layer == self->layer_)
                self->dropRole();
        },
    };
};

std::unique_ptr<LayerSurface> LayerSurface::attachTo(QWidget& window)
{
    // Without the variable Qt would give the surface a window role of its own, and a second
    // role is a protocol error that ends the connection.
    if (QGuiApplication::platformName() != QLatin1String("wayland") || !native() ||
        !qEnvironmentVariableIsSet("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT"))
        return nullptr;
    auto* display = static_cast<wl_display*>(native()->nativeResourceForIntegration("wl_display"));
    if (!display)
        return nullptr;
    std::unique_ptr<LayerSurface> layer(new LayerSurface(window, display));
    if (!layer->bind())
        return nullptr;
    return layer;
}

LayerSurface::LayerSurface(QWidget& window, wl_display* display)
    : window_(window), display_(display), wanted_(window.pos())
{
    // Our objects' events are dispatched by us, on a queue of our own, so that a configure is
    // answered before the toolkit's next frame and never from inside the toolkit's dispatch.
    queue_ = wl_display_create_queue(display_);
    wrapped_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped_), queue_);
    window_.installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { settleKeyboard(); });
}

LayerSurface::~LayerSurface()
{
    dropRole();
    if (shell_) {
        if (shellVersion_ >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
            zwlr_layer_shell_v1_destroy(shell_);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(shell_));
    }
    if (registry_)
        wl_registry_destroy(registry_);
    wl_proxy_wrapper_destroy(wrapped_);
    wl_display_flush(display_);
    wl_event_queue_destroy(queue_);
}

bool LayerSurface::bind()
{
    registry_ = wl_display_get_registry(wrapped_);
    wl_registry_add_listener(registry_, &Listener::registry, this);
    return wl_display_roundtrip_queue(display_, queue_) >= 0 && shell_;
}

void LayerSurface::followSurface()
{
    // Qt's Wayland window makes its surface anew on every show and ends it on every hide; it tells
    // both through signals of its own (a QObject with no public header), before the old surface
    // goes. A new surface may come at the old one's address: the role goes with the old one.
    QWindow* handle = window_.windowHandle();
    auto* platform = handle ? dynamic_cast<QObject*>(handle->handle()) : nullptr;
    if (!platform || platform == followed_)
        return;
    followed_ = platform;
    QObject::connect(platform, SIGNAL(wlSurfaceDestroyed()), this, SLOT(surfaceGone()), Qt::DirectConnection);
}

void LayerSurface::surfaceGone()
{
    dropRole();
}

void LayerSurface::beforeDrawing()
{
    QWindow* handle = window_.windowHandle();
    if (!handle)
        return;
    followSurface();
    // Configures sent since the last frame are answered before the next one.
    wl_display_dispatch_queue_pending(display_, queue_);
    auto* surface = static_cast<wl_surface*>(native()->nativeResourceForWindow("surface", handle));
    if (!surface)
        return;
    if (surface != surface_)
        makeRole(surface);
    else if (!configured_)
        waitForConfigure(); // unmapped when the window was hidden: mapped again like a new one
}

void LayerSurface::makeRole(wl_surface* surface)
{
    dropRole();
    surface_ = surface;
    // A surface that showed before keeps no picture: the role may only be given to one without.
    wl_surface_attach(surface, nullptr, 0, 0);
    wl_surface_commit(surface);
    QScreen* screen = QGuiApplication::screenAt(QRect(wanted_, window_.size()).center());
    if (!screen)
        screen = window_.screen();
    auto* output = screen ? static_cast<wl_output*>(native()->nativeResourceForScreen("output", screen)) : nullptr;
    layer_ = zwlr_layer_shell_v1_get_layer_surface(shell_, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                   "velmora-quib");
    zwlr_layer_surface_v1_add_listener(layer_, &Listener::surface, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, 0);
    applyKeyboard();
    place(false);
    waitForConfigure();
}

void LayerSurface::dropRole()
{
    if (layer_)
        zwlr_layer_surface_v1_destroy(layer_);
    layer_ = nullptr;
    surface_ = nullptr;
    configured_ = false;
}

void LayerSurface::waitForConfigure()
{
    configured_ = false;
    // The first commit carries no picture: the toolkit has not drawn on this surface yet, or
    // took its picture away when the window was hidden.
    wl_surface_commit(surface_);
    for (int i = 0; i < 2 && !configured_ && layer_; ++i)
        if (wl_display_roundtrip_queue(display_, queue_) < 0)
            break;
}

void LayerSurface::place(bool commit)
{
    placed_ = QRect(wanted_, window_.size());
    if (!layer_)
        return;
    QScreen* screen = QGuiApplication::screenAt(placed_.center());
    if (!screen)
        screen = window_.screen();
    const QRect area = screen ? screen->geometry() : placed_;
    const int right = std::max(0, area.x() + area.width() - (placed_.x() + placed_.width()));
    const int bottom = std::max(0, area.y() + area.height() - (placed_.y() + placed_.height()));
    zwlr_layer_surface_v1_set_size(layer_, uint32_t(std::max(1, placed_.width())),
                                   uint32_t(std::max(1, placed_.height())));
    zwlr_layer_surface_v1_set_margin(layer_, 0, right, bottom, 0);
    if (commit && configured_)
        wl_surface_commit(surface_);
}

void LayerSurface::setKeyboard(bool wanted)
{
    if (wanted == keyboard_)
        return;
    keyboard_ = wanted;
    // Asked for, the keyboard is first taken outright: compositors give an on-demand surface the
    // keyboard only when it is clicked. Once it has come, the hold is eased to on-demand, so a
    // click in another window takes it back (see settleKeyboard()).
    holding_ = wanted;
    applyKeyboard();
    if (layer_ && configured_)
        wl_surface_commit(surface_);
}

void LayerSurface::settleKeyboard()
{
    if (!holding_ || !keyboard_ || shellVersion_ < kOnDemandVersion)
        return;
    QWindow* handle = window_.windowHandle();
    if (!handle || QGuiApplication::focusWindow() != handle)
        return;
    holding_ = false;
    applyKeyboard();
    if (layer_ && configured_)
        wl_surface_commit(surface_);
}

void LayerSurface::applyKeyboard()
{
    if (!layer_)
        return;
    uint32_t mode = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
    if (keyboard_)
        mode = holding_ || shellVersion_ < kOnDemandVersion ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                                            : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND;
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, mode);
}

bool LayerSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::Move:
            // Qt's Wayland platform knows no window positions and tells a new window it is at
            // the origin: the place the program asked for stays, and so does the widget's.
            if (!event->spontaneous())
                wanted_ = window_.pos();
            else if (window_.pos() != wanted_)
                QMetaObject::invokeMethod(
                    this, [this] { window_.move(wanted_); }, Qt::QueuedConnection);
            place(true); // a move changes no pixel: nothing else commits it
            break;
        case QEvent::Resize:
            place(false);
            break;
        case QEvent::Show:
        case QEvent::WinIdChange:
            if (QWindow* handle = window_.windowHandle())
                handle->installEventFilter(this);
            followSurface();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == window_.windowHandle()) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::UpdateRequest:
            beforeDrawing();
            break;
        case QEvent::Hide:
            configured_ = false;
            break;
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                dropRole();
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace quib
