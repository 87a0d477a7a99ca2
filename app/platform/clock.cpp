#include "app/platform/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <limits>

namespace quib {

namespace {

// Has a constructor on purpose: GCC 12 destroys the members of a brace-initialised awaiter
// temporary twice.
struct SleepAwaiter {
    SleepAwaiter(Clock& c, Millis d) : clock(c), delay(d) {}
    Clock& clock;
    Millis delay;
    std::unique_ptr<TimerHandle> timer;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        timer = clock.singleShot(delay, [waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}
};

class QtTimerHandle final : public TimerHandle {
public:
    // The longest interval one QTimer holds (about 24.8 days); a longer single shot is waited
    // out in legs.
    static constexpr qint64 kLongestLegMs = std::numeric_limits<int>::max();

    QtTimerHandle(Millis interval, bool repeat, std::function<void()> onFire)
        : timer_(new QTimer), remainingMs_(repeat ? 0 : interval.count())
    {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(!repeat);
        timer_->setInterval(repeat ? interval : nextLeg());
        // A copy runs, so the callback may destroy this handle (and so the timer) safely.
        QObject::connect(timer_, &QTimer::timeout, timer_, [this, onFire = std::move(onFire)] {
            if (remainingMs_ > 0) {
                timer_->start(nextLeg());
                return;
            }
            auto run = onFire;
            run();
        });
        timer_->start();
    }
    ~QtTimerHandle() override
    {
        timer_->stop();
        timer_->deleteLater();  // may be inside its own timeout right now
    }
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }

private:
    Millis nextLeg()
    {
        const qint64 leg = std::clamp<qint64>(remainingMs_, 0, kLongestLegMs);
        remainingMs_ -= leg;
        return Millis(leg);
    }

    QTimer* timer_;
    qint64 remainingMs_;   // of a single shot, beyond the current leg
};

class SystemClock final : public Clock {
public:
    SystemClock() { elapsed_.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return elapsed_.elapsed(); }
    std::unique_ptr<TimerHandle> singleShot(Millis delay, std::function<void()> onFire) override
    {
        return std::make_unique<QtTimerHandle>(delay, false, std::move(onFire));
    }
    std::unique_ptr<TimerHandle> periodic(Millis interval, std::function<void()> onFire) override
    {
        return std::make_unique<QtTimerHandle>(interval, true, std::move(onFire));
    }

private:
    QElapsedTimer elapsed_;
};

} // namespace

QCoro::Task<> Clock::sleep(Millis delay)
{
    co_await SleepAwaiter(*this, delay);
}

std::unique_ptr<Clock> makeSystemClock()
{
    return std::make_unique<SystemClock>();
}

} // namespace quib
