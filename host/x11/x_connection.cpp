/*
 * Opens and closes private X connections, and routes Xlib's single global error handler to a stack
 * of traps. Each trap links to the one outside it, so traps must end in the reverse order of their
 * creation, as scoped locals do.
 */
#include "host/x11/x_connection.h"

#include "log/startup_trace.h"

#include <X11/Xlib.h>

namespace quib {

namespace {
XErrorTrap* currentTrap = nullptr;
} // namespace

void XConnection::Closer::operator()(Display* display) const
{
    XCloseDisplay(display);
}

XConnection::XConnection()
    : display_(XOpenDisplay(nullptr))
{
    StartupTrace::mark("x_connection");
}

XConnection::~XConnection() = default;

unsigned long XConnection::root() const
{
    return display_ ? DefaultRootWindow(display_.get()) : 0;
}

int XConnection::fd() const
{
    return display_ ? ConnectionNumber(display_.get()) : -1;
}

XErrorTrap::XErrorTrap(Display* display)
    : display_(display)
    , outer_(currentTrap)
{
    // Requests made before the trap must not report into it.
    XSync(display_, False);
    previous_ = reinterpret_cast<int (*)(Display*, void*)>(
        XSetErrorHandler(reinterpret_cast<XErrorHandler>(&XErrorTrap::onError)));
    currentTrap = this;
}

XErrorTrap::~XErrorTrap()
{
    // Errors still on their way must arrive while this trap is installed, or they would reach the
    // previous handler.
    XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
    currentTrap = outer_;
}

bool XErrorTrap::sync()
{
    XSync(display_, False);
    const bool ok = firstError_ == 0;
    // Cleared so that the next sync reports only on later requests.
    firstError_ = 0;
    return ok;
}

int XErrorTrap::onError(Display* display, void* event)
{
    auto* error = static_cast<XErrorEvent*>(event);
    // The innermost trap on the failing connection takes the error; traps on other connections are
    // passed over.
    for (XErrorTrap* trap = currentTrap; trap; trap = trap->outer_) {
        if (trap->display_ == display) {
            if (trap->firstError_ == 0)
                trap->firstError_ = error->error_code;
            return 0;
        }
    }
    // An error of a connection that is not ours: let whoever handled errors before decide.
    XErrorTrap* bottom = currentTrap;
    // Only the outermost trap saved the handler from before the traps; an inner one saved onError
    // itself, and calling that would recurse without end.
    while (bottom && bottom->outer_)
        bottom = bottom->outer_;
    return bottom && bottom->previous_ ? bottom->previous_(display, event) : 0;
}

} // namespace quib
