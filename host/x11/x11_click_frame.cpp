/*
 * Shows a frame around a box for a set time and tells the caller whether it stayed to the end or
 * was cut short. X11ClickFrame grabs Escape on its own X connection and reads presses through a
 * socket notifier; KeyboardClickFrame uses no connection here and lets its window end the frame
 * early. In both, the timer, an early end and a new show() all go through finish(), which calls
 * the caller's callback once.
 */
#include "host/x11/x11_click_frame.h"

#include <QMetaObject>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quib {

X11ClickFrame::X11ClickFrame()
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer); // a coarse timer may end the frame up to 5 % early
    connect(&timer_, &QTimer::timeout, this, [this] { finish(true); });
    if (!x_.isOpen())
        return;
    // Zero when no key gives Escape: grabEscape() then does nothing, and the frame still ends by
    // timer or cancel().
    escapeKeycode_ = XKeysymToKeycode(x_.display(), XK_Escape);
    notifier_ = std::make_unique<QSocketNotifier>(x_.fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11ClickFrame::readEvents);
}

X11ClickFrame::~X11ClickFrame()
{
    // Gives the key back but leaves done_ uncalled: a frame still showing at destruction reports
    // nothing.
    releaseEscape();
}

void X11ClickFrame::show(const QRectF& boxPt, std::chrono::milliseconds duration,
                         std::function<void(bool)> done)
{
    finish(false);
    if (!window_)
        window_ = std::make_unique<FrameWindow>();
    window_->frame(boxPt);
    grabEscape();
    // Set last: the earlier frame's caller has been told, this one is told later.
    done_ = std::move(done);
    timer_.start(duration);
}

void X11ClickFrame::grabEscape()
{
    if (!x_.isOpen() || !escapeKeycode_ || !grabbedModifiers_.empty())
        return;
    Display* display = x_.display();
    const Window root = x_.root();
    // Each combination gets its own trap, so a refusal counts against that one alone and
    // grabbedModifiers_ lists just what was granted.
    auto grab = [&](unsigned modifiers) {
        XErrorTrap trap(display);
        XGrabKey(display, int(escapeKeycode_), modifiers, root, False, GrabModeAsync, GrabModeAsync);
        // Refused (BadAccess) when another client holds that combination.
        if (trap.sync())
            grabbedModifiers_.push_back(modifiers);
    };
    // AnyModifier covers plain Escape too, but a single combination held elsewhere makes the
    // server refuse it whole.
    grab(AnyModifier);
    // A window manager often holds Escape with a modifier (Alt+Escape): then plain Escape
    // alone, whatever the lock keys.
    if (grabbedModifiers_.empty())
        for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
            grab(locks);
    // The round trips may have queued events that the notifier will not announce.
    QMetaObject::invokeMethod(this, &X11ClickFrame::readEvents, Qt::QueuedConnection);
}

void X11ClickFrame::releaseEscape()
{
    if (grabbedModifiers_.empty())
        return;
    Display* display = x_.display();
    XErrorTrap trap(display);
    for (unsigned modifiers : grabbedModifiers_)
        XUngrabKey(display, int(escapeKeycode_), modifiers, x_.root());
    grabbedModifiers_.clear();
    trap.sync();
}

void X11ClickFrame::readEvents()
{
    Display* display = x_.display();
    bool escape = false;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress && event.xkey.keycode == escapeKeycode_)
            escape = true;
    }
    // A press queued before the key was released can be read after the frame has ended; with no
    // grab held it is dropped. Several presses read together end the frame once.
    if (escape && !grabbedModifiers_.empty())
        finish(false);
}

void X11ClickFrame::finish(bool shownToEnd)
{
    timer_.stop();
    releaseEscape();
    if (window_)
        window_->hide();
    // done_ is emptied before the call, so a callback that calls show() or cancel() cannot be
    // called again by the finish() inside.
    if (auto done = std::exchange(done_, {}))
        done(shownToEnd);
}

namespace {

class KeyboardClickFrame final : public QObject, public ClickFrame {
public:
    // The callback uses timer_ and done_, which are built after window_, so it must not run during
    // construction.
    KeyboardClickFrame() : window_([this] { finish(false); })
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { finish(true); });
    }

    void show(const QRectF& boxPt, std::chrono::milliseconds duration, std::function<void(bool)> done) override
    {
        finish(false);
        window_.frame(boxPt);
        done_ = std::move(done);
        timer_.start(duration);
    }
    void cancel() override { finish(false); }

private:
    void finish(bool shownToEnd)
    {
        timer_.stop();
        window_.hide();
        if (auto done = std::exchange(done_, {}))
            done(shownToEnd);
    }

    FrameWindow window_;
    QTimer timer_;
    std::function<void(bool)> done_;
};

} // namespace

std::unique_ptr<ClickFrame> makeKeyboardClickFrame()
{
    return std::make_unique<KeyboardClickFrame>();
}

std::unique_ptr<ClickFrame> makeX11ClickFrame()
{
    return std::make_unique<X11ClickFrame>();
}

} // namespace quib
