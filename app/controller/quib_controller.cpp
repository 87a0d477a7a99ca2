/*
 * Builds the controller, creates its services and takes the app from launch to either normal use
 * or the setup pages. Settings and engine exist from construction, while speech, secrets and the
 * agent are created on first use. The agent reaches the controller through a bridge that holds
 * back most requests once the turn is being stopped. init() loads the settings, connects the
 * native events and then picks the starting phase. State changes reach the interface and the
 * window through notifyListeners(), so state is set before it is called.
 */
#include "app/controller/quib_controller.h"

#include "app/platform/screen_info.h"

#include "app/platform/clock.h"
#include "app/platform/interrupt.h"
#include "app/services/agent/agent.h"
#include "app/services/agent/agent_controller.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/native.h"
#include "app/services/secrets/desktop_secret_store.h"
#include "app/services/settings.h"
#include "app/services/sfx.h"
#include "app/services/tts/speech_engine.h"
#include "app/services/tts/speech_queue.h"
#include "app/services/tts/tts.h"
#include "log/log_file.h"
#include "log/startup_trace.h"

#include <QNetworkAccessManager>
#include <QProcess>

namespace quib {

// What the agent may ask of the controller, mapped onto its operations.
class AgentBridge final : public AgentController {
public:
    explicit AgentBridge(QuibController& c) : c_(c) {}
    // Progress signals such as this one and sayPart are dropped silently in a stopped turn;
    // requests that would act or ask throw TurnCancelled instead.
    void setThinking(bool on) override
    {
        if (!c_.turnStopping_)
            c_.setThinking(on);
    }
    // Not a coroutine itself, so check() throws at the call, before any task exists. openSettings
    // below is one, and there the exception surfaces when the task is awaited.
    QCoro::Task<> say(QString text) override
    {
        check();
        return c_.say(std::move(text));
    }
    void sayPart(QString sentence) override
    {
        if (!c_.turnStopping_)
            c_.sayPart(std::move(sentence));
    }
    // Passed on without check(), like powerOff, so both still work while a turn is stopping.
    QCoro::Task<> sayParts() override { return c_.sayParts(); }
    QCoro::Task<Consent> askConsent(QString target, QString verb) override
    {
        check();
        return c_.askConsent(std::move(target), std::move(verb));
    }
    QCoro::Task<Consent> confirmStep(QString target, QString verb, QString detail) override
    {
        check();
        return c_.confirmStep(std::move(target), std::move(verb), std::move(detail));
    }
    QCoro::Task<bool> showClickTarget(QRectF boxPt) override
    {
        check();
        return c_.showClickTarget(boxPt);
    }
    void startTimer(int minutes) override
    {
        check();
        c_.startTimer(minutes);
    }
    QCoro::Task<> openSettings() override
    {
        check();
        c_.openSettings();
        co_return;
    }
    QCoro::Task<> powerOff() override { return c_.powerOff(); }

private:
    // A stopped turn may do nothing more through the controller, whatever it was waiting for.
    void check() const
    {
        if (c_.turnStopping_)
            throw TurnCancelled();
    }
    QuibController& c_;
};

// The public references are bound to the objects owned by the unique_ptrs. Members are initialised
// in the order the class declares them, so settings_ must be declared before engine_, which reads
// its endpoints.
QuibController::QuibController(ControllerPlatform platform)
    : platform_(platform),
      settings_(std::make_unique<Settings>(platform.preferences)),
      engine_(std::make_unique<Engine>(platform.clock, platform.paths, settings_->endpoints,
                                       platform.engineSetup)),
      settings(*settings_),
      engine(*engine_),
      serverProbe(platform.serverProbe ? *platform.serverProbe : networkServerProbe(platform.clock))
{
    lastActivity = clock().now();
    lastCursorTime = clock().now();
    hush_ = std::make_shared<Interrupt>();
    engine.onServerLost([this] { _engineLost(); });
    screen().onDisplaysChanged([this] { _displaysChanged(); });
}

// The screen's callback captures this, so it is replaced with an empty one before the controller
// goes.
QuibController::~QuibController()
{
    screen().onDisplaysChanged({});
}

Tts& QuibController::tts()
{
    if (!tts_)
        tts_ = std::make_unique<Tts>(settings, platform_.speechEngine(), clock());
    return *tts_;
}

// A store supplied by the platform takes precedence over the desktop one. Whichever is created is
// kept for later calls.
SecretStore& QuibController::secrets()
{
    if (!secrets_)
        secrets_ =
            platform_.secretStore ? platform_.secretStore() : makeDesktopSecretStore(clock(), paths().configDir());
    return *secrets_;
}

// The network manager and the bridge are built first because the agent's constructor takes both;
// the controller keeps owning them.
Agent& QuibController::agent()
{
    if (!agent_) {
        network_ = std::make_unique<QNetworkAccessManager>();
        agentBridge_ = std::make_unique<AgentBridge>(*this);
        agent_ = std::make_unique<Agent>(engine, settings, *agentBridge_, clock(), *network_);
    }
    return *agent_;
}

// With no agent yet there is no history, so none is created just to be cleared.
void QuibController::_history()
{
    if (agent_)
        agent_->clearHistory();
}

// Settings are loaded before anything reads them, and the events are connected before the runtime
// starts, since a Qt signal emitted earlier would not be delivered.
QCoro::Task<> QuibController::init()
{
    Native::init();
    settings.load();
    StartupTrace::mark("settings");
    sysInfo = co_await SystemInfo::detect(platform_.probes);

    NativeEvents& events = Native::events();
    connect(&events, &NativeEvents::speech, this, &QuibController::_onSpeech);
    connect(&events, &NativeEvents::hotkey, this, &QuibController::_onHotkey);
    connect(&events, &NativeEvents::hotkeyReleased, this, &QuibController::_onHotkeyReleased);
    connect(&events, &NativeEvents::audioInputs, this, &QuibController::_onAudioInputs);
    connect(&events, &NativeEvents::reopen, this, &QuibController::powerOn);
    connect(&events, &NativeEvents::menu, this, &QuibController::_onMenu);

    // Normal use needs finished onboarding plus either an own server or a known, installed model
    // with a server program to run it. If the model's files have gone, an onboarded user is sent
    // back to the setup.
    const auto model = modelById(settings.modelId);
    // With an own server nothing local is needed.
    if (settings.onboarded &&
        (settings.useOwnServer || (model && engine.modelInstalled(*model) && engine.findServer()))) {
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
    const QString hello = QStringLiteral("hello");
    co_await Sfx::play(hello);
}

void QuibController::notifyListeners()
{
    emit changed();
    _syncWindow();
}

// The path is appended as it stands, so it has to bring its own leading slash if the site address
// does not end in one.
void QuibController::openWeb(const QString& path)
{
    QProcess::startDetached(QStringLiteral("xdg-open"), {settings.endpoints.productSite + path});
}

void QuibController::openLogFolder()
{
    // The folder is made first, so that there is something to open even before any log was
    // written.
    const QString folder = LogFile::userFolder();
    LogFile::makeFolder(folder);
    QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

void QuibController::_activity()
{
    lastActivity = clock().now();
}

} // namespace quib
