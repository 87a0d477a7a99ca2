#pragma once

#include "host/x11/own_windows.h"
#include "host/x11/screen_source.h"
#include "host/x11/x_connection.h"

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace quib {

// Screenshots of the whole X display, every monitor. For each shot our own windows are
// hidden, the X server is watched until they are unmapped, the windows that were under them
// get `settle` to repaint (there may be no compositor keeping their pixels), the screen is read
// and our windows come back. Main thread only.
class X11ScreenSource final : public QObject, public ScreenSource {
public:
    static constexpr std::chrono::milliseconds kDefaultSettle{100};

    explicit X11ScreenSource(std::unique_ptr<OwnWindows> ownWindows,
                             std::chrono::milliseconds settle = kDefaultSettle);
    ~X11ScreenSource() override;

    // True when Qt runs on an X display that answers a read of the screen.
    bool canCapture() const override;
    void grab(std::function<void(GrabOutcome)> done) override;

private:
    void waitForUnmap();
    void shoot();
    GrabOutcome readScreen() const;

    std::unique_ptr<OwnWindows> ownWindows_;
    std::chrono::milliseconds settle_;
    XConnection x_;
    std::vector<std::function<void(GrabOutcome)>> waiting_;
    std::vector<unsigned long> hiddenIds_;
    QElapsedTimer unmapWait_;
    bool busy_ = false;
};

} // namespace quib
