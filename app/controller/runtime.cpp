// Runtime lifecycle: start, sleep and wake, wandering, switching off and on, hot keys and menu.
#include "app/controller/quib_controller.h"

#include "app/controller/ease.h"
#include "app/platform/clock.h"
#include "app/platform/fire_and_forget.h"
#include "app/platform/screen_info.h"
#include "app/platform/window_manager.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/native.h"
#include "app/services/secrets/secret_store.h"
#include "app/services/settings.h"
#include "app/services/sfx.h"
#include "app/services/tts/tts.h"

namespace quib {

namespace {
// A nap may start up to this much later than the configured idle time.
constexpr Millis kIdleCheckPeriod{5000};
constexpr Millis kWanderPeriod{25000};
constexpr Millis kSleepTextFor{6000};
constexpr Millis kWalkStepDelay{24};
// With the delay above, a walk takes at least 28 × 24 = 672 ms.
constexpr int kWalkSteps = 28;
// Gap kept between the walk's target and the right and bottom edges of the usable area.
constexpr double kWalkMargin = 10;
} // namespace

QCoro::Task<> QuibController::_startRuntime(bool greet)
{
    ++appearCount;
    poweredOff = false;
    asleep = false;
    runtimeDeferred_ = false;
    mood = Mood::loading;
    bubble = QStringLiteral("Despertando…");
    notifyListeners();
    co_await Native::registerHotkeys();
    fireAndForget(Native::showListening(settings.listen));
    fireAndForget([](QuibController& c) -> QCoro::Task<> {
        if (auto inputs = co_await Native::audioInputs())
            c._onAudioInputs(*inputs);
    }(*this));
    fireAndForget(checkHearing(false));
    // The voices open while the server loads (a cold speech service takes seconds): the
    // greeting shows as soon as the server is ready and is spoken once the voice is open. A
    // Quib that does not speak starts no speech service at all.
    if (settings.speak) {
        fireAndForget([](Tts& tts) -> QCoro::Task<> {
            try {
                co_await tts.init();
            } catch (...) {
                // Speaking tries again.
            }
        }(tts()));
    }

    QString failure;
    try {
        if (settings.useOwnServer) {
            co_await _useOwnServer();
        } else {
            const auto model = modelById(settings.modelId);
            if (!model)
                throw QuibError(QStringLiteral("No conozco el modelo «%1»").arg(settings.modelId),
                                Failure::modelMissing);
            co_await engine.start(*model);
        }
    } catch (const std::exception& error) {
        failure = reportFailure(u"motor", error);
        if (settings.useOwnServer)
            setOwnServerStatus(failure);
    }
    if (!failure.isEmpty()) {
        mood = Mood::idle;
        bubble = QStringLiteral("No pude arrancar mi cerebro 😵 ") + failure;
        notifyListeners();
        co_return;
    }

    fireAndForget(Sfx::play(greet ? QStringLiteral("hello") : QStringLiteral("wake")));
    lastActivity = clock().now();
    idleTimer = clock().periodic(kIdleCheckPeriod, [this] { _checkIdle(); });
    wanderTimer = clock().periodic(kWanderPeriod, [this] { fireAndForget(_wanderTick()); });
    const QString greeting =
        greet ? QStringLiteral("¡Hola! Bienvenido, %1. ¿Qué quieres que haga para empezar?").arg(settings.name)
              : QStringLiteral("¡Hola de nuevo, %1! ¿En qué te ayudo?").arg(settings.name);
    co_await say(greeting);
    // Right after the setup its own attempt has just failed and the next start tries again; a
    // setup for the user's own server downloaded nothing, so the speech model comes now.
    co_await _whileSpeechModelMissing(!greet || settings.useOwnServer);
    // What keeps Quib from hearing is said after the greeting, which would cover it.
    if (const QString problem = hearingText(hearingProblem); !problem.isEmpty() && !speechModelFetching)
        co_await say(problem);
}

void QuibController::_engineLost()
{
    if (poweredOff)
        return;
    mood = Mood::idle;
    bubble = QStringLiteral("Mi cerebro se ha detenido y no he podido volver a arrancarlo. "
                            "Apágame y vuelve a encenderme para intentarlo de nuevo.");
    bubbleTimer.reset();
    notifyListeners();
}

QCoro::Task<> QuibController::_useOwnServer()
{
    const QString key = (co_await secrets().readKey()).value_or(QString());
    co_await engine.useOwnServer(settings.ownServer, key);
    setOwnServerStatus({});
}

void QuibController::setOwnServerStatus(const QString& status)
{
    if (status == ownServerStatus)
        return;
    ownServerStatus = status;
    emit ownServerStatusChanged(status);
}

void QuibController::_ownServerFailed(const std::exception& error)
{
    const auto* failure = dynamic_cast<const QuibError*>(&error);
    if (failure && failure->kind() == Failure::ownServer)
        setOwnServerStatus(failure->message());
}

QCoro::Task<> QuibController::applyEngineChoice()
{
    if (phase != Phase::ready || poweredOff)
        co_return;
    if (settings.useOwnServer) {
        // The address, model or key may have changed: asked afresh; the local server stops.
        try {
            co_await _useOwnServer();
        } catch (const std::exception& error) {
            const QString sentence = reportFailure(u"motor", error);
            setOwnServerStatus(sentence);
            bubble = sentence;
        }
        notifyListeners();
        co_return;
    }
    if (engine.running() && !engine.usingOwnServer())
        co_return;
    // Back to this computer: what is missing is downloaded first (the download screen starts
    // the runtime when it is done).
    const auto model = modelById(settings.modelId);
    const ModelSpec spec = model.value_or(recommended());
    if (!model || !engine.modelInstalled(spec) || !engine.findServer()) {
        co_await engine.stop();
        co_await changeModel(spec);
        co_return;
    }
    co_await _startRuntime(false);
}

void QuibController::_checkIdle()
{
    // Only in normal use: a model download in the setup screens is not a nap.
    if (phase != Phase::ready || asleep || poweredOff || thinking || inTurn || speaking || pendingConsent ||
        settingsOpen || inputOpen)
        return;
    if (settings.idleSleepSec <= 0)
        return;
    if (lastActivity.secsTo(clock().now()) >= settings.idleSleepSec)
        fireAndForget(_sleep());
}

QCoro::Task<> QuibController::_sleep()
{
    // Set before the await, so that the next idle check cannot start a second nap and no new
    // capture begins meanwhile.
    asleep = true;
    co_await _stopListening();
    mood = Mood::sleeping;
    fireAndForget(Sfx::play(QStringLiteral("sleep"), 0.6));
    bubble = QStringLiteral("Zzz… (tócame o pulsa Super+Mayús+O para despertarme)");
    notifyListeners();
    bubbleTimer = clock().singleShot(kSleepTextFor, [this] {
        // After an early wake the bubble may hold another line, which must not be wiped.
        if (!asleep)
            return;
        bubble.clear();
        notifyListeners();
    });
}

// Does what the state calls for: switches on if off, wakes if asleep, and otherwise starts
// listening if Quib is free. `silent` matters only when waking from sleep, where it leaves out the
// spoken line.
QCoro::Task<> QuibController::wake(bool silent)
{
    if (poweredOff) {
        co_await powerOn();
        co_return;
    }
    _activity();
    if (asleep) {
        asleep = false;
        mood = Mood::idle;
        bubble.clear();
        fireAndForget(Sfx::play(QStringLiteral("wake")));
        notifyListeners();
        if (!silent) {
            const QString line = QStringLiteral("¡Ya estoy aquí! Dime.");
            co_await say(line);
        }
    } else if (!listening && !thinking && !speaking) {
        co_await _startListening();
    }
}

QCoro::Task<> QuibController::_wanderTick()
{
    const bool free = settings.wander && phase == Phase::ready && !poweredOff && !asleep && !thinking && !inTurn &&
                      !speaking && !dragging && !wandering && !pendingConsent && !settingsOpen && !inputOpen &&
                      bubble.isEmpty() && heard.isEmpty() && (mood == Mood::idle || mood == Mood::listening);
    if (!free || random.generateDouble() > 0.5)
        co_return;
    wandering = true;
    try {
        const Placement place = _placement();
        const QPointF origin = place.origin;
        const QSizeF area = place.area;
        const QPointF start = _overlayRect(winSize, origin, area, place.corner).bottomRight();
        const double r1 = random.generateDouble();
        const double r2 = random.generateDouble();
        const QPointF target(std::max(std::min(start.x() + (r1 - 0.5) * 520, origin.x() + area.width() - kWalkMargin),
                                      origin.x() + winSize.width()),
                             std::max(std::min(start.y() + (r2 - 0.5) * 360, origin.y() + area.height() - kWalkMargin),
                                      origin.y() + winSize.height()));
        const Mood before = mood;
        mood = Mood::walking;
        notifyListeners();
        for (int i = 1; i <= kWalkSteps; ++i) {
            if (dragging || asleep || poweredOff || phase != Phase::ready || settingsOpen)
                break;
            const double t = easeInOut(double(i) / kWalkSteps);
            const QPointF corner = start * (1 - t) + target * t;
            window().setBounds(_overlayRect(winSize, origin, area, corner));
            co_await clock().sleep(kWalkStepDelay);
        }
        const QRectF bounds = window().bounds();
        settings.update([&] {
            settings.anchorX = bounds.right();
            settings.anchorY = bounds.bottom();
        });
        if (mood == Mood::walking)
            mood = before == Mood::walking ? Mood::idle : before;
        notifyListeners();
    } catch (...) {
        wandering = false;
        throw;
    }
    wandering = false;
}

QCoro::Task<> QuibController::powerOn()
{
    // When already on, this only brings the window up.
    if (poweredOff && phase == Phase::ready) {
        winMode.reset();
        co_await _win(WinMode::compact);
        co_await _startRuntime(false);
    } else if (!poweredOff) {
        window().show();
    }
}

QCoro::Task<> QuibController::powerOff()
{
    if (poweredOff)
        co_return;
    stopTurn(); // nothing of a turn in progress runs after the farewell
    const QString farewell =
        QStringLiteral("Hasta luego, %1. Pulsa Super+Alt+O cuando me necesites.").arg(settings.name);
    co_await say(farewell);
    // Settings opened during the farewell stay on screen, as they do when opened after it: the
    // engine stops now and starts again when they close.
    if (settingsOpen)
        runtimeDeferred_ = true;
    else
        poweredOff = true;
    co_await _stopListening();
    idleTimer.reset();
    co_await engine.stop();
    mood = Mood::idle;
    bubble.clear();
    if (!settingsOpen)
        window().hide();
    notifyListeners();
}

void QuibController::_onHotkey(int id)
{
    if (id == 2) {
        fireAndForget(poweredOff ? powerOn() : powerOff());
    } else if (id == 1 && phase == Phase::ready) {
        if (settings.holdToTalk) {
            holdStart();
        } else if (poweredOff) {
            fireAndForget(powerOn());
        } else if (asleep) {
            fireAndForget(wake());
        } else if (canStop()) {
            stopTurn();
        } else {
            window().show();
            fireAndForget(listening ? _restartListening() : _startListening());
        }
    }
}

void QuibController::_onMenu(const QString& id)
{
    if (id == QLatin1String("listenOn") || id == QLatin1String("listenOff")) {
        setListening(id == QLatin1String("listenOn"));
        return;
    }
    if (phase != Phase::ready) {
        window().show();
        return;
    }
    if (id == QLatin1String("wake")) {
        if (settings.holdToTalk) {
            holdStart(); // where the desktop's own key runs --wake, a press starts and the next ends
        } else if (poweredOff) {
            fireAndForget(powerOn());
        } else {
            window().show();
            fireAndForget(wake());
        }
    } else if (id == QLatin1String("settings")) {
        if (poweredOff) {
            // The engine stays stopped while the settings are open; closing them restarts it.
            poweredOff = false;
            runtimeDeferred_ = true;
            window().show();
        }
        openSettings();
    } else if (id == QLatin1String("power")) {
        fireAndForget(poweredOff ? powerOn() : powerOff());
    } else if (id == QLatin1String("stop")) {
        stopTurn();
    }
}

void QuibController::openSettings(SettingsPlace place)
{
    settingsOpen = true;
    settingsPlace = place;
    fireAndForget(_stopListening());
    notifyListeners();
}

QCoro::Task<> QuibController::closeSettings()
{
    settingsOpen = false;
    // Listening may have been switched off in there: what it needed is no longer missing.
    if (!settings.listen)
        setHearingProblem(HearingProblem::none, false);
    // Only a Quib that speaks (or has spoken) opens the system voice.
    if (settings.speak || hasTts())
        co_await tts().apply();
    notifyListeners();
    if (runtimeDeferred_) {
        co_await _startRuntime(false);
        co_return;
    }
    // Another engine chosen, or the own server's address, model or key changed.
    if (settings.useOwnServer || engine.usingOwnServer()) {
        co_await applyEngineChoice();
        if (phase != Phase::ready)
            co_return;
    }
    co_await _startListening();
}

} // namespace quib
