// Stopping Quib while it thinks or speaks, and hearing a stop word while it speaks.
#include "app/controller/quib_controller.h"

#include "app/controller/stop_words.h"
#include "app/platform/clock.h"
#include "app/platform/fire_and_forget.h"
#include "app/platform/interrupt.h"
#include "app/services/agent/agent.h"
#include "app/services/engine/engine.h"
#include "app/services/native.h"
#include "app/services/settings.h"
#include "app/services/tts/tts.h"

namespace quib {

namespace {
// A partial result that stays the same this long is taken as said.
constexpr Millis kStopWordPause{600};
constexpr Millis kBubbleAfterStop{5000};
} // namespace

void QuibController::stopTurn()
{
    if (!canStop())
        return;
    // First the flags, so that nothing the turn resumes into below can ask or say more.
    if (inTurn)
        turnStopping_ = true;
    commitTimer.reset();
    stopWordTimer_.reset();
    heard.clear();
    thinking = false;
    mood = asleep ? Mood::sleeping : Mood::idle;
    bubbleTimer = clock().singleShot(kBubbleAfterStop, [this] {
        if (!inTurn && !pendingConsent && !speaking) {
            bubble.clear();
            notifyListeners();
        }
    });
    notifyListeners();

    // The agent first: whatever the turn resumes from below, it finds itself stopped. Each call
    // may resume the turn inside it; it then winds down and ends as a turn does, listening again.
    if (hasAgent())
        agent().stop();
    fireAndForget(Native::stopInput()); // typing under way stops before its next chunk
    if (showingClickTarget)
        cancelClick();
    if (pendingConsent) {
        const auto completer = pendingConsent->completer;
        pendingConsent.reset();
        bubble.clear();
        completer->complete(std::nullopt);
    }
    std::exchange(hush_, std::make_shared<Interrupt>())->fire();
    silence();
}

QCoro::Task<> QuibController::_startHearingStop()
{
    // Without a microphone capture only reports an error, which changes nothing here.
    if (!settings.interruptBySpeech || !settings.listen || hearingStop_ || listening || asleep || poweredOff ||
        phase != Phase::ready || settingsOpen || !engine.speechModelInstalled())
        co_return;
    hearingStop_ = true;
    heardWhileSpeaking_.clear();
    co_await Native::startSpeech();
}

QCoro::Task<> QuibController::_stopHearingStop()
{
    stopWordTimer_.reset();
    if (!hearingStop_)
        co_return;
    hearingStop_ = false;
    co_await Native::stopSpeech();
}

void QuibController::_onSpeechWhileSpeaking(const SpeechEvent& event)
{
    if (event.kind == QLatin1String("partial")) {
        heardWhileSpeaking_ = event.text;
        stopWordTimer_ = clock().singleShot(kStopWordPause, [this] { _judgeHeardWhileSpeaking(false); });
    } else if (event.kind == QLatin1String("final")) {
        heardWhileSpeaking_ = event.text;
        _judgeHeardWhileSpeaking(true);
    } else if (event.kind == QLatin1String("ended")) {
        _judgeHeardWhileSpeaking(true);
    }
    // An "error" leaves the stop to the tap and the keys; speaking goes on.
}

void QuibController::_judgeHeardWhileSpeaking(bool utteranceOver)
{
    stopWordTimer_.reset();
    const QString text = std::exchange(heardWhileSpeaking_, QString()).trimmed();
    if (!hearingStop_)
        return;
    const QString saying = hasTts() && !tts().speakingNow().isEmpty() ? tts().speakingNow() : bubble;
    if (text.size() > 1 && !isOwnVoice(text, saying)) {
        if (isStopWord(text)) {
            stopTurn();
            return;
        }
        // Anything else is a request made while Quib is busy.
        bubble = QStringLiteral("Espera, que termino.");
        notifyListeners();
    }
    // Each start of capture hears one utterance: listen on for a stop word.
    if (utteranceOver)
        fireAndForget(Native::startSpeech());
}

} // namespace quib
