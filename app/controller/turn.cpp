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
    try {
        co_await agent().handle(text);
    } catch (const TurnCancelled&) {
        // Stopped or withdrawn: whoever did it has already put Quib's state in its place.
    } catch (const std::exception& error) {
        reportFailure(u"turno", error);  // the apology below is all the user needs to hear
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
            const QString apology = QStringLiteral("Uy, algo me ha fallado. Inténtalo otra vez.");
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

    const int estimateMs = speechEstimateMs(text);
    const bool laughs = containsLaugh(text);
    const std::shared_ptr<Interrupt> hush = hush_; // a stop cuts the line short
    co_await _startHearingStop();
    try {
        const QString spoken = spokenForm(text);
        if (settings.speak)
            co_await tts().speak(spoken);
        else
            co_await sleepUnless(clock(), Millis(estimateMs), hush);
        if (laughs && !hush->fired())
            co_await Sfx::giggle();
    } catch (...) {
        // Quib carries on silently: the bubble already shows the text.
    }
    co_await _stopHearingStop();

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
    std::erase_if(userTimers_, [](const auto& timer) { return !timer->isActive(); });
    userTimers_.push_back(clock().singleShot(Millis(qint64(minutes) * 60000), [this, minutes] {
        fireAndForget(Sfx::play(QStringLiteral("ding")));
        fireAndForget(say(QStringLiteral("¡Ding ding! Han pasado %1 minutos.").arg(minutes)));
    }));
}

} // namespace quib
