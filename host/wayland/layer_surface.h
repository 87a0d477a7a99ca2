#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class QWidget;
class QWindow;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace quib {

// Makes a top-level widget's Wayland window a layer-shell surface on the overlay layer: above
// every application's window, shown where the widget's geometry says (anchored to its screen's
// bottom-right corner with the margins that geometry leaves), reserving no room of the screen,
// and taking the keyboard only while asked to. The widget must carry
// Qt::BypassWindowManagerHint with QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT set, so that Qt gives
// its surface no role of its own. Qt may make the surface anew (after a hide, or new window
// flags); each new one gets the role before Qt draws on it: call beforeDrawing() from an event
// filter on the widget's window for its expose and update requests, ahead of the toolkit.
// Main thread only.
class LayerSurface final : public QObject {
    Q_OBJECT
public:
    // Null unless Qt runs on Wayland and the compositor offers the layer shell.
    static std::unique_ptr<LayerSurface> attachTo(QWidget& window);
    ~LayerSurface() override;

    void beforeDrawing();
    // Keyboard focus: taken at once and kept until the user clicks elsewhere, or never given.
    void setKeyboard(bool wanted);
    bool keyboard() const { return keyboard_; }
    // The place asked of the compositor, in the screen's coordinates: where the program put the
    // widget.
    QRect placed() const { return placed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void surfaceGone();

private:
    struct Listener;
    LayerSurface(QWidget& window, wl_display* display);
    bool bind();
    void makeRole(wl_surface* surface);
    void dropRole();
    void place(bool commit);
    void applyKeyboard();
    void settleKeyboard();
    void waitForConfigure();
    void followSurface();

    QWidget& window_;
    wl_display* display_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_display* wrapped_ = nullptr; // the display's proxy on our queue
    wl_registry* registry_ = nullptr;
    zwlr_layer_shell_v1* shell_ = nullptr;
    uint32_t shellVersion_ = 0;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wl_surface* surface_ = nullptr; // the surface `layer_` gives its role to
    bool configured_ = false;
    bool mapped_ = false; // has shown a frame since it was last configured
    bool keyboard_ = false;
    bool holding_ = false;       // the keyboard asked for and not come yet: taken exclusively
    QPointer<QObject> followed_; // Qt's platform window, whose surface signals are followed
    QPoint wanted_;              // the top-left the program asked for
    QRect placed_;
};

} // namespace quib
