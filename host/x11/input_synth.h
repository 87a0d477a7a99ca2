#pragma once

#include "host/x11/input_outcome.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quib {

enum class ClickKind { Single, Double };

// Mouse and keyboard events made up for the whole desktop, as if they came from the hardware.
// Coordinates are points of the whole desktop (DesktopSpace), as window geometry uses them.
// Main thread only.
//
// Each operation ends by calling its `done` once, on the main thread (inside the call where the
// answer is known at once), with delivered only when the desktop took every event; otherwise with
// why not, and then nothing more is sent: NotAllowed when the process may not synthesise input
// (not trusted()), UnknownKey for a key name outside the table or a modifier the keyboard cannot
// produce. A single character that cannot be typed is skipped.
class InputSynth {
public:
    virtual ~InputSynth() = default;

    // Whether synthetic input reaches the desktop at all.
    virtual bool trusted() const = 0;
    // Asks the desktop to let input through (it may show a dialog); `done` runs once with
    // trusted() and a Spanish reason when it is false. Where nothing asks the user, at once.
    virtual void requestAccess(std::function<void(bool, QString)> done) { done(trusted(), QString()); }
    // The same, telling why not: delivered once input goes through, else NotAllowed, or where
    // the desktop asks the user, Refused or NoDevices (with the desktop's words in the detail).
    virtual void requestInput(InputDone done)
    {
        done(trusted() ? InputOutcome::delivered() : InputOutcome::failed(InputFailure::NotAllowed));
    }

    // Moves the pointer to (xPt, yPt) and clicks the left button once or twice.
    virtual void click(double xPt, double yPt, ClickKind kind, InputDone done) = 0;

    // Types `text` as it is, any Unicode, in chunks of 16 UTF-16 units 8 ms apart; `done` runs
    // after the last chunk (inside the call when there is nothing to type). Texts given while
    // one is being typed follow it, never interleave.
    virtual void typeText(const QString& text, InputDone done) = 0;
    // Ends the typing under way before its next chunk, and every text waiting, as not delivered.
    virtual void stopTyping() {}

    // Presses and releases one named key ("return", "enter", "tab", "space", "delete",
    // "escape"/"esc", the arrows "left" "right" "up" "down", or a letter "a" to "z"; any case)
    // while holding the named modifiers: "cmd"/"command", "shift", "alt"/"option",
    // "ctrl"/"control"; other modifier names are ignored.
    virtual void pressKey(const QString& key, const QStringList& mods, InputDone done) = 0;
};

// Synthetic input through the X server's XTEST extension; untrusted when it is missing.
std::unique_ptr<InputSynth> makeX11InputSynth();

} // namespace quib
