// The conversation turn and everything Quib says.
#include "app/controller/quib_controller.h"

#include "app/controller/spoken_text.h"
#include "app/platform/clock.h"
#include "app/platform/fire_and_forget.h"
#include "app/platform/interrupt.h"
#include "app/services/agent/agent.h"
#include "app/services/errors.h"
#include "app/services/settings.h"
#include "app/services/sfx.h"
#include "app/services/tts/speech_queue.h"
#include "app/services/tts/tts.h"

#include <algorithm>

namespace quib {

QCoro::Task<> QuibController::submit(QString text, Input from)
{
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    _activity();
    if (pendingConsent) {
        _answerConsentText(text);
        co_return;
    }
    if (inTurn) {
        // One turn at a time: a typed request waits in the input row, a spoken one is told to.
        if (from == Input::typed) {
            waitingRequest = text;
            inputOpen = true;
        } else {
            bubble = QStringLiteral("Espera, que termino.");
        }
        notifyListeners();
        co_return;
    }
    if (asleep)
        co_await wake(true);
    if (inTurn) // another request got in while Quib woke up
        co_return co_await submit(text, from);
    inTurn = true;
    turnStopping_ = false;
    inputOpen = false;
    bubble = QStringLiteral("“") + text + QStringLiteral("”");
    notifyListeners();
    thinking = true;
    mood = Mood::thinking;
    notifyListeners();
    co_await _stopListening(); // capture stays off while Quib thinks, also for a typed request

    std::exception_ptr failure;
    // An own server's failure is told as it is: the user can do something about it.
    QString apology = QStringLiteral("Uy, algo me ha fallado. Inténtalo otra vez.");
    try {
        co_await agent().handle(text);
        if (engine.usingOwnServer())
            setOwnServerStatus({});
    } catch (const TurnCancelled&) {
        // Stopped or withdrawn: whoever did it has already put Quib's state in its place.
    } catch (const std::exception& error) {
        const QString sentence = reportFailure(u"turno", error);
        if (const auto* quib = dynamic_cast<const QuibError*>(&error); quib && quib->kind() == Failure::ownServer) {
            apology = sentence;
            _ownServerFailed(error);
        }
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // A stopped turn may fail on its way out (a request cut off): that is no failure to tell.
    const bool stopped = turnStopping_;
    if (stopped)
        failure = nullptr;
    if (failure) {
        failure = nullptr;
        try {
            co_await say(apology);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    co_await _endTurn();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> QuibController::_endTurn()
{
    inTurn = false;
    turnStopping_ = false;
    thinking = false;
    if (waitingRequest) {
        // The request typed meanwhile is the next turn.
        const QString next = *std::exchange(waitingRequest, std::nullopt);
        notifyListeners();
        fireAndForget(submit(next));
        co_return;
    }
    if (!asleep && !speaking) {
        mood = Mood::idle;
        notifyListeners();
        co_await _startListening();
    }
}

void QuibController::editWaitingRequest(const QString& text)
{
    if (waitingRequest && text.trimmed() != *waitingRequest) {
        waitingRequest.reset();
        notifyListeners();
    }
}

QCoro::Task<> QuibController::say(QString text)
{
    speaking = true;
    bubbleTimer.reset();
    co_await _stopListening();
    mood = Mood::talking;
    bubble = text;
    notifyListeners();
    co_await _startHearingStop();
    co_await _speakLine(text, true);
    co_await _stopHearingStop();
    co_await _afterSpeaking(speechEstimateMs(text));
}

QCoro::Task<> QuibController::_speakLine(QString text, bool timeWhenSilent)
{
    const std::shared_ptr<Interrupt> hush = hush_; // a stop cuts the line short
    try {
        if (settings.speak)
            co_await tts().speak(spokenForm(text));
        else if (timeWhenSilent)
            co_await sleepUnless(clock(), Millis(speechEstimateMs(text)), hush);
        if (containsLaugh(text) && !hush->fired())
            co_await Sfx::giggle();
    } catch (...) {
        // Quib carries on silently: the bubble already shows the text.
    }
}

QCoro::Task<> QuibController::_afterSpeaking(int estimateMs)
{
    speaking = false;
    // A timer that rings during sleep leaves Quib sleeping once the line is said.
    mood = asleep ? Mood::sleeping : (thinking || inTurn) ? Mood::thinking : Mood::idle;
    notifyListeners();
    bubbleTimer = clock().singleShot(Millis(std::clamp(estimateMs / 2, 5000, 9000)), [this] {
        if (!thinking && !pendingConsent && !speaking) {
            if (cannotHearPending_)
                showCannotHear();
            else
                bubble.clear();
            notifyListeners();
        }
    });
    if (!thinking && !inTurn)
        co_await _startListening();
}

SpeechQueue& QuibController::replySpeech()
{
    if (!replySpeech_) {
        replySpeech_ = std::make_unique<SpeechQueue>(
            [this](QString sentence) -> QCoro::Task<> {
                co_await _stopListening();
                co_await _startHearingStop();
                // With speaking off, sayParts times the whole reply instead.
                co_await _speakLine(std::move(sentence), false);
            },
            [this] {
                if (hasTts())
                    tts().silence();
            });
    }
    return *replySpeech_;
}

void QuibController::sayPart(QString sentence)
{
    sentence = sentence.trimmed();
    if (sentence.isEmpty())
        return;
    if (!replyStarted_) {
        replyStarted_ = true;
        replyStartMs_ = clock().monotonicMs();
        replyText_ = sentence;
        bubbleTimer.reset();
    } else {
        replyText_ += QLatin1Char(' ') + sentence;
    }
    speaking = true;
    mood = Mood::talking;
    bubble = replyText_;
    notifyListeners();
    replySpeech().push(std::move(sentence));
}

QCoro::Task<> QuibController::sayParts()
{
    if (!replyStarted_)
        co_return;
    co_await replySpeech().drained();
    const int estimateMs = speechEstimateMs(replyText_);
    if (!settings.speak) {
        const qint64 leftMs = replyStartMs_ + estimateMs - clock().monotonicMs();
        if (leftMs > 0)
            co_await sleepUnless(clock(), Millis(leftMs), hush_);
    }
    co_await _stopHearingStop();
    replyStarted_ = false;
    replyText_.clear();
    co_await _afterSpeaking(estimateMs);
}

void QuibController::silence()
{
    if (replySpeech_)
        replySpeech_->stop();
    if (hasTts())
        tts().silence();
}

// Switching off resets the mood only if it is still thinking, so a talking or shocked face is not
// overwritten. During sleep the call is ignored.
void QuibController::setThinking(bool on)
{
    if (asleep)
        return;
    thinking = on;
    if (on) {
        mood = Mood::thinking;
        heard.clear();
        notifyListeners();
    } else if (mood == Mood::thinking) {
        mood = Mood::idle;
        notifyListeners();
    }
}

void QuibController::startTimer(int minutes)
{
    minutes = std::max(minutes, 1);
    // Handles have to be kept, as destroying one stops its timer. Those that have already rung are
    // dropped when the next timer is started.
    std::erase_if(userTimers_, [](const auto& timer) { return !timer->isActive(); });
    // The product is computed in 64 bits: from 35792 minutes on, the milliseconds no longer fit in
    // an int.
    userTimers_.push_back(clock().singleShot(Millis(qint64(minutes) * 60000), [this, minutes] {
        fireAndForget(Sfx::play(QStringLiteral("ding")));
        fireAndForget(say(QStringLiteral("¡Ding ding! Han pasado %1 minutos.").arg(minutes)));
    }));
}

} // namespace quib
