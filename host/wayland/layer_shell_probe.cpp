#include "host/wayland/layer_shell_probe.h"

#include "host/wayland/bounded_roundtrip.h"

#include <QtGlobal>

#include <wayland-client.h>

#include <cstring>

namespace quib {

namespace {

constexpr std::chrono::milliseconds kAnswerLimit{1000};

const wl_registry_listener kRegistryListener{
    [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
            *static_cast<bool*>(data) = true;
    },
    [](void*, wl_registry*, uint32_t) {},
};

} // namespace

bool compositorOffersLayerShell()
{
    // A socket handed over by the compositor can be connected once only: it is the toolkit's.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return false;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool offered = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &offered);
    const bool answered = boundedRoundtrip(display, kAnswerLimit);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && offered;
}

} // namespace quib
