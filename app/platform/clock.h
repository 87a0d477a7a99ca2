#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace quib {

using Millis = std::chrono::milliseconds;

// A running timer; destroying the handle stops it.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Every wait and timer of the app goes through this seam, so tests can run time virtually.
// Callbacks run on the event loop, never inside the call that started the timer.
class Clock {
public:
    virtual ~Clock() = default;

    // Local wall-clock time (for dates shown to the user and "last activity").
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds since an arbitrary start (for speeds, deadlines and intervals).
    virtual qint64 monotonicMs() const = 0;

    virtual std::unique_ptr<TimerHandle> singleShot(Millis delay, std::function<void()> onFire) = 0;
    virtual std::unique_ptr<TimerHandle> periodic(Millis interval, std::function<void()> onFire) = 0;

    // Resumes after `delay`. A sleep whose clock is destroyed first never resumes.
    QCoro::Task<> sleep(Millis delay);
};

// The production clock: QTimer and the system clocks.
std::unique_ptr<Clock> makeSystemClock();

} // namespace quib
