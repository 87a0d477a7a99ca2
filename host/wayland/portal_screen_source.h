#pragma once

#include "host/x11/own_windows.h"
#include "host/x11/screen_source.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quib {

// Screenshots of a Wayland desktop through the Screenshot portal, without a dialog. For each
// shot our own windows are hidden and given `settle` to leave the screen; the picture the
// portal saves is read, then deleted (it holds whatever was on screen), and our windows come
// back. Main thread only.
//
// Errors: "CAPTURE_FAILED" with a Spanish message when the desktop has no such portal, the user
// or the desktop refuses, or the saved picture cannot be read.
class PortalScreenSource final : public QObject, public ScreenSource {
public:
    static constexpr std::chrono::milliseconds kDefaultSettle{150};

    PortalScreenSource(QDBusConnection bus, std::unique_ptr<OwnWindows> ownWindows,
                       std::chrono::milliseconds settle = kDefaultSettle);
    ~PortalScreenSource() override;

    // Whether the desktop offers the Screenshot portal at all (asked once).
    bool canCapture() const override;
    void grab(std::function<void(GrabOutcome)> done) override;

    // Whether the desktop lets us take shots: the last one succeeded, in this run or an earlier one.
    bool granted() const override { return granted_; }
    // Takes a shot and throws it away: the desktop asks the user the first time.
    void requestAccess(std::function<void(bool, QString)> done) override;
    // Called when that changes, so the caller can remember it.
    void setOnGranted(std::function<void(bool)> onGranted) { onGranted_ = std::move(onGranted); }
    // Remembered from an earlier run.
    void setGranted(bool granted) { granted_ = granted; }

private:
    void shoot();
    void answer(const GrabOutcome& outcome, bool refused);

    QDBusConnection bus_;
    std::unique_ptr<OwnWindows> ownWindows_;
    std::chrono::milliseconds settle_;
    std::vector<std::function<void(GrabOutcome)>> waiting_;
    std::function<void(bool)> onGranted_;
    mutable int offered_ = -1;  // unknown until first asked
    bool granted_ = false;
    bool busy_ = false;
    QDateTime askedAt_;
};

// What a Screenshot answer to a request made at `askedAt` gives: the picture saved at its
// "uri", or a "CAPTURE_FAILED" error saying in Spanish why there is none. The file is deleted
// only when it is the one the portal saved for the request (see portalSavedShot).
GrabOutcome screenshotFromPortal(uint response, const QVariantMap& results, const QString& callError,
                                 const QDateTime& askedAt);

// Whether `path` looks like the picture a Screenshot portal saved for a request made at
// `askedAt`: a file of this user's (no link), written since then, directly in a folder portals
// save to (the pictures folder or one inside it, the home folder, the temporary folder).
bool portalSavedShot(const QString& path, const QDateTime& askedAt);

} // namespace quib
