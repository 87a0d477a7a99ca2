#pragma once

// moc cannot parse the standard library's concepts that these bring in.
#ifndef Q_MOC_RUN
#include "app/controller/consent.h"
#include "app/controller/enums.h"
#include "app/controller/server_probe.h"
#include "app/services/audio_input.h"
#include "app/services/catalog.h"
#include "app/services/engine/cancel_token.h"
#include "app/services/engine/dl_progress.h"
#include "app/services/engine/engine.h"
#include "app/services/system_info.h"

#include <QCoroTask>
#include <QDateTime>
#endif
#include <QObject>
#include <QPointF>
#include <QRandomGenerator>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace quib {

class Clock;
class Engine;
class Interrupt;
class Paths;
class Preferences;
class ScreenInfo;
class SecretStore;
class Settings;
class SpeechEngine;
class SpeechQueue;
class Tts;
class SecretStore;
class Agent;
class AgentBridge;
class TimerHandle;
class WindowManager;
struct SpeechEvent;

// Where a request came from: typed ones wait for a turn in progress, spoken ones are told to.
enum class Input { typed, spoken };

// The platform seams the controller works through; all outlive it.
struct ControllerPlatform {
    Clock& clock;
    WindowManager& window;
    ScreenInfo& screen;
    Preferences& preferences;
    Paths& paths;
    // Makes the system text-to-speech plug-in when the speech output is first needed.
    std::function<std::unique_ptr<SpeechEngine>()> speechEngine;
    SystemProbes probes = {};
    EngineSetup engineSetup = {};
    // Makes the store of the own server's key when it is first needed; unset: the desktop's
    // secret service, or a private file in Quib's config folder where none answers.
    std::function<std::unique_ptr<SecretStore>()> secretStore = {};
    // Asks an own server for its models and tries it; unset: over the network.
    std::optional<ServerProbe> serverProbe = {};
};

// The one object that holds the running assistant's state. Screens read its fields and call its
// operations; changed() (emitted by notifyListeners) makes them rebuild. Its operations are
// spread over topic files: start-up here, the rest in controller/*.cpp by topic.
class QuibController : public QObject {
    friend class AgentBridge;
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
    Tts& tts();     // created on first use
    Agent& agent(); // created on first use
    SecretStore& secrets(); // created on first use
    ServerProbe serverProbe;
    bool hasTts() const { return tts_ != nullptr; }
    bool hasAgent() const { return agent_ != nullptr; }

    // State (initial values as the app starts).
    Phase phase = Phase::boot;
    std::optional<SystemInfo> sysInfo;
    int welcomeStep = 0;
    std::optional<ModelSpec> downloadSpec;
    std::optional<DlProgress> progress;
    QString downloadStatus;
    std::optional<QString> downloadError;
    std::shared_ptr<CancelToken> cancelToken;
    bool downloadDone = false;
    Mood mood = Mood::idle;
    QString bubble;
    QString heard;
    bool asleep = false;
    bool poweredOff = false;
    bool inputOpen = false;
    bool settingsOpen = false;
    SettingsPlace settingsPlace = SettingsPlace::top;
    std::optional<ConsentRequest> pendingConsent;
    bool showingClickTarget = false;
    HearingProblem hearingProblem = HearingProblem::none;
    bool thinking = false;
    // A turn is under way, from its request to its last action and last word; no other starts.
    bool inTurn = false;
    // A request typed during a turn: it stays in the input row and is sent when the turn ends.
    std::optional<QString> waitingRequest;
    bool speaking = false;
    bool listening = false;
    // The wake combination or a press on Quib is held down (hold-to-talk).
    bool holding = false;
    // The system's sound inputs, as the host last listed them.
    std::vector<AudioInput> audioInputs;
    // The speech recognizer's model is being fetched in the background (listening waits for it).
    bool speechModelFetching = false;
    // This machine's speed with the model is being measured; the last measurement's failure.
    bool measuringSpeed = false;
    std::optional<QString> speedFailure;
    // What went wrong with the user's own server the last time it was asked, for the settings'
    // status line (the bubble says it too); empty while it answers.
    QString ownServerStatus;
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
    // The height the overlay's content needs in a window of the given width, as the overlay
    // view measures it (set by the view that shows, with `overlayMeasuredBy` naming it). An
    // overlay window is never lower than that, nor than its mode's usual height.
    std::function<double(double width)> overlayNeeds;
    const void* overlayMeasuredBy = nullptr;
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
    // Opens the folder of the log (made if missing) in the file manager.
    void openLogFolder();
    void _activity();
    void _history();

    // Conversation turn and speaking.
    QCoro::Task<> submit(QString text, Input from = Input::typed);
    QCoro::Task<> say(QString text);
    // Stops Quib thinking or speaking (the tap, Escape, the wake hot key, the menu, the command
    // line, a stop word, switching off, a reset): the model's request is aborted, speech goes
    // silent and what was queued to say is dropped, no further action of the turn runs (typing
    // included), and Quib listens again as after a turn. Nothing to stop: does nothing.
    void stopTurn();
    // Whether there is something stopTurn would stop.
    bool canStop() const { return inTurn || speaking; }
    // A new text in the input row replaces the request waiting there.
    void editWaitingRequest(const QString& text);
    // A reply said sentence by sentence while the model still writes it: the first sentence
    // takes over the bubble and starts speaking, each later one grows the bubble and is spoken
    // after the ones before. Returns at once.
    void sayPart(QString sentence);
    // Completes once every sentence of the reply has been spoken (or silenced), then follows up
    // as say does (mood, bubble timer, listening).
    QCoro::Task<> sayParts();
    // Quiet at once: silences the sentence being spoken and drops the ones waiting to be said.
    // The speaking calls waiting for them complete as if the speech had ended.
    void silence();
    void setThinking(bool on);
    void startTimer(int minutes);

    // Consent questions. Both fail with TurnCancelled when a reset withdraws the question.
    QCoro::Task<Consent> askConsent(QString target, QString verb);
    // Asks once more before a step that acts after the screen was read, showing `detail`
    // (what the step will do); the answer is for this step only.
    QCoro::Task<Consent> confirmStep(QString target, QString verb, QString detail);
    QCoro::Task<Consent> _ask(ConsentRequest request);
    // Frames the text about to be clicked; false when the user called the click off (Escape,
    // or a tap on Quib while it shows).
    QCoro::Task<bool> showClickTarget(QRectF boxPt);
    // A tap on Quib while a click target is shown: the click is called off.
    void cancelClick();
    void answerConsent(Consent consent);
    void _answerConsentText(const QString& text);

    // Listening.
    QCoro::Task<> _startListening();
    QCoro::Task<> _stopListening();
    QCoro::Task<> _restartListening();
    void _onSpeech(const SpeechEvent& event);
    QCoro::Task<> _commitHeard();
    // Hold-to-talk: listens from the press on, commits what was heard when let go. Where letting
    // go is not told, a second press ends it as a release would.
    void holdStart();
    void holdEnd();
    // Pauses (off) or resumes listening altogether; kept in the setting "listen".
    void setListening(bool on);
    // The input Quib listens through: an entry of audioInputs, or none for the system's default.
    void chooseMicrophone(const std::optional<AudioInput>& input);
    // The id to hand the host: the chosen input while it is listed, else empty (the default).
    QString microphoneInUse() const;
    void _onAudioInputs(const std::vector<AudioInput>& inputs);
    // Looks at what listening needs (a sound input, a recognizer that loads its model) and sets
    // hearingProblem; `tell` shows it in the bubble. A model that will not load is fetched
    // again, once per run. Listens when all is well and `tell`.
    QCoro::Task<> checkHearing(bool tell = false);
    // The overlay's button for the problem: the sound settings, or a new download of the model.
    QCoro::Task<> fixHearing();
    // The bubble's sentence for a problem, and the button's label (empty for none).
    static QString hearingText(HearingProblem problem);
    static QString hearingAction(HearingProblem problem);
    // Listening needs the recognizer's model, which is optional for the setup: while it is
    // missing Quib says so once per run and, when `fetch`, fetches it in the background.
    QCoro::Task<> _whileSpeechModelMissing(bool fetch);
    QCoro::Task<> _fetchSpeechModel();

    // Window modes and the pill.
    QCoro::Task<> _win(WinMode mode);
    void _syncWindow();
    std::optional<QPointF> _anchor() const;
    // Where the overlay goes: the visible area of the display under the stored anchor, and the
    // anchor; without one, or when its display is gone, the primary display's default corner.
    struct Placement {
        QPointF origin;
        QSizeF area;
        QPointF corner;
    };
    Placement _placement() const;
    void _displaysChanged();
    QRectF _overlayRect(QSizeF size, QPointF origin, QSizeF area, std::optional<QPointF> anchor = std::nullopt) const;
    QCoro::Task<> dragStart();
    QCoro::Task<> dragUpdate();
    QCoro::Task<> dragEnd();
    void _shock();
    void toggleInput();
    // Closes the input row (Escape, or a click outside Quib); what was typed stays in it.
    void closeInput();

    // Runtime lifecycle.
    QCoro::Task<> _startRuntime(bool greet);
    QCoro::Task<> wake(bool silent = false);
    QCoro::Task<> _sleep();
    void _checkIdle();
    // The ready server exited and could not be started again: the user is told.
    void _engineLost();
    // Puts the engine the settings choose to work (after the settings changed): the own server
    // (the local one stopped), or the local one, started, its missing files downloaded first.
    QCoro::Task<> applyEngineChoice();
    // Sends the requests to the own server of the settings, with the key of the secret store.
    QCoro::Task<> _useOwnServer();
    // An own server's failure: kept for the settings' status line.
    void _ownServerFailed(const std::exception& error);
    QCoro::Task<> _wanderTick();
    QCoro::Task<> powerOn();
    QCoro::Task<> powerOff();
    void _onHotkey(int id);
    void _onHotkeyReleased(int id);
    void _onMenu(const QString& id);
    void openSettings(SettingsPlace place = SettingsPlace::top);
    QCoro::Task<> closeSettings();

    // Setup and model management.
    void nextWelcome();
    ModelSpec recommended() const;
    QCoro::Task<> startDownload(ModelSpec spec);
    void cancelDownload();
    void afterDownload();
    // "Elegir otro" after a failed download: back to the assistant on the model still configured
    // when the setup was completed before (a model change), else back to the model choice.
    void leaveDownload();
    // "Ya tengo un servidor" on the model choice, and back from it.
    void pickOwnServer();
    void leaveOwnServer();
    // The own server is saved (settings and key): on to the name, with nothing downloaded.
    void ownServerChosen();
    QCoro::Task<> finishSetup(QString name);
    QCoro::Task<> changeModel(ModelSpec spec);
    QCoro::Task<> wipeAllData();
    // Measures this machine's speed with the configured model on the server (started for it
    // when none is ready) and stores it; never fails (a failure lands in speedFailure).
    QCoro::Task<> measureSpeed();
    QCoro::Task<> _measureSpeed(ModelSpec spec);

    Clock& clock() const { return platform_.clock; }
    WindowManager& window() const { return platform_.window; }
    ScreenInfo& screen() const { return platform_.screen; }
    Paths& paths() const { return platform_.paths; }

signals:
    void changed();
    // ownServerStatus changed.
    void ownServerStatusChanged(const QString& status);

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<Tts> tts_;
    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<AgentBridge> agentBridge_;
    std::unique_ptr<Agent> agent_;
    std::vector<std::unique_ptr<TimerHandle>> userTimers_;
    // The reply being said sentence by sentence: its speech, its text so far, when it began.
    std::unique_ptr<SpeechQueue> replySpeech_;
    SpeechQueue& replySpeech();
    QString replyText_;
    bool replyStarted_ = false;
    qint64 replyStartMs_ = 0;
    // Speaks one line as say does (spoken form, voice or its time, giggle); never fails.
    QCoro::Task<> _speakLine(QString text, bool timeWhenSilent);
    // What follows speaking: mood, the bubble's timer for a text of `estimateMs`, listening.
    QCoro::Task<> _afterSpeaking(int estimateMs);
    // Settings opened from the menu while switched off: the runtime restarts when they close.
    bool runtimeDeferred_ = false;
    void setOwnServerStatus(const QString& status);
    // Capture that keeps failing is told once, until the microphone is heard again; a pending
    // telling waits for the bubble of the line being shown to clear.
    bool cannotHearTold_ = false;
    bool cannotHearPending_ = false;
    void tellCannotHear();
    void showCannotHear();
    bool clickCalledOff_ = false;
    // Hold-to-talk: what earlier utterances of this hold made of it (the recognizer ends one at
    // each pause; the hold goes on).
    QString heardBefore_;
    QCoro::Task<> _listenWhileHeld();
    QCoro::Task<> _continueHeld();
    // The chosen microphone went away and Quib said so; told again only after it came back.
    bool microphoneGoneTold_ = false;
    QString microphoneGoneNote() const;
    // Shows `note` in the bubble for a while (unless something else takes its place).
    void showNote(const QString& note);
    // The turn in progress was stopped and is winding down: it may ask and say nothing more.
    bool turnStopping_ = false;
    // Fired by a stop: ends the line being said without a voice (speaking switched off).
    std::shared_ptr<Interrupt> hush_;
    QCoro::Task<> _endTurn();
    // While Quib speaks, capture runs only to hear a stop word.
    bool hearingStop_ = false;
    std::unique_ptr<TimerHandle> stopWordTimer_;
    QString heardWhileSpeaking_;
    QCoro::Task<> _startHearingStop();
    QCoro::Task<> _stopHearingStop();
    void _onSpeechWhileSpeaking(const SpeechEvent& event);
    // `utteranceOver`: capture has ended its utterance and is started again.
    void _judgeHeardWhileSpeaking(bool utteranceOver);
    // "I cannot listen yet" has been said in this run.
    bool speechModelTold_ = false;
    // The model that would not load has been fetched again in this run; the last fetch failed.
    bool speechModelRefetched_ = false;
    bool speechModelFetchFailed_ = false;
    void setHearingProblem(HearingProblem problem, bool tell);
    QCoro::Task<> _afterCaptureGaveUp();
    QCoro::Task<> _refetchSpeechModel(QString line);
    std::shared_ptr<CancelToken> speechModelToken_;
};

} // namespace quib
