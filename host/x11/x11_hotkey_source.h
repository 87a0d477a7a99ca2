#pragma once

#include "host/x11/hotkey_source.h"
#include "host/x11/x_connection.h"

#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <vector>

namespace quib {

// HotkeySource over XGrabKey on a private X connection, read through a socket notifier.
class X11HotkeySource final : public QObject, public HotkeySource {
public:
    X11HotkeySource();
    ~X11HotkeySource() override;

    bool registerHotkeys() override;
    void unregisterHotkeys() override;
    void setOnPressed(std::function<void(int id)> onPressed) override { onPressed_ = std::move(onPressed); }
    void setOnReleased(std::function<void(int id)> onReleased) override { onReleased_ = std::move(onReleased); }

private:
    struct Grab {
        int id;
        unsigned keycode;
        unsigned modifiers;
        bool held;   // the grab succeeded for every lock combination
        bool down = false;
    };

    bool grab(Grab& combination);
    void ungrab(const Grab& combination);
    std::vector<unsigned> lockCombinations() const;
    unsigned maskOf(unsigned long keysym, unsigned fallback) const;
    void readEvents();
    // A release that the server's key repeat pairs with a press at the same moment.
    bool isRepeat(const XEvent& release);

    XConnection x_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> onPressed_;
    std::function<void(int)> onReleased_;
    std::vector<Grab> grabs_;   // empty when nothing is registered
    unsigned numLockMask_ = 0;
    // The server sends key repeat as release and press pairs (no detectable auto-repeat).
    bool repeatsPaired_ = false;
};

} // namespace quib
