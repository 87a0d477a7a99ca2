#include "app/platform/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <coroutine>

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
    QtTimerHandle(Millis interval, bool repeat, std::function<void()> onFire) : timer_(new QTimer)
    {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(!repeat);
        timer_->setInterval(interval);
        // A copy runs, so the callback may destroy this handle (and so the timer) safely.
        QObject::connect(timer_, &QTimer::timeout, timer_, [onFire = std::move(onFire)] {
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
    QTimer* timer_;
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
