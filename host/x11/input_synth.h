#pragma once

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
// Errors: every operation answers false, and posts nothing, when the process may not synthesise
// input (not trusted()); pressKey() also for a key name outside its table or a modifier the
// keyboard cannot produce. A single character that cannot be typed is skipped.
class InputSynth {
public:
    virtual ~InputSynth() = default;

    // Whether synthetic input reaches the desktop at all.
    virtual bool trusted() const = 0;
    // Asks the desktop to let input through (it may show a dialog); `done` runs once with
    // trusted() and a Spanish reason when it is false. Where nothing asks the user, at once.
    virtual void requestAccess(std::function<void(bool, QString)> done) { done(trusted(), QString()); }

    // Moves the pointer to (xPt, yPt) and clicks the left button once or twice.
    virtual bool click(double xPt, double yPt, ClickKind kind) = 0;

    // Types `text` as it is, any Unicode, in chunks of 16 UTF-16 units 8 ms apart. `done` runs
    // once on the main thread: inside the call when there is nothing to type, otherwise after
    // the last chunk. Texts given while one is being typed follow it, never interleave.
    virtual void typeText(const QString& text, std::function<void(bool)> done) = 0;
    // Ends the typing under way before its next chunk, and every text waiting, with false.
    virtual void stopTyping() {}

    // Presses and releases one named key ("return", "enter", "tab", "space", "delete",
    // "escape"/"esc", the arrows "left" "right" "up" "down", or a letter "a" to "z"; any case)
    // while holding the named modifiers: "cmd"/"command", "shift", "alt"/"option",
    // "ctrl"/"control"; other modifier names are ignored.
    virtual bool pressKey(const QString& key, const QStringList& mods) = 0;
};

// Synthetic input through the X server's XTEST extension; untrusted when it is missing.
std::unique_ptr<InputSynth> makeX11InputSynth();

} // namespace quib
