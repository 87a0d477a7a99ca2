// Listening: speech capture while Quib is free, and the permissions it needs.
#include "app/controller/quib_controller.h"

#include "app/platform/clock.h"
#include "app/platform/fire_and_forget.h"
#include "app/platform/window_manager.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/native.h"
#include "app/services/settings.h"
#include "log/log_file.h"

#include <QDir>

namespace quib {

namespace {
// Silence allowed after the latest partial result before the text is committed; each new partial
// starts the wait again.
constexpr Millis kCommitPause{1400};
constexpr Millis kRestartDelay{450};
// Errors tolerated since the last partial result. The count is raised before it is compared, so
// errors one and two are recovered from and the third gives up.
constexpr int kMaxSpeechErrors = 2;
constexpr Millis kProblemNoteFor{9000};
} // namespace

// Opens a capture if the present state allows it and otherwise returns quietly, so callers may ask
// at any point without checking first. With hold-to-talk on, nothing starts unless a hold is under
// way.
QCoro::Task<> QuibController::_startListening()
{
    if (!settings.listen || asleep || poweredOff || phase != Phase::ready || listening || speaking || settingsOpen ||
        !engine.speechModelInstalled() || (settings.holdToTalk && !holding) ||
        hearingProblem == HearingProblem::speechModelBroken)
        co_return;
    // A turn in progress keeps the microphone closed, except that a consent question must be
    // answerable aloud in the middle of one. In that case the mood is left as it was.
    const bool consentPending = pendingConsent.has_value();
    const bool busy = thinking || inTurn;
    if (busy && !consentPending)
        co_return;
    // Set before the await: a second call made while the host is starting returns at the guard
    // above instead of opening another capture.
    listening = true;
    if (!busy && !consentPending)
        mood = Mood::listening;
    notifyListeners();
    co_await Native::startSpeech(microphoneInUse());
}

// Drops a pending commit even when no capture is open. The flag falls before the host is awaited,
// so events that arrive during the stop fail the listening check in _onSpeech.
QCoro::Task<> QuibController::_stopListening()
{
    commitTimer.reset();
    if (listening) {
        listening = false;
        co_await Native::stopSpeech();
    }
}

// The stop has to come first, because _startListening refuses while a capture is open. State is
// judged again after the delay, so a Quib that fell asleep in between stays quiet.
QCoro::Task<> QuibController::_restartListening()
{
    co_await _stopListening();
    co_await clock().sleep(kRestartDelay);
    co_await _startListening();
}

void QuibController::_onSpeech(const SpeechEvent& event)
{
    if (hearingStop_) {
        _onSpeechWhileSpeaking(event);
        return;
    }
    if (!listening)
        return;
    // While a hold lasts, each utterance the recognizer ends adds to what the release commits.
    const bool held = settings.holdToTalk && holding;
    // With "abre" kept from an earlier utterance and "el correo" arriving now, this gives "abre el
    // correo".
    const auto joined = [this](const QString& text) {
        return heardBefore_.isEmpty() ? text : heardBefore_ + QLatin1Char(' ') + text;
    };
    if (event.kind == QLatin1String("partial")) {
        speechErrors = 0;
        cannotHearTold_ = cannotHearPending_ = false;
        // Heard: whatever kept Quib from hearing is over.
        if (hearingProblem == HearingProblem::microphoneFails || hearingProblem == HearingProblem::noMicrophone)
            setHearingProblem(HearingProblem::none, false);
        heard = joined(event.text);
        _activity();
        // A new timer replaces the running one. During a hold there is none, so a long pause does
        // not commit; the release does.
        if (!held)
            commitTimer = clock().singleShot(kCommitPause, [this] { fireAndForget(_commitHeard()); });
        notifyListeners();
    } else if (event.kind == QLatin1String("final")) {
        heard = joined(event.text);
        if (held) {
            heardBefore_ = heard;
            notifyListeners();
            fireAndForget(_continueHeld());
        } else {
            fireAndForget(_commitHeard());
        }
    } else if (event.kind == QLatin1String("ended") || event.kind == QLatin1String("error")) {
        // The kind is tested first, so an "ended" event never raises the error count. A tolerated
        // error is then handled just like "ended".
        if (event.kind == QLatin1String("error") && ++speechErrors > kMaxSpeechErrors) {
            listening = false;
            mood = Mood::idle;
            notifyListeners();
            fireAndForget(_afterCaptureGaveUp());
            return;
        }
        if (held)
            heardBefore_ = heard;
        // Text heard before the capture broke off is committed as if it were final. An empty
        // result, or a hold that still lasts, leads to a new capture instead.
        if (held || heard.trimmed().isEmpty())
            fireAndForget(_restartListening());
        else
            fireAndForget(_commitHeard());
    }
}

// A press during a hold counts as its release, so a hold whose release never arrived can still be
// ended. While powered off, the press only powers Quib on and no hold begins.
void QuibController::holdStart()
{
    if (!settings.holdToTalk || phase != Phase::ready)
        return;
    if (holding) {
        holdEnd();
        return;
    }
    if (poweredOff) {
        fireAndForget(powerOn());
        return;
    }
    holding = true;
    heardBefore_.clear();
    window().show();
    fireAndForget(_listenWhileHeld());
}

// Waking comes first because _startListening does nothing while asleep.
QCoro::Task<> QuibController::_listenWhileHeld()
{
    if (asleep)
        co_await wake(true);
    co_await _startListening();
}

// After a final result the listening flag is still up and _startListening would return at once, so
// the host is asked directly. If the release came first, nothing is reopened.
QCoro::Task<> QuibController::_continueHeld()
{
    if (listening && holding)
        co_await Native::startSpeech(microphoneInUse()); // the host ends the last capture first
}

// Clearing the kept prefix loses nothing, since the current text already includes it. Text can
// exist with no capture open, for instance during the restart delay, hence the second half of the
// last condition.
void QuibController::holdEnd()
{
    if (!holding)
        return;
    // Must precede the commit: when the text is too short to submit, _commitHeard tries to listen
    // again, and with the hold over that attempt is declined.
    holding = false;
    heardBefore_.clear();
    if (listening || !heard.isEmpty())
        fireAndForget(_commitHeard());
}

void QuibController::_onHotkeyReleased(int id)
{
    if (id == 1)
        holdEnd();
}

void QuibController::setListening(bool on)
{
    if (settings.listen != on)
        settings.update([&] { settings.listen = on; });
    fireAndForget(Native::showListening(on));
    if (on) {
        notifyListeners();
        fireAndForget(_startListening());
        return;
    }
    // Text and hold are dropped before the stop, so a key release that comes later has nothing
    // left to submit.
    holding = false;
    heardBefore_.clear();
    heard.clear();
    if (mood == Mood::listening)
        mood = Mood::idle;
    fireAndForget(_stopListening());
    notifyListeners();
}

// The text depends on the stored name, or the id when there is no name. chooseMicrophone compares
// the bubble with it to recognise this note.
QString QuibController::microphoneGoneNote() const
{
    return QStringLiteral("No encuentro el micrófono «%1»; mientras vuelve, te oigo por el predeterminado del sistema.")
        .arg(settings.micName.isEmpty() ? settings.micId : settings.micName);
}

// The timer clears the bubble only if it still shows this note, so a line that replaced it
// survives. Callers announce the change themselves.
void QuibController::showNote(const QString& note)
{
    bubble = note;
    bubbleTimer = clock().singleShot(kProblemNoteFor, [this, note] {
        if (bubble != note)
            return;
        bubble.clear();
        notifyListeners();
    });
}

void QuibController::chooseMicrophone(const std::optional<AudioInput>& input)
{
    // Compared before the settings change, because the note is built from the old microphone's
    // name.
    if (microphoneGoneTold_ && bubble == microphoneGoneNote())
        bubble.clear(); // another choice: the note about the old one is over
    settings.update([&] {
        settings.micId = input ? input->id : QString();
        settings.micName = input ? input->name : QString();
    });
    microphoneGoneTold_ = false;
    notifyListeners();
}

// Gives the chosen microphone's id while it is connected, otherwise an empty id, which means the
// system default. The stored choice is untouched, so it applies again once the device returns.
QString QuibController::microphoneInUse() const
{
    for (const AudioInput& input : audioInputs)
        if (input.id == settings.micId)
            return input.id;
    return {};
}

void QuibController::_onAudioInputs(const std::vector<AudioInput>& inputs)
{
    // Read before the list is replaced. If the chosen device vanishes, this holds its id and the
    // later value is empty: the note is shown once and an open capture moves to the default. When
    // it returns, the capture moves back and a new loss can be told.
    const QString before = microphoneInUse();
    audioInputs = inputs;
    const QString now = microphoneInUse();
    // A device came while Quib had none: look again (and listen when all is well).
    if (hearingProblem == HearingProblem::noMicrophone && !inputs.empty())
        fireAndForget(checkHearing(true));
    if (!settings.micId.isEmpty() && now.isEmpty() && !microphoneGoneTold_) {
        microphoneGoneTold_ = true;
        // The settings, when open, show it in their list instead.
        if (!settingsOpen)
            showNote(microphoneGoneNote());
    } else if (!now.isEmpty()) {
        microphoneGoneTold_ = false;
    }
    notifyListeners();
    // A capture under way keeps the device it opened: it moves to the one that applies now.
    if (before != now && listening)
        fireAndForget(Native::startSpeech(now));
}

// Tells a problem once; cannotHearTold_ blocks repeats until a partial result or setHearingProblem
// lowers it.
void QuibController::tellCannotHear()
{
    if (cannotHearTold_)
        return;
    // A line Quib said keeps its bubble for its full time; the problem is told when it clears.
    cannotHearPending_ = speaking || (bubbleTimer && bubbleTimer->isActive());
    if (!cannotHearPending_)
        showCannotHear();
}

void QuibController::showCannotHear()
{
    const QString note = hearingText(hearingProblem);
    bubble = note;
    cannotHearTold_ = true;
    cannotHearPending_ = false;
    // The note goes after a while; the button under it stays while the problem lasts.
    bubbleTimer = clock().singleShot(kProblemNoteFor, [this, note] {
        if (cannotHearPending_)
            showCannotHear(); // a newer problem waited for this note
        else if (bubble == note)
            bubble.clear();
        notifyListeners();
    });
}

// Looks for a concrete cause first; only when none is found is the microphone itself blamed.
QCoro::Task<> QuibController::_afterCaptureGaveUp()
{
    co_await checkHearing(false);
    if (speechModelFetching)
        co_return; // a model that would not load: its new copy is being fetched, and Quib said so
    if (hearingProblem == HearingProblem::none)
        hearingProblem = HearingProblem::microphoneFails;
    tellCannotHear();
    notifyListeners();
}

QCoro::Task<> QuibController::_commitHeard()
{
    // The text is taken and cleared before the await, so a second commit arriving during the stop
    // finds nothing and cannot submit it twice.
    const QString text = heard.trimmed();
    heard.clear();
    co_await _stopListening();
    // A single character is treated as noise: "a" only reopens the capture, while "no", with two,
    // is submitted.
    if (text.size() > 1)
        fireAndForget(submit(text, Input::spoken));
    else
        co_await _startListening();
}

// Also serves to recognise a problem's note in the bubble, so the text must be the same on each
// call for the same problem.
QString QuibController::hearingText(HearingProblem problem)
{
    switch (problem) {
    case HearingProblem::noMicrophone:
        return QStringLiteral("No encuentro ningún micrófono. Conecta uno o elige otro en los ajustes de sonido; "
                              "mientras tanto, tócame y escríbeme.");
    case HearingProblem::microphoneFails:
        return QStringLiteral("No consigo oírte por el micrófono. Mira los ajustes de sonido o escríbeme tocándome.");
    case HearingProblem::speechModelBroken:
        return QStringLiteral(
            "Mi modelo de voz sigue sin funcionar. Pulsa «Descargar de nuevo» o escríbeme tocándome.");
    case HearingProblem::speechModelNotFetched:
        return QStringLiteral("No pude descargar mi modelo de voz. Pulsa «Descargar de nuevo» o escríbeme tocándome.");
    case HearingProblem::none:
        break;
    }
    return {};
}

// Button label; the two groups match the branches of fixHearing and have to change together with
// them.
QString QuibController::hearingAction(HearingProblem problem)
{
    switch (problem) {
    case HearingProblem::noMicrophone:
    case HearingProblem::microphoneFails:
        return QStringLiteral("Ajustes de sonido");
    case HearingProblem::speechModelBroken:
    case HearingProblem::speechModelNotFetched:
        return QStringLiteral("Descargar de nuevo");
    case HearingProblem::none:
        break;
    }
    return {};
}

void QuibController::setHearingProblem(HearingProblem problem, bool tell)
{
    // The old note's text is taken before the problem changes, since it is what the bubble is
    // compared with.
    const QString before = hearingText(hearingProblem);
    hearingProblem = problem;
    if (tell && problem != HearingProblem::none) {
        cannotHearTold_ = false;
        tellCannotHear();
    } else if (!before.isEmpty() && bubble == before && problem == HearingProblem::none)
        bubble.clear(); // the note of a problem that is over goes with it
    notifyListeners();
}

// Derives the problem afresh from permissions, the model on disk and the fetch flags. With tell
// set, it also announces a problem or, when there is none, starts listening.
QCoro::Task<> QuibController::checkHearing(bool tell)
{
    // With listening switched off nothing is missing for it: no question, no note, no button.
    if (!settings.listen) {
        setHearingProblem(HearingProblem::none, false);
        co_return;
    }
    const QString microphone = co_await Native::permission(QStringLiteral("microphone"));
    const QString speech = co_await Native::permission(QStringLiteral("speech"));
    const bool modelInPlace = engine.speechModelInstalled();
    // While speechModelRefetched_ stays set, a further refusal is reported as speechModelBroken
    // rather than downloaded again, which prevents an endless loop of downloads.
    if (modelInPlace && speech != QLatin1String("granted") && !speechModelFetching && !speechModelRefetched_) {
        // Found but refused by the recognizer (a damaged or foreign copy): a fresh one is the cure.
        speechModelRefetched_ = true;
        fireAndForget(_refetchSpeechModel(QStringLiteral("Mi modelo de voz no funciona; lo vuelvo a descargar.")));
    }
    // Order matters. A missing microphone outranks the model, and a running fetch must be tested
    // before the refused model, because modelInPlace was read before the refetch deleted the
    // folder.
    HearingProblem problem = HearingProblem::none;
    if (microphone != QLatin1String("granted"))
        problem = HearingProblem::noMicrophone;
    else if (speechModelFetching)
        problem = HearingProblem::none; // told by the download itself
    else if (modelInPlace && speech != QLatin1String("granted"))
        problem = HearingProblem::speechModelBroken;
    else if (!modelInPlace && speechModelFetchFailed_)
        problem = HearingProblem::speechModelNotFetched;
    else if (hearingProblem == HearingProblem::microphoneFails && speechErrors > kMaxSpeechErrors)
        problem = HearingProblem::microphoneFails; // nothing new: capture still gives up
    setHearingProblem(problem, tell);
    if (problem == HearingProblem::none && tell)
        co_await _startListening();
}

QCoro::Task<> QuibController::fixHearing()
{
    switch (hearingProblem) {
    case HearingProblem::noMicrophone:
    case HearingProblem::microphoneFails:
        co_await Native::openSettings(QStringLiteral("microphone")); // the desktop's sound settings
        break;
    case HearingProblem::speechModelBroken:
    case HearingProblem::speechModelNotFetched:
        // Cleared first, as _startListening refuses while the model counts as broken.
        setHearingProblem(HearingProblem::none, false);
        co_await _refetchSpeechModel(QStringLiteral("Vuelvo a descargar mi modelo de voz. Mientras tanto, tócame y "
                                                    "escríbeme."));
        break;
    case HearingProblem::none:
        break;
    }
}

// The guard keeps the folder from being deleted under a running download. The removal comes before
// the fetch so that the refused copy is no longer there to be found.
QCoro::Task<> QuibController::_refetchSpeechModel(QString line)
{
    if (speechModelFetching)
        co_return;
    QDir(engine.speechModelDir()).removeRecursively();
    speechModelFetchFailed_ = false;
    fireAndForget(_fetchSpeechModel());
    bubble = line;
    notifyListeners();
}

// The excuse is spoken once. A fetch started here has already raised its flag when the line is
// chosen, because QCoro tasks run at once up to their first suspension.
QCoro::Task<> QuibController::_whileSpeechModelMissing(bool fetch)
{
    if (engine.speechModelInstalled())
        co_return;
    if (fetch && !speechModelFetching)
        fireAndForget(_fetchSpeechModel());
    // A Quib told not to listen has nothing to excuse; Escucha says it when listening is switched on.
    if (speechModelTold_ || !settings.listen)
        co_return;
    speechModelTold_ = true;
    const QString line = speechModelFetching
                             ? QStringLiteral("Aún no puedo oírte: estoy descargando mi modelo de voz. "
                                              "Mientras tanto, tócame y escríbeme.")
                             : QStringLiteral("Aún no puedo oírte: me falta el modelo de voz y lo volveré "
                                              "a descargar la próxima vez. Mientras tanto, tócame y escríbeme.");
    co_await say(line);
}

QCoro::Task<> QuibController::_fetchSpeechModel()
{
    speechModelFetching = true;
    const auto token = std::make_shared<CancelToken>();
    speechModelToken_ = token;
    notifyListeners();
    try {
        co_await engine.ensureSpeechModel({}, token);
    } catch (const std::exception& error) {
        LogFile::write(u"app", QStringLiteral("El modelo de voz no se pudo instalar: ") + textFormOf(error));
    }
    // Only the fetch that still owns the current token may lower the flag; an older one that ends
    // late leaves it to its successor.
    if (speechModelToken_ == token)
        speechModelFetching = false;
    if (token->cancelled())
        co_return;
    // Success is judged by the model being in place, not by the absence of an exception. A
    // cancelled fetch never gets here, so it does not count as failed.
    speechModelFetchFailed_ = !engine.speechModelInstalled();
    // Listens from now on when all is well; says what is wrong otherwise (a failed download too).
    co_await checkHearing(true);
}

} // namespace quib
