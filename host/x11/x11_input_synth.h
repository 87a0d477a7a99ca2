#pragma once

#include "host/x11/input_synth.h"
#include "host/x11/typing_queue.h"
#include "host/x11/x_connection.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <vector>

namespace quib {

struct XTestLibrary;

// InputSynth over XTEST on a private X connection. Characters that the keyboard map has on no
// key's first level are typed by lending them a spare keycode (one with no symbols); the
// spare keycodes get their empty map back shortly after typing stops, once the receiving
// clients have read the borrowed map. Caps Lock is off while typing and on again after.
class X11InputSynth final : public QObject, public InputSynth {
public:
    X11InputSynth();
    ~X11InputSynth() override;

    bool trusted() const override { return xtest_; }
    void click(double xPt, double yPt, ClickKind kind, InputDone done) override;
    void typeText(const QString& text, InputDone done) override;
    void stopTyping() override { typing_.cancel(); }
    void pressKey(const QString& key, const QStringList& mods, InputDone done) override;

private:
    InputOutcome press(const QString& key, const QStringList& mods);
    void typeChunk(const std::vector<char32_t>& chunk, bool first);
    void typeCodePoint(char32_t codePoint);
    void giveBackCapsLock();
    // A keycode whose first level gives `keysym`, borrowing a spare one if needed; 0 if none.
    unsigned keycodeFor(unsigned long keysym, bool allowFirstLevel);
    void readKeyboardMap();
    void returnSpareKeys();
    void tapKey(unsigned keycode);

    XConnection x_;
    const XTestLibrary* xtestLibrary_ = nullptr;
    bool xtest_ = false;
    QTimer returnTimer_;
    // Keysyms on the first level of a key, and the keys that have no symbols at all.
    std::map<unsigned long, unsigned> firstLevel_;
    std::vector<unsigned> spare_;
    // Borrowed spare keycodes: keysym -> keycode, with the order of last use for eviction.
    std::map<unsigned long, unsigned> lent_;
    std::map<unsigned, quint64> lastUse_;
    quint64 useCounter_ = 0;
    bool mapRead_ = false;
    bool capsLockTaken_ = false;
    TypingQueue typing_;
};

} // namespace quib
