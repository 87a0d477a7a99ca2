#pragma once

#include "app/controller/consent.h"
#include "app/controller/enums.h"
#include "app/services/catalog.h"
#include "app/services/system_info.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QRandomGenerator>
#include <QSizeF>
#include <QStringList>

#include <memory>
#include <optional>

namespace quib {

class Clock;
class Engine;
class Paths;
class Preferences;
class ScreenInfo;
class Settings;
class TimerHandle;
class WindowManager;
struct SpeechEvent;

// The platform seams the controller works through; all outlive it.
struct ControllerPlatform {
    Clock& clock;
    WindowManager& window;
    ScreenInfo& screen;
    Preferences& preferences;
    Paths& paths;
    SystemProbes probes = {};
};

// The one object that holds the running assistant's state. Screens read its fields and call its
// operations; changed() (emitted by notifyListeners) makes them rebuild. Its operations are
// spread over topic files: start-up here, the rest in controller/*.cpp by topic.
class QuibController : public QObject {
    Q_OBJECT

    // Declared first: the public references below are bound to them.
    ControllerPlatform platform_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Engine> engine_;

public:
    explicit QuibController(ControllerPlatform platform);
    ~QuibController() override;

    // Owned services.
    Settings& settings;
    Engine& engine;

    // State (initial values as the app starts).
    Phase phase = Phase::boot;
    std::optional<SystemInfo> sysInfo;
    int welcomeStep = 0;
    std::optional<ModelSpec> downloadSpec;
    QString downloadStatus;
    std::optional<QString> downloadError;
    bool downloadDone = false;
    Mood mood = Mood::idle;
    QString bubble;
    QString heard;
    bool asleep = false;
    bool poweredOff = false;
    bool inputOpen = false;
    bool settingsOpen = false;
    std::optional<ConsentRequest> pendingConsent;
    QStringList missingPermissions;
    bool thinking = false;
    bool speaking = false;
    bool listening = false;
    std::unique_ptr<TimerHandle> commitTimer;
    std::unique_ptr<TimerHandle> bubbleTimer;
    std::unique_ptr<TimerHandle> idleTimer;
    std::unique_ptr<TimerHandle> wanderTimer;
    std::unique_ptr<TimerHandle> shockTimer;
    QDateTime lastActivity;
    int speechErrors = 0;
    int appearCount = 0;
    std::optional<WinMode> winMode;
    bool overlayOn = false;
    QSizeF winSize{220, 200};
    bool dragging = false;
    bool dragBusy = false;
    bool wandering = false;
    QPointF dragWindowOrigin;
    QPointF dragCursorOrigin;
    QPointF lastCursor;
    QDateTime lastCursorTime;
    double dragSpeed = 0;
    Mood moodBeforeShock = Mood::idle;
    QRandomGenerator random{QRandomGenerator::securelySeeded()};

    // Start-up: event handler, settings, hardware, event streams, then welcome or ready.
    QCoro::Task<> init();
    // Screens rebuild, then the window takes the mode the state calls for.
    void notifyListeners();
    // Opens a page of the product site in the browser; the outcome is ignored.
    void openWeb(const QString& path);

    // Window modes.
    QCoro::Task<> _win(WinMode mode);
    void _syncWindow();
    std::optional<QPointF> _anchor() const;
    QRectF _overlayRect(QSizeF size, QPointF origin, QSizeF area,
                        std::optional<QPointF> anchor = std::nullopt) const;

    // Runtime lifecycle (hot keys, engine, voice, timers, greetings).
    QCoro::Task<> _startRuntime(bool greet);
    void powerOn();
    void _onHotkey(int id);
    void _onMenu(const QString& id);

    // Listening.
    void _onSpeech(const SpeechEvent& event);

    void _activity();

    Clock& clock() const { return platform_.clock; }
    WindowManager& window() const { return platform_.window; }
    ScreenInfo& screen() const { return platform_.screen; }
    Paths& paths() const { return platform_.paths; }

signals:
    void changed();
};

} // namespace quib
