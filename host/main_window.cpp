#include "host/main_window.h"

#include "host/wayland/layer_surface.h"
#include "host/x11/window_focus_hints.h"
#include "host/x11/window_state.h"
#include "log/startup_trace.h"

#include <QApplication>
#include <QWindow>

namespace quib::host {

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("Velmora Quib"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlag(Qt::FramelessWindowHint);
    // On Wayland the window is a layer surface where the compositor has them: Qt must give it no
    // window role of its own (that is what the hint says to Qt's Wayland platform).
    layer_ = LayerSurface::attachTo(*this);
    if (!layer_)
        return;
    setWindowFlag(Qt::BypassWindowManagerHint);
    // Some compositors (sway before 1.9) leave a layer surface the keyboard however the user
    // clicks elsewhere: the overlay gives it back itself once its text field is done with (the
    // focus left it, or the window took another size with it hidden, as the input row closed).
    connect(qApp, &QApplication::focusChanged, this, [this] { keyboardMaybeDone(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::setOverlay(bool on)
{
    if (on == overlay_)
        return;
    overlay_ = on;
    wantsKeyboard_ = false;
    const bool visible = isVisible();
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::Tool, on);
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    flags.setFlag(Qt::FramelessWindowHint);
    setWindowFlags(flags); // hides the window; Qt makes a new native one when it is shown
    if (visible)
        show();
    if (windowHandle())
        applyWindowState();
    if (on)
        raise();
    else
        activate();
}

void MainWindow::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped; a window manager drops these states on every unmap.
    windowHandle()->installEventFilter(this);
    applyWindowState();
    QWidget::showEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (layer_ && watched == windowHandle() &&
        (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest))
        layer_->beforeDrawing(); // before the toolkit draws on a surface of a new window
    if (watched != windowHandle() || event->type() != QEvent::Expose || !windowHandle()->isExposed())
        return QWidget::eventFilter(watched, event);
    // Qt replaces the native window on show after the on-top flag changed (whoever changed it),
    // past showEvent(): the new one gets the states once it is on screen.
    if (nativeWindow() != stateWindow_)
        applyWindowState();
    if (!firstFrameShown_) {
        // The toolkit paints and flushes the frame as it handles the expose: handled here first,
        // the frame is on its way to the screen when this returns.
        firstFrameShown_ = true;
        static_cast<QObject*>(watched)->event(event);
        StartupTrace::mark("first_frame");
        // Posted: what follows the frame runs once the toolkit has sent it to the X server.
        QMetaObject::invokeMethod(
            this, [this] { emit firstFrame(); }, Qt::QueuedConnection);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::keyboardMaybeDone()
{
    const QWidget* focus = focusWidget();
    const bool typing = focus && focus->isVisible() && focus->testAttribute(Qt::WA_InputMethodEnabled);
    if (layer_ && overlay_ && wantsKeyboard_ && QGuiApplication::focusWindow() == windowHandle() && !typing) {
        wantsKeyboard_ = false;
        setTakesFocus(false);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    keyboardMaybeDone();
    QWidget::resizeEvent(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    // The input row is done with once the user is elsewhere.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && overlay_ && wantsKeyboard_) {
        wantsKeyboard_ = false;
        setTakesFocus(false);
    }
    QWidget::changeEvent(event);
}

void MainWindow::applyWindowState()
{
    stateWindow_ = nativeWindow();
    // Until the window has been an overlay or on top, it has none of the states to add or drop:
    // its first show does not wait on the X server for them.
    statesTouched_ = statesTouched_ || overlay_ || windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (statesTouched_)
        setOverlayWindowState(stateWindow_, overlay_);
    // An ordinary window takes the keyboard as Qt made it: nothing to send on its first show.
    if (overlay_ || !takesFocus_)
        setTakesFocus(!overlay_ || wantsKeyboard_);
}

void MainWindow::setTakesFocus(bool takes)
{
    takesFocus_ = takes;
    QWindow* handle = windowHandle();
    if (!handle)
        return;
    // Qt keeps the input hint from this flag; the rest is the window manager's protocol.
    handle->setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
    if (layer_)
        layer_->setKeyboard(takes);
    else
        setWindowTakesFocus(handle->winId(), takes);
}

WId MainWindow::nativeWindow()
{
    // The window handle's own id: QWidget::winId() keeps the id of a native window that Qt has
    // replaced.
    return windowHandle() ? windowHandle()->winId() : winId();
}

void MainWindow::activate()
{
    wantsKeyboard_ = true;
    setTakesFocus(true);
    raise();
    activateWindow();
}

} // namespace quib::host
