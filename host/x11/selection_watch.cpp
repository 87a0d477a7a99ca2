#include "host/x11/selection_watch.h"

#include "host/x11/xfixes_library.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace quib {

X11SelectionWatch::X11SelectionWatch(const char* prefix, std::function<void(bool)> onChange)
    : onChange_(std::move(onChange))
{
    if (!x_.isOpen())
        return;
    Display* display = x_.display();
    const QByteArray name = QByteArray(prefix) + QByteArray::number(DefaultScreen(display));
    selection_ = XInternAtom(display, name.constData(), False);
    int eventBase = 0, errorBase = 0;
    const XFixesLibrary* xfixes = XFixesLibrary::get();
    if (xfixes && xfixes->queryExtension(display, &eventBase, &errorBase)) {
        notifyEvent_ = eventBase + XFixesSelectionNotify;
        xfixes->selectSelectionInput(display, x_.root(), selection_,
                                     XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                         XFixesSelectionClientCloseNotifyMask);
        notifier_ = std::make_unique<QSocketNotifier>(x_.fd(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &X11SelectionWatch::readEvents);
    }
    // Read after selecting the events, so that no change falls between the two.
    owned_ = readOwner();
}

X11SelectionWatch::~X11SelectionWatch() = default;

bool X11SelectionWatch::readOwner() const
{
    return XGetSelectionOwner(x_.display(), selection_) != None;
}

void X11SelectionWatch::readEvents()
{
    Display* display = x_.display();
    bool seen = false;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == notifyEvent_)
            seen = true;
    }
    if (!seen)
        return;
    // Only who owns it now matters, however many changes came in at once.
    const bool owned = readOwner();
    if (owned == owned_)
        return;
    // Stored before the callback, so that owned() called from inside it already gives the new
    // answer.
    owned_ = owned;
    if (onChange_)
        onChange_(owned);
}

} // namespace quib
