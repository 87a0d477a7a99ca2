#pragma once

#include "app/controller/consent.h"

#include <QCoroTask>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <utility>

namespace quib {

// What the agent needs of the assistant around it. The controller implements it; everything
// runs on the app's event loop.
class AgentController {
public:
    virtual ~AgentController() = default;

    // Shows (true) or ends (false) the thinking state: on → thinking, mood thinking, heard
    // cleared, notify; off → not thinking, and a thinking mood becomes idle (notify only then).
    // Does nothing while the assistant is asleep. Never fails.
    virtual void setThinking(bool on) = 0;

    // Shows `text` in the bubble and speaks it; completes when speaking is over. Failures of
    // the voice are the controller's to swallow; a failure that escapes fails the turn.
    virtual QCoro::Task<> say(QString text) = 0;

    // A reply said while it still arrives: each sentence is shown and spoken as soon as it is
    // whole, after the ones before; returns at once. sayParts completes once all of them have
    // been spoken, like say. A controller that cannot say a reply piece by piece keeps the
    // sentences and says them together.
    virtual void sayPart(QString sentence) { parts_ << sentence; }
    virtual QCoro::Task<> sayParts()
    {
        if (!parts_.isEmpty())
            co_await say(std::exchange(parts_, {}).join(QLatin1Char(' ')));
    }

    // Asks whether the assistant may `verb` ("ver", "tocar", "escribir", "usar el teclado") in
    // `target` (an application name, or "tu pantalla"); completes with the user's answer,
    // however long that takes. Fails with TurnCancelled when the question is withdrawn.
    virtual QCoro::Task<Consent> askConsent(QString target, QString verb) = 0;

    // Asks once more before a step that acts, after the screen was read: may the assistant
    // `verb` `target`, showing `detail` (what exactly it will do; may be empty)? The answer is
    // for this step only. Fails like askConsent.
    virtual QCoro::Task<Consent> confirmStep(QString target, QString verb, QString detail) = 0;

    // Frames `boxPt` (screen points) for a moment before it is clicked; false when the user
    // called the click off meanwhile (Escape, or a tap on the assistant).
    virtual QCoro::Task<bool> showClickTarget(QRectF boxPt) = 0;

    // Starts a one-shot timer of `minutes` (at least 1) that rings and speaks when it fires.
    virtual void startTimer(int minutes) = 0;

    // Opens the assistant's settings.
    virtual QCoro::Task<> openSettings() = 0;

    // Switches the assistant off (the agent calls it 300 ms after the action, without
    // waiting). Failures are the controller's to report.
    virtual QCoro::Task<> powerOff() = 0;

private:
    QStringList parts_;
};

} // namespace quib
