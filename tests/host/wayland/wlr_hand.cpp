#include "tests/host/wayland/wlr_hand.h"

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <QProcess>
#include <QTest>

#include <wayland-client.h>

#include <cstring>
#include <stdexcept>

namespace quib::test {

namespace {
constexpr uint32_t kLeftButton = 0x110; // BTN_LEFT
}

struct WlrHandListener {
    static constexpr wl_registry_listener registry{
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
            auto* hand = static_cast<WlrHand*>(data);
            if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
                hand->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
                    wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        },
        [](void*, wl_registry*, uint32_t) {},
    };
};

WlrHand::WlrHand(int screenWidth, int screenHeight) : width_(screenWidth), height_(screenHeight)
{
    display_ = wl_display_connect(nullptr);
    if (!display_)
        throw std::runtime_error("no Wayland display for the hand");
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &WlrHandListener::registry, this);
    wl_display_roundtrip(display_);
    if (!manager_)
        throw std::runtime_error("the compositor offers no virtual pointer");
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, nullptr);
    wl_display_roundtrip(display_);
    // A keyboard that stays plugged in, as a user's does: without one the seat has none, and no
    // window is ever given keyboard focus between two typed texts.
    keyboard_.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("3600000")});
    QTest::qWait(200); // the new pointer reaches the seat's clients
}

WlrHand::~WlrHand()
{
    keyboard_.kill();
    keyboard_.waitForFinished();
    if (pointer_)
        zwlr_virtual_pointer_v1_destroy(pointer_);
    if (manager_)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    wl_registry_destroy(registry_);
    wl_display_roundtrip(display_);
    wl_display_disconnect(display_);
}

void WlrHand::send()
{
    zwlr_virtual_pointer_v1_frame(pointer_);
    wl_display_roundtrip(display_);
    QTest::qWait(50); // the clients under the pointer handle it
}

void WlrHand::moveTo(int x, int y)
{
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, time_++, uint32_t(x), uint32_t(y), uint32_t(width_),
                                            uint32_t(height_));
    send();
}

void WlrHand::click(int x, int y)
{
    moveTo(x, y);
    zwlr_virtual_pointer_v1_button(pointer_, time_++, kLeftButton, WL_POINTER_BUTTON_STATE_PRESSED);
    send();
    zwlr_virtual_pointer_v1_button(pointer_, time_++, kLeftButton, WL_POINTER_BUTTON_STATE_RELEASED);
    send();
}

bool WlrHand::type(const QString& text)
{
    QProcess wtype;
    wtype.setProcessChannelMode(QProcess::ForwardedChannels);
    // A new virtual keyboard's first key is lost while the clients take its key map.
    wtype.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("300"), QStringLiteral("--"), text});
    return wtype.waitForFinished(10000) && wtype.exitStatus() == QProcess::NormalExit && wtype.exitCode() == 0;
}

} // namespace quib::test
