#include "host/x11/x11_input_synth.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <set>

namespace quib {

namespace {

constexpr int kChunkUnits = 16;
constexpr int kChunkPauseMs = 8;
// Long enough for every client to have fetched the borrowed map before it is taken back.
constexpr int kReturnSpareKeysMs = 300;
constexpr unsigned long kUnicodeKeysymBase = 0x1000000;

const QHash<QString, KeySym>& keyTable()
{
    static const QHash<QString, KeySym> table = [] {
        QHash<QString, KeySym> t{
            {QStringLiteral("return"), XK_Return}, {QStringLiteral("enter"), XK_Return},
            {QStringLiteral("tab"), XK_Tab},       {QStringLiteral("space"), XK_space},
            {QStringLiteral("delete"), XK_BackSpace},
            {QStringLiteral("escape"), XK_Escape}, {QStringLiteral("esc"), XK_Escape},
            {QStringLiteral("left"), XK_Left},     {QStringLiteral("right"), XK_Right},
            {QStringLiteral("down"), XK_Down},     {QStringLiteral("up"), XK_Up},
        };
        for (char letter = 'a'; letter <= 'z'; ++letter)
            t.insert(QString(QLatin1Char(letter)), XK_a + (letter - 'a'));
        return t;
    }();
    return table;
}

const QHash<QString, KeySym>& modifierTable()
{
    static const QHash<QString, KeySym> table{
        {QStringLiteral("cmd"), XK_Super_L},  {QStringLiteral("command"), XK_Super_L},
        {QStringLiteral("shift"), XK_Shift_L},
        {QStringLiteral("alt"), XK_Alt_L},    {QStringLiteral("option"), XK_Alt_L},
        {QStringLiteral("ctrl"), XK_Control_L}, {QStringLiteral("control"), XK_Control_L},
    };
    return table;
}

KeySym keysymOf(char32_t codePoint)
{
    switch (codePoint) {
    case U'\n':
    case U'\r':
        return XK_Return;
    case U'\t':
        return XK_Tab;
    default:
        break;
    }
    if (codePoint < 0x20 || codePoint == 0x7f || (codePoint >= 0x80 && codePoint < 0xa0))
        return NoSymbol;
    if (codePoint <= 0xff)
        return codePoint;
    return kUnicodeKeysymBase + codePoint;
}

// Cuts the text into chunks of at most 16 UTF-16 units, never between the two halves of a
// surrogate pair, as code points.
std::vector<std::vector<char32_t>> chunksOf(const QString& text)
{
    std::vector<std::vector<char32_t>> chunks;
    int i = 0;
    while (i < text.size()) {
        int end = std::min<int>(i + kChunkUnits, text.size());
        if (end < text.size() && text.at(end - 1).isHighSurrogate() && end - 1 > i)
            --end;
        std::vector<char32_t> chunk;
        for (int j = i; j < end; ++j) {
            const QChar unit = text.at(j);
            if (unit.isHighSurrogate() && j + 1 < end && text.at(j + 1).isLowSurrogate()) {
                chunk.push_back(QChar::surrogateToUcs4(unit, text.at(j + 1)));
                ++j;
            } else if (unit == QLatin1Char('\r') && j + 1 < text.size()
                       && text.at(j + 1) == QLatin1Char('\n')) {
                // A Windows line end is one new line, not two.
            } else {
                chunk.push_back(unit.unicode());
            }
        }
        chunks.push_back(std::move(chunk));
        i = end;
    }
    return chunks;
}

} // namespace

X11InputSynth::X11InputSynth()
{
    if (x_.isOpen()) {
        int event = 0, error = 0, major = 0, minor = 0;
        xtest_ = XTestQueryExtension(x_.display(), &event, &error, &major, &minor);
    }
    chunkTimer_.setSingleShot(true);
    connect(&chunkTimer_, &QTimer::timeout, this, &X11InputSynth::typeNextChunk);
    returnTimer_.setSingleShot(true);
    connect(&returnTimer_, &QTimer::timeout, this, &X11InputSynth::returnSpareKeys);
}

X11InputSynth::~X11InputSynth()
{
    returnSpareKeys();
    giveBackCapsLock();
}

void X11InputSynth::giveBackCapsLock()
{
    if (!capsLockTaken_)
        return;
    XkbLockModifiers(x_.display(), XkbUseCoreKbd, LockMask, LockMask);
    // Done means done: whoever looks next sees the lock as the user left it.
    XSync(x_.display(), False);
    capsLockTaken_ = false;
}

bool X11InputSynth::click(double xPt, double yPt, ClickKind kind)
{
    if (!xtest_)
        return false;
    QPointF origin;
    double pixelsPerPoint = 1;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        origin = screen->geometry().topLeft();
        pixelsPerPoint = screen->devicePixelRatio();
    }
    const QPoint pixel = ((origin + QPointF(xPt, yPt)) * pixelsPerPoint).toPoint();
    Display* display = x_.display();
    XTestFakeMotionEvent(display, -1, pixel.x(), pixel.y(), CurrentTime);
    const int clicks = kind == ClickKind::Double ? 2 : 1;
    for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    }
    XFlush(display);
    return true;
}

void X11InputSynth::typeText(const QString& text, std::function<void(bool)> done)
{
    if (!xtest_) {
        done(false);
        return;
    }
    if (text.isEmpty()) {
        done(true);
        return;
    }
    jobs_.push_back({chunksOf(text), 0, std::move(done)});
    if (jobs_.size() == 1 && !chunkTimer_.isActive())
        typeNextChunk();
}

void X11InputSynth::typeNextChunk()
{
    if (jobs_.empty())
        return;
    Job& job = jobs_.front();
    if (job.next == job.chunks.size()) {
        auto done = std::move(job.done);
        jobs_.pop_front();
        if (!jobs_.empty()) {
            typeNextChunk();
        } else {
            returnTimer_.start(kReturnSpareKeysMs);
            giveBackCapsLock();
        }
        done(true);
        return;
    }
    returnTimer_.stop();
    if (!mapRead_)
        readKeyboardMap();
    if (job.next == 0 && !capsLockTaken_) {
        // Receivers turn every letter to capitals while Caps Lock is on, whatever the key
        // says; it is switched off for the typing and back on when all is typed.
        XkbStateRec state{};
        XkbGetState(x_.display(), XkbUseCoreKbd, &state);
        if (state.locked_mods & LockMask) {
            XkbLockModifiers(x_.display(), XkbUseCoreKbd, LockMask, 0);
            capsLockTaken_ = true;
        }
    }
    for (char32_t codePoint : job.chunks[job.next])
        typeCodePoint(codePoint);
    XFlush(x_.display());
    ++job.next;
    chunkTimer_.start(kChunkPauseMs);
}

void X11InputSynth::typeCodePoint(char32_t codePoint)
{
    const KeySym keysym = keysymOf(codePoint);
    if (keysym == NoSymbol)
        return;
    if (const unsigned keycode = keycodeFor(keysym, true))
        tapKey(keycode);
}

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
    if (!map)
        return;
    firstLevel_.clear();
    spare_.clear();
    for (int i = 0; i < count; ++i) {
        const KeySym* syms = map + i * perKeycode;
        const unsigned keycode = unsigned(minKeycode + i);
        if (std::all_of(syms, syms + perKeycode, [](KeySym s) { return s == NoSymbol; })) {
            spare_.push_back(keycode);
        } else if (syms[0] != NoSymbol) {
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
    XTestFakeKeyEvent(x_.display(), keycode, True, CurrentTime);
    XTestFakeKeyEvent(x_.display(), keycode, False, CurrentTime);
}

bool X11InputSynth::pressKey(const QString& key, const QStringList& mods)
{
    if (!xtest_)
        return false;
    const auto keyIt = keyTable().find(key.toLower());
    if (keyIt == keyTable().end())
        return false;
    Display* display = x_.display();

    std::vector<KeyCode> modifierKeys;
    std::set<KeySym> seen;
    for (const QString& name : mods) {
        const auto it = modifierTable().find(name.toLower());
        if (it == modifierTable().end() || !seen.insert(it.value()).second)
            continue;
        const KeyCode keycode = XKeysymToKeycode(display, it.value());
        // Without the modifier the key would do something else entirely.
        if (!keycode)
            return false;
        modifierKeys.push_back(keycode);
    }
    if (!mapRead_)
        readKeyboardMap();
    KeyCode keycode = XKeysymToKeycode(display, keyIt.value());
    if (!keycode)
        keycode = KeyCode(keycodeFor(keyIt.value(), false));
    if (!keycode)
        return false;

    for (KeyCode modifier : modifierKeys)
        XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    tapKey(keycode);
    for (auto it = modifierKeys.rbegin(); it != modifierKeys.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XFlush(display);
    if (!lent_.empty() && jobs_.empty())
        returnTimer_.start(kReturnSpareKeysMs);
    return true;
}

std::unique_ptr<InputSynth> makeX11InputSynth()
{
    return std::make_unique<X11InputSynth>();
}

} // namespace quib
