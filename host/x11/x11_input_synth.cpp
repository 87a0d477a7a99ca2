/*
 * Sends clicks, text and key presses to other windows as XTEST events on its own X connection.
 * Text goes through typing_, which hands it back in chunks to typeChunk(); key presses and clicks
 * are sent at once. Both text and key presses get their keycodes from the keyboard map, and
 * keycodeFor() lends an empty key to a symbol that has none. Lent keys and Caps Lock are changes
 * to the server's shared keyboard state, so they are undone after typing, by timer or callback,
 * and at the latest in the destructor.
 */
#include "host/x11/x11_input_synth.h"

#include "host/x11/desktop_space.h"
#include "host/x11/key_symbols.h"
#include "host/x11/xtest_library.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <set>

namespace quib {

namespace {

// Long enough for every client to have fetched the borrowed map before it is taken back.
constexpr int kReturnSpareKeysMs = 300;

} // namespace

// typing_ is declared last in the class, so the timer and maps its callbacks use are built before
// it and outlive it.
X11InputSynth::X11InputSynth()
    : typing_([this](const std::vector<char32_t>& chunk, bool first) { typeChunk(chunk, first); },
              [this] {
                  returnTimer_.start(kReturnSpareKeysMs);
                  giveBackCapsLock();
              })
{
    xtestLibrary_ = XTestLibrary::get();
    // Without a connection or the library xtest_ stays false, and each request ends as NotAllowed
    // before it touches the display.
    if (x_.isOpen() && xtestLibrary_) {
        int event = 0, error = 0, major = 0, minor = 0;
        xtest_ = xtestLibrary_->queryExtension(x_.display(), &event, &error, &major, &minor);
    }
    returnTimer_.setSingleShot(true);
    connect(&returnTimer_, &QTimer::timeout, this, &X11InputSynth::returnSpareKeys);
    typing_.setFocusProbe([this]() -> unsigned long {
        if (!x_.isOpen())
            return 0;
        Window focus = None;
        int revert = 0;
        XGetInputFocus(x_.display(), &focus, &revert);
        return focus;
    });
}

X11InputSynth::~X11InputSynth()
{
    // Done at once, without the usual delay: a changed keyboard map stays in the server after the
    // connection closes.
    returnSpareKeys();
    giveBackCapsLock();
}

void X11InputSynth::giveBackCapsLock()
{
    if (!capsLockTaken_)
        return;
    // The first LockMask names the bit to change, the second its new value; other locks such as
    // Num Lock keep their state.
    XkbLockModifiers(x_.display(), XkbUseCoreKbd, LockMask, LockMask);
    // Done means done: whoever looks next sees the lock as the user left it.
    XSync(x_.display(), False);
    capsLockTaken_ = false;
}

void X11InputSynth::click(double xPt, double yPt, ClickKind kind, InputDone done)
{
    if (!xtest_)
        return done(InputOutcome::failed(InputFailure::NotAllowed));
    const QPoint pixel = DesktopSpace::current().toPixels(QPointF(xPt, yPt)).toPoint();
    Display* display = x_.display();
    // Screen -1 means the screen the pointer is on now.
    bool sent = xtestLibrary_->fakeMotionEvent(display, -1, pixel.x(), pixel.y(), CurrentTime);
    const int clicks = kind == ClickKind::Double ? 2 : 1;
    for (int i = 0; i < clicks && sent; ++i) {
        sent = xtestLibrary_->fakeButtonEvent(display, Button1, True, CurrentTime) &&
               xtestLibrary_->fakeButtonEvent(display, Button1, False, CurrentTime);
    }
    XFlush(display);
    // Delivered means the events were accepted for sending; no answer from the window under the
    // pointer is awaited.
    done(sent ? InputOutcome::delivered() : InputOutcome::failed(InputFailure::NotDelivered));
}

void X11InputSynth::typeText(const QString& text, InputDone done)
{
    if (!xtest_)
        return done(InputOutcome::failed(InputFailure::NotAllowed));
    typing_.add(text, [done = std::move(done)](bool typed) {
        done(typed ? InputOutcome::delivered() : InputOutcome::failed(InputFailure::NotDelivered));
    });
}

void X11InputSynth::typeChunk(const std::vector<char32_t>& chunk, bool first)
{
    // A return still pending from earlier typing would empty the lent keys while this chunk is
    // using them.
    returnTimer_.stop();
    if (!mapRead_)
        readKeyboardMap();
    if (first && !capsLockTaken_) {
        // Receivers turn every letter to capitals while Caps Lock is on, whatever the key
        // says; it is switched off for the typing and back on when all is typed.
        XkbStateRec state{};
        XkbGetState(x_.display(), XkbUseCoreKbd, &state);
        if (state.locked_mods & LockMask) {
            XkbLockModifiers(x_.display(), XkbUseCoreKbd, LockMask, 0);
            capsLockTaken_ = true;
        }
    }
    for (char32_t codePoint : chunk)
        typeCodePoint(codePoint);
    XFlush(x_.display());
}

void X11InputSynth::typeCodePoint(char32_t codePoint)
{
    const KeySym keysym = keysymOfCodePoint(codePoint);
    if (keysym == NoSymbol)
        return;
    if (const unsigned keycode = keycodeFor(keysym, true))
        tapKey(keycode);
}

// Looks for a key in order of cost: one that has the symbol already, one lent to it, a spare not
// yet lent, then the spare unused for longest. With spares 97 and 103, typing α, β, α, γ lends 97
// to α (use 1) and 103 to β (use 2), renews 97 (use 3), then takes 103 from β for γ.
unsigned X11InputSynth::keycodeFor(unsigned long keysym, bool allowFirstLevel)
{
    if (allowFirstLevel) {
        if (auto it = firstLevel_.find(keysym); it != firstLevel_.end())
            return it->second;
    }
    const quint64 use = ++useCounter_;
    if (auto it = lent_.find(keysym); it != lent_.end()) {
        lastUse_[it->second] = use;
        return it->second;
    }
    unsigned keycode = 0;
    for (unsigned candidate : spare_) {
        if (!lastUse_.count(candidate)) {
            keycode = candidate;
            break;
        }
    }
    if (!keycode && !lastUse_.empty()) {
        // Every spare key is lent: take back the one unused for longest.
        auto oldest = std::min_element(lastUse_.begin(), lastUse_.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        keycode = oldest->first;
        // The evicted symbol must leave lent_, or its next use would tap a key that now types
        // something else.
        std::erase_if(lent_, [keycode](const auto& entry) { return entry.second == keycode; });
    }
    if (!keycode)
        return 0;
    // Both levels carry the symbol, so a held Shift or Caps Lock changes nothing.
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(x_.display(), int(keycode), 2, both, 1);
    lent_[keysym] = keycode;
    lastUse_[keycode] = use;
    return keycode;
}

void X11InputSynth::readKeyboardMap()
{
    Display* display = x_.display();
    int minKeycode = 0, maxKeycode = 0, perKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    const int count = maxKeycode - minKeycode + 1;
    KeySym* map = XGetKeyboardMapping(display, KeyCode(minKeycode), count, &perKeycode);
    // mapRead_ stays false, so the next chunk or key press reads again.
    if (!map)
        return;
    firstLevel_.clear();
    spare_.clear();
    for (int i = 0; i < count; ++i) {
        // The map is one flat array: with 7 symbols per key and a lowest keycode of 8, keycode 38
        // has i = 30 and starts at entry 210.
        const KeySym* syms = map + i * perKeycode;
        const unsigned keycode = unsigned(minKeycode + i);
        if (std::all_of(syms, syms + perKeycode, [](KeySym s) { return s == NoSymbol; })) {
            spare_.push_back(keycode);
        } else if (syms[0] != NoSymbol) {
            // Only the unshifted symbol counts, since typing presses no Shift: a capital found
            // just on the second level is lent a spare key. If two keys share a symbol, emplace()
            // keeps the lower keycode.
            firstLevel_.emplace(syms[0], keycode);
        }
    }
    XFree(map);
    mapRead_ = true;
}

void X11InputSynth::returnSpareKeys()
{
    if (!x_.isOpen())
        return;
    KeySym none = NoSymbol;
    // lastUse_ holds each lent keycode once. Emptied, these keys count as spare again at the next
    // reading of the map.
    for (const auto& [keycode, use] : lastUse_)
        XChangeKeyboardMapping(x_.display(), int(keycode), 1, &none, 1);
    XFlush(x_.display());
    lent_.clear();
    lastUse_.clear();
    // Others may change the keyboard map while we are idle; read it afresh next time.
    mapRead_ = false;
}

void X11InputSynth::tapKey(unsigned keycode)
{
    // Only queued here; the callers flush once after their last key.
    xtestLibrary_->fakeKeyEvent(x_.display(), keycode, True, CurrentTime);
    xtestLibrary_->fakeKeyEvent(x_.display(), keycode, False, CurrentTime);
}

void X11InputSynth::pressKey(const QString& key, const QStringList& mods, InputDone done)
{
    // Runs done before returning and does not wait for text still queued in typing_.
    done(press(key, mods));
}

InputOutcome X11InputSynth::press(const QString& key, const QStringList& mods)
{
    if (!xtest_)
        return InputOutcome::failed(InputFailure::NotAllowed);
    const std::optional<unsigned long> keysym = keysymOfKeyName(key);
    if (!keysym)
        return InputOutcome::failed(InputFailure::UnknownKey);
    Display* display = x_.display();

    std::vector<KeyCode> modifierKeys;
    // Kept by keysym, so two names for the same modifier press it once.
    std::set<KeySym> seen;
    for (const QString& name : mods) {
        const std::optional<unsigned long> modifier = keysymOfModifier(name);
        if (!modifier || !seen.insert(*modifier).second)
            continue;
        const KeyCode keycode = XKeysymToKeycode(display, *modifier);
        // Without the modifier the key would do something else entirely.
        if (!keycode)
            return InputOutcome::failed(InputFailure::UnknownKey);
        modifierKeys.push_back(keycode);
    }
    if (!mapRead_)
        readKeyboardMap();
    KeyCode keycode = XKeysymToKeycode(display, *keysym);
    // Lends from spare_, hence the map reading above. The first level is skipped because
    // XKeysymToKeycode() has just searched for the symbol.
    if (!keycode)
        keycode = KeyCode(keycodeFor(*keysym, false));
    if (!keycode)
        return InputOutcome::failed(InputFailure::UnknownKey);

    // Every lookup that can fail is behind us, so no failure leaves a modifier held down. Ctrl and
    // Shift with T go out as Ctrl down, Shift down, T down, T up, Shift up, Ctrl up.
    for (KeyCode modifier : modifierKeys)
        xtestLibrary_->fakeKeyEvent(display, modifier, True, CurrentTime);
    tapKey(keycode);
    for (auto it = modifierKeys.rbegin(); it != modifierKeys.rend(); ++it)
        xtestLibrary_->fakeKeyEvent(display, *it, False, CurrentTime);
    XFlush(display);
    // While text is being typed, the callback at its end starts this timer instead.
    if (!lent_.empty() && !typing_.busy())
        returnTimer_.start(kReturnSpareKeysMs);
    return InputOutcome::delivered();
}

std::unique_ptr<InputSynth> makeX11InputSynth()
{
    return std::make_unique<X11InputSynth>();
}

} // namespace quib
