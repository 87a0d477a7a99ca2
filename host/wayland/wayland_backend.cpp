#include "host/wayland/wayland_backend.h"

#include "host/wayland/portal_hotkey_source.h"
#include "host/wayland/portal_input_synth.h"
#include "host/wayland/portal_screen_source.h"

#include <QDBusConnection>
#include <QFile>
#include <QSettings>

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
    settings->setValue(key, value);
    settings->sync();
    QFile::setPermissions(settings->fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

class NoActiveWindow final : public ActiveWindowTracker {
public:
    std::optional<ExternalWindow> lastExternalWindow() const override { return std::nullopt; }
};

class NoWindowFocus final : public WindowFocus {
public:
    void focus(unsigned long, std::chrono::milliseconds, std::function<void(bool)> done) override { done(false); }
};

} // namespace

std::unique_ptr<ScreenReader> makePortalScreenReader()
{
    auto source = std::make_unique<PortalScreenSource>(QDBusConnection::sessionBus(),
                                                       std::make_unique<VisibleTopLevelWidgets>());
    source->setGranted(portalSettings()->value(kScreenGranted, false).toBool());
    source->setOnGranted([](bool granted) { store(kScreenGranted, granted); });
    return std::make_unique<ScreenReader>(std::move(source));
}

std::unique_ptr<InputSynth> makePortalInputSynth()
{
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
    return std::make_unique<NoActiveWindow>();
}

std::unique_ptr<WindowFocus> makeWaylandWindowFocus()
{
    return std::make_unique<NoWindowFocus>();
}

} // namespace quib
