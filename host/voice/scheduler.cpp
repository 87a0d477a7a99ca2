#include "host/voice/scheduler.h"

#include <QObject>
#include <QTimer>

namespace quib::host {

namespace {

// The timer fires into this object; destroying it (even from inside `fire`) disconnects it.
class TimerCall final : public DelayedCall {
public:
    TimerCall(std::chrono::milliseconds delay, std::function<void()> fire)
    {
        QTimer::singleShot(delay, &context_, std::move(fire));
    }

private:
    QObject context_;
};

} // namespace

Scheduler timerScheduler()
{
    return [](std::chrono::milliseconds delay, std::function<void()> fire) -> std::unique_ptr<DelayedCall> {
        return std::make_unique<TimerCall>(delay, std::move(fire));
    };
}

} // namespace quib::host
