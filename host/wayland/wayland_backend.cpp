/*
 * Builds the host services of a Wayland session and chooses at run time how other clients' windows
 * are followed. The tracker and the focus each prefer the compositor's window list, then the
 * accessibility tree on GNOME, and last the bare fact that none of our windows has the keyboard.
 * While either lives, both share one source, so a window id given by the tracker means the same
 * window to the focus. The screenshot grant and the input restore token are kept in a settings
 * file that is opened anew for each read or write.
 */
#include "host/wayland/wayland_backend.h"

#include "host/wayland/accessible_windows.h"
#include "host/wayland/portal_hotkey_source.h"
#include "host/wayland/portal_input_synth.h"
#include "host/wayland/portal_screen_source.h"
#include "host/wayland/wlr_toplevels.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QTimer>

#include <utility>

namespace quib {

namespace {

const QString kScreenGranted = QStringLiteral("screenshot/granted");
const QString kRemoteDesktopToken = QStringLiteral("remoteDesktop/restoreToken");

// Apart from the app's settings: the host writes it, and the token is for this user alone.
std::unique_ptr<QSettings> portalSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("VelmoraQuib"),
                                       QStringLiteral("desktop-portals"));
}

void store(const QString& key, const QVariant& value)
{
    auto settings = portalSettings();
    // The restore token lets input through without asking: the file is the user's alone from
    // its first byte (rewrites keep the permissions of the file they replace).
    QFile file(settings->fileName());
    if (!file.exists()) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        // NewOnly makes the open fail, instead of emptying the file, if it has appeared since the
        // check above.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            file.close();
    }
    settings->setValue(key, value);
    settings->sync();
    // Narrows a file that already existed with wider permissions, after sync() has written it.
    QFile::setPermissions(settings->fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

bool keyboardElsewhere()
{
    return QGuiApplication::focusWindow() == nullptr;
}

// GNOME tells no client which window is in front, nor lets one raise another's: the
// accessibility tree tells the first, and only the user can do the second.
bool onGnome()
{
    // The variable is a colon-separated list: "ubuntu:GNOME" splits into "ubuntu" and "GNOME", and
    // the second matches.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

// One view of the accessibility tree's windows for the tracker and the focus (GNOME only).
std::shared_ptr<AccessibleWindows> sharedAccessibleWindows()
{
    // A weak pointer, so the tree's view goes when its last user does and the next caller makes a
    // new one.
    static std::weak_ptr<AccessibleWindows> shared;
    if (auto windows = shared.lock())
        return windows;
    if (!onGnome())
        return nullptr;
    auto windows = std::make_shared<AccessibleWindows>();
    shared = windows;
    return windows;
}

// One connection to the compositor for the tracker and the focus, made for the first of them.
std::shared_ptr<WlrToplevels> sharedToplevels()
{
    static std::weak_ptr<WlrToplevels> shared;
    if (auto toplevels = shared.lock())
        return toplevels;
    const QStringList ownIds{QCoreApplication::applicationName(),
                             QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                             QGuiApplication::desktopFileName()};
    // A failed connection gives null, which is not remembered: the next caller tries again.
    std::shared_ptr<WlrToplevels> toplevels = WlrToplevels::connect(ownIds);
    shared = toplevels;
    return toplevels;
}

class KeyboardElsewhereTracker final : public ActiveWindowTracker {
public:
    std::optional<ExternalWindow> lastExternalWindow() const override
    {
        // The compositor's answer is final, even when it is "none"; the accessibility tree's
        // "none" falls through to the keyboard check below.
        if (toplevels_)
            return toplevels_->lastExternalWindow();
        if (accessible_)
            if (auto last = accessible_->last())
                return last;
        if (!keyboardElsewhere())
            return std::nullopt;
        return ExternalWindow{kKeyboardElsewhere, std::nullopt};
    }

    void refresh(std::function<void()> done) override
    {
        // Only the accessibility tree has to be asked ahead of time. In the other cases `done`
        // runs inside this call.
        if (toplevels_ || !accessible_)
            return done();
        accessible_->refresh(std::move(done));
    }

private:
    // Declared before accessible_, whose initializer reads it: members are initialized in order of
    // declaration.
    std::shared_ptr<WlrToplevels> toplevels_ = sharedToplevels();
    std::shared_ptr<AccessibleWindows> accessible_ = toplevels_ ? nullptr : sharedAccessibleWindows();
};

class KeyboardElsewhereFocus final : public QObject, public WindowFocus {
public:
    void focus(unsigned long window, std::chrono::milliseconds limit, std::function<void(bool)> done) override
    {
        if (toplevels_ && window != kKeyboardElsewhere)
            return toplevels_->activate(window, limit, std::move(done));
        if (accessible_ && window != kKeyboardElsewhere)
            return accessible_->isFront(window, std::move(done));
        // Only one wait is kept: a newer request ends the earlier one with a failure before taking
        // its place.
        if (pending_)
            std::exchange(pending_, {})(false);
        // Any real window id that gets here has no source that knows it, so it fails at once; the
        // keyboard id succeeds at once if none of our windows has focus.
        if (window != kKeyboardElsewhere || keyboardElsewhere()) {
            done(window == kKeyboardElsewhere);
            return;
        }
        pending_ = std::move(done);
        waited_.start();
        limit_ = limit;
        poll_.start();
    }

    KeyboardElsewhereFocus()
    {
        poll_.setInterval(kPollMs);
        connect(&poll_, &QTimer::timeout, this, [this] {
            // Focus is checked before the time, so leaving our windows by the last tick still
            // counts. With a limit of 100 ms, the first tick at or after 100 ms ends the wait
            // either way.
            const bool away = keyboardElsewhere();
            if (!away && waited_.elapsed() < limit_.count())
                return;
            poll_.stop();
            // Empty when a newer request was answered at once while the timer was still running.
            if (pending_)
                std::exchange(pending_, {})(away);
        });
    }

    // False only when the accessibility tree is the source: focus() then just reports whether the
    // window is in front.
    bool raisesOthers() const override { return toplevels_ || !accessible_; }

private:
    static constexpr int kPollMs = 20;
    QTimer poll_;
    QElapsedTimer waited_;
    std::chrono::milliseconds limit_{0};
    std::function<void(bool)> pending_;
    std::shared_ptr<WlrToplevels> toplevels_ = sharedToplevels();
    std::shared_ptr<AccessibleWindows> accessible_ = toplevels_ ? nullptr : sharedAccessibleWindows();
};

} // namespace

std::unique_ptr<ScreenReader> makePortalScreenReader()
{
    auto source =
        std::make_unique<PortalScreenSource>(QDBusConnection::sessionBus(), std::make_unique<VisibleTopLevelWidgets>());
    // Restored before the callback is set and the source is handed over. A remembered grant lets
    // requestAccess() answer without taking a shot.
    source->setGranted(portalSettings()->value(kScreenGranted, false).toBool());
    source->setOnGranted([](bool granted) { store(kScreenGranted, granted); });
    return std::make_unique<ScreenReader>(std::move(source));
}

std::unique_ptr<InputSynth> makePortalInputSynth()
{
    // Both functions open the file when called, so a token stored during this run is the one read
    // next.
    RestoreTokenStore tokens{
        [] { return portalSettings()->value(kRemoteDesktopToken).toString(); },
        [](const QString& token) { store(kRemoteDesktopToken, token); },
    };
    return std::make_unique<PortalInputSynth>(QDBusConnection::sessionBus(), std::move(tokens));
}

std::unique_ptr<HotkeySource> makePortalHotkeySource()
{
    return std::make_unique<PortalHotkeySource>(QDBusConnection::sessionBus());
}

std::unique_ptr<ActiveWindowTracker> makeWaylandActiveWindowTracker()
{
    return std::make_unique<KeyboardElsewhereTracker>();
}

std::unique_ptr<WindowFocus> makeWaylandWindowFocus()
{
    return std::make_unique<KeyboardElsewhereFocus>();
}

} // namespace quib
