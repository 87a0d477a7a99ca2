#pragma once

// A user's hand on a headless wlroots desktop (sway): a virtual pointer the compositor moves and
// clicks like a mouse (its own Wayland connection), and keys typed through `wtype`, a virtual
// keyboard. Both go through the compositor's input handling and focus rules.
#include <QProcess>
#include <QString>

struct wl_display;
struct wl_registry;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace quib::test {

class WlrHand {
public:
    // Throws when the compositor offers no virtual pointer.
    WlrHand(int screenWidth, int screenHeight);
    ~WlrHand();
    WlrHand(const WlrHand&) = delete;
    WlrHand& operator=(const WlrHand&) = delete;

    void moveTo(int x, int y);
    void click(int x, int y);
    // True when wtype typed it all.
    bool type(const QString& text);

private:
    friend struct WlrHandListener;
    void send();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    int width_;
    int height_;
    unsigned time_ = 1;
    QProcess keyboard_;
};

} // namespace quib::test
