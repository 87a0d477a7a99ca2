/*
 * Turns two key combinations on O into pressed and released callbacks by grabbing them on the root
 * window. registerHotkeys() works out the keycode and modifier masks from the current keyboard map
 * and grabs each combination once per state of the lock keys. readEvents() then matches incoming
 * events against grabs_, whose down flags make a held combination fire once. Registering and
 * unregistering change the same list that the event loop walks, so callbacks run after that walk.
 */
#include "host/x11/x11_hotkey_source.h"

#include <QMetaObject>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quib {

X11HotkeySource::X11HotkeySource()
{
    if (!x_.isOpen())
        return;
    notifier_ = std::make_unique<QSocketNotifier>(x_.fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11HotkeySource::readEvents);
    // Holding the keys sends presses without releases, so a held combination fires once and
    // its release means it was let go. Servers without it are caught by isRepeat().
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(x_.display(), True, &detectable);
    repeatsPaired_ = !detectable;
}

X11HotkeySource::~X11HotkeySource()
{
    unregisterHotkeys();
}

// Finds the modifier bit a key is mapped to. The map has eight rows of max_keypermod keycodes, and
// the row number is the bit number: with 4 per row, a match at entry 25 is in row 6, giving 1 << 6
// = 64, which is Mod4Mask.
unsigned X11HotkeySource::maskOf(unsigned long keysym, unsigned fallback) const
{
    Display* display = x_.display();
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    XModifierKeymap* map = XGetModifierMapping(display);
    // Unused entries of the map are zero, so a keycode of 0 would match an empty slot and yield a
    // wrong modifier.
    if (!keycode || !map)
        return map ? (XFreeModifiermap(map), fallback) : fallback;
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == keycode) {
                mask = 1u << modifier;
                break;
            }
        }
    }
    XFreeModifiermap(map);
    return mask ? mask : fallback;
}

// A grab matches its modifiers exactly, so Caps Lock or Num Lock being on would hide the
// combination. With Num Lock on Mod2, Super+Shift (64 + 1 = 65) is grabbed as 65, 67, 81 and 83.
std::vector<unsigned> X11HotkeySource::lockCombinations() const
{
    std::vector<unsigned> combinations{0, LockMask};
    if (numLockMask_) {
        combinations.push_back(numLockMask_);
        combinations.push_back(numLockMask_ | LockMask);
    }
    return combinations;
}

bool X11HotkeySource::grab(Grab& combination)
{
    Display* display = x_.display();
    XErrorTrap trap(display);
    for (unsigned locks : lockCombinations()) {
        XGrabKey(display, int(combination.keycode), combination.modifiers | locks, x_.root(), False,
                 GrabModeAsync, GrabModeAsync);
    }
    // Another client holding any of the variants makes the server refuse with BadAccess.
    combination.held = trap.sync();
    // All or nothing: the variants that were granted are given up again. Ungrabbing one that
    // another client holds leaves that client's grab alone.
    if (!combination.held)
        ungrab(combination);
    return combination.held;
}

void X11HotkeySource::ungrab(const Grab& combination)
{
    Display* display = x_.display();
    XErrorTrap trap(display);
    // Gives the same list as at grab time, because numLockMask_ changes only in registerHotkeys()
    // while grabs_ is empty.
    for (unsigned locks : lockCombinations())
        XUngrabKey(display, int(combination.keycode), combination.modifiers | locks, x_.root());
    trap.sync();
}

bool X11HotkeySource::registerHotkeys()
{
    if (!grabs_.empty())
        return true;
    if (!x_.isOpen())
        return false;
    const KeyCode keyO = XKeysymToKeycode(x_.display(), XK_o);
    if (!keyO)
        return false;
    numLockMask_ = maskOf(XK_Num_Lock, 0);
    const unsigned super = maskOf(XK_Super_L, Mod4Mask);
    const unsigned alt = maskOf(XK_Alt_L, Mod1Mask);

    grabs_.push_back({kWakeId, keyO, super | ShiftMask, false});
    grabs_.push_back({kPowerId, keyO, super | alt, false});
    bool all = true;
    // grab() stands first so that a refused combination does not keep the next from being tried.
    for (Grab& combination : grabs_)
        all = grab(combination) && all;
    // The round trips above may have queued events that the notifier will not announce.
    QMetaObject::invokeMethod(this, &X11HotkeySource::readEvents, Qt::QueuedConnection);
    return all;
}

void X11HotkeySource::unregisterHotkeys()
{
    for (const Grab& combination : grabs_) {
        if (combination.held)
            ungrab(combination);
    }
    grabs_.clear();
}

void X11HotkeySource::readEvents()
{
    Display* display = x_.display();
    const unsigned ignored = LockMask | numLockMask_;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        // Drops the lock keys, mouse buttons and keyboard group from the state: Super+Shift+O with
        // Num Lock on Mod2 arrives as 81 and compares as 65.
        const unsigned modifiers = event.xkey.state & ~ignored
                                   & (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask
                                      | Mod4Mask | Mod5Mask);
        if (event.type == KeyRelease && repeatsPaired_ && isRepeat(event))
            continue;
        int pressed = 0;
        int released = 0;
        for (Grab& combination : grabs_) {
            if (!combination.held || combination.keycode != event.xkey.keycode)
                continue;
            if (event.type == KeyRelease) {
                // Whatever modifiers are still down: letting go of O ends the hold.
                if (combination.down)
                    released = combination.id;
                combination.down = false;
            } else if (modifiers == combination.modifiers && !combination.down) {
                // Further presses while the key is held find this set and are ignored until a real
                // release.
                combination.down = true;
                pressed = combination.id;
            }
        }
        // Last, as the callbacks may well unregister.
        if (pressed && onPressed_)
            onPressed_(pressed);
        if (released && onReleased_)
            onReleased_(released);
    }
}

bool X11HotkeySource::isRepeat(const XEvent& release)
{
    Display* display = x_.display();
    // XPeekEvent() blocks on an empty queue, so this first reads what has already arrived, without
    // waiting.
    if (!XEventsQueued(display, QueuedAfterReading))
        return false;
    XEvent next;
    XPeekEvent(display, &next);
    // A repeat's release and press carry the same time; a real second press comes later and is
    // left in the queue.
    if (next.type != KeyPress || next.xkey.keycode != release.xkey.keycode || next.xkey.time != release.xkey.time)
        return false;
    XNextEvent(display, &next); // the repeated press goes with it
    return true;
}

std::unique_ptr<HotkeySource> makeX11HotkeySource()
{
    return std::make_unique<X11HotkeySource>();
}

} // namespace quib
