#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace quib {

// The desktop's switch for applications to publish their accessibility tree (org.a11y.Status
// IsEnabled on the session bus; the bus launcher keeps it in the user's desktop settings).
// GTK publishes always; Qt and Firefox only when it was on as they started. Never touches
// ScreenReaderEnabled, which would start a screen reader. Asynchronous; main thread only.
class A11ySwitch : public QObject {
public:
    A11ySwitch();

    // The last value read; nullopt while unknown or where there is no accessibility bus. Each
    // call also asks again, so a switch flipped elsewhere shows at the next call.
    std::optional<bool> enabled();
    // Switches it on; `done` runs once the desktop answered (or did not in time).
    void enable(std::function<void()> done);

private:
    void ask();

    std::optional<bool> enabled_;
    bool asking_ = false;
};

} // namespace quib
