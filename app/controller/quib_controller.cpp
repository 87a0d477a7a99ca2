#include "app/controller/quib_controller.h"

#include "app/platform/clock.h"
#include "app/services/engine/engine.h"
#include "app/services/native.h"
#include "app/services/settings.h"
#include "app/services/sfx.h"

#include <QProcess>

namespace quib {

QuibController::QuibController(ControllerPlatform platform)
    : platform_(platform),
      settings_(std::make_unique<Settings>(platform.preferences)),
      engine_(std::make_unique<Engine>(platform.clock, platform.paths, settings_->endpoints)),
      settings(*settings_),
      engine(*engine_)
{
    lastActivity = clock().now();
    lastCursorTime = clock().now();
}

QuibController::~QuibController() = default;

QCoro::Task<> QuibController::init()
{
    Native::init();
    settings.load();
    sysInfo = co_await SystemInfo::detect(platform_.probes);

    NativeEvents& events = Native::events();
    connect(&events, &NativeEvents::speech, this, &QuibController::_onSpeech);
    connect(&events, &NativeEvents::hotkey, this, &QuibController::_onHotkey);
    connect(&events, &NativeEvents::reopen, this, &QuibController::powerOn);
    connect(&events, &NativeEvents::menu, this, &QuibController::_onMenu);

    const auto model = modelById(settings.modelId);
    if (settings.onboarded && model && engine.modelInstalled(*model) && engine.findServer()) {
        co_await _win(WinMode::compact);
        phase = Phase::ready;
        notifyListeners();
        co_await _startRuntime(false);
        co_return;
    }
    // Stored again at the end of the model download and of the setup.
    settings.onboarded = false;
    co_await _win(WinMode::setup);
    phase = Phase::welcome;
    notifyListeners();
    co_await Sfx::play(QStringLiteral("hello"));
}

void QuibController::notifyListeners()
{
    emit changed();
    _syncWindow();
}

void QuibController::openWeb(const QString& path)
{
    QProcess::startDetached(QStringLiteral("xdg-open"), {settings.endpoints.productSite + path});
}

void QuibController::_activity()
{
    lastActivity = clock().now();
}

} // namespace quib
