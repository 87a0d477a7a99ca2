#pragma once

#include <functional>
#include <memory>

namespace quib {

// The two global key combinations of the assistant: Super+Shift+O (id 1) and Super+Alt+O
// (id 2), whatever application has the keyboard. Main thread only.
class HotkeySource {
public:
    static constexpr int kWakeId = 1;
    static constexpr int kPowerId = 2;

    virtual ~HotkeySource() = default;

    // Whether this desktop lets applications have global key combinations at all.
    virtual bool offered() const { return true; }

    // Takes both combinations. Answers true when both are ours. Registration happens once:
    // after it, even a partly failed one, further calls answer true without trying again
    // until unregister(). A combination another client holds fails alone; the other one
    // still works.
    virtual bool registerHotkeys() = 0;
    // Gives both combinations back; presses are no longer reported. Safe to call any time.
    virtual void unregisterHotkeys() = 0;
    // Called on the main thread with the id, once per press (holding the keys does not repeat).
    virtual void setOnPressed(std::function<void(int id)> onPressed) = 0;
    // Called on the main thread with the id when a combination reported pressed is let go
    // (key repeat while it is held tells nothing). Desktops that never tell it never call it.
    virtual void setOnReleased(std::function<void(int id)> onReleased) = 0;
};

// Grabs on the X root window, whatever the state of Caps Lock and Num Lock.
std::unique_ptr<HotkeySource> makeX11HotkeySource();

} // namespace quib
