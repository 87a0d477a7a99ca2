/*
 * Each timer is one shared entry, held both by the queue and by the handle given to the caller.
 * The queue is ordered by due time and then by a running sequence number, so timers due at the
 * same millisecond fire in the order they were queued. Stopping only clears the entry's active
 * flag; the queue drops the entry once it reaches the front.
 */
#include "tests/fakes/fake_clock.h"

#include <QCoreApplication>

namespace quib::test {

struct FakeClock::Entry {
    qint64 intervalMs = 0;
    bool repeat = false;
    bool active = true;
    std::function<void()> onFire;
};

class FakeTimer final : public TimerHandle {
public:
    explicit FakeTimer(std::shared_ptr<FakeClock::Entry> entry) : entry_(std::move(entry)) {}
    // Dropping the handle cancels the timer, so a caller must keep it for as long as the timer
    // should run.
    ~FakeTimer() override { entry_->active = false; }
    void stop() override { entry_->active = false; }
    bool isActive() const override { return entry_->active; }

private:
    std::shared_ptr<FakeClock::Entry> entry_;
};

FakeClock::FakeClock(QDateTime start) : start_(std::move(start)) {}
FakeClock::~FakeClock() = default;

QDateTime FakeClock::now() const
{
    return start_.addMSecs(nowMs_);
}

std::unique_ptr<TimerHandle> FakeClock::singleShot(Millis delay, std::function<void()> onFire)
{
    auto entry = std::make_shared<Entry>(Entry{delay.count(), false, true, std::move(onFire)});
    // A negative delay counts as zero: the timer is due now, and advance(0) is enough to fire it.
    due_.emplace(std::pair{nowMs_ + std::max<qint64>(0, delay.count()), sequence_++}, entry);
    return std::make_unique<FakeTimer>(entry);
}

std::unique_ptr<TimerHandle> FakeClock::periodic(Millis interval, std::function<void()> onFire)
{
    // At least 1 ms, because a zero interval would requeue the timer at the same instant and
    // advance() would never finish.
    auto entry = std::make_shared<Entry>(Entry{std::max<qint64>(1, interval.count()), true, true,
                                               std::move(onFire)});
    due_.emplace(std::pair{nowMs_ + entry->intervalMs, sequence_++}, entry);
    return std::make_unique<FakeTimer>(entry);
}

void FakeClock::fire(const std::shared_ptr<Entry>& entry)
{
    // Requeued before the callback runs, so a stop() from inside the callback also cancels the
    // next round.
    if (entry->repeat)
        due_.emplace(std::pair{nowMs_ + entry->intervalMs, sequence_++}, entry);
    else
        entry->active = false;
    auto onFire = entry->onFire;  // the callback may destroy the handle that owns the entry
    onFire();
    drainEvents();
}

bool FakeClock::fireNext()
{
    while (!due_.empty()) {
        auto it = due_.begin();
        auto entry = it->second;
        const qint64 at = it->first.first;
        due_.erase(it);
        if (!entry->active)
            continue;
        nowMs_ = std::max(nowMs_, at);
        fire(entry);
        return true;
    }
    return false;
}

void FakeClock::advance(Millis by)
{
    drainEvents();
    const qint64 target = nowMs_ + by.count();
    // The next due time is read again each round because callbacks can add or stop timers. With a
    // 40 ms periodic timer, advance(100) from 0 fires at 40 and 80, sees 120, and leaves the clock
    // at 100.
    for (auto due = nextDue(); due && nowMs_ + due->count() <= target; due = nextDue())
        fireNext();
    nowMs_ = target;
    drainEvents();
}

int FakeClock::pendingTimers() const
{
    int n = 0;
    for (const auto& [at, entry] : due_)
        n += entry->active ? 1 : 0;
    return n;
}

std::optional<Millis> FakeClock::nextDue() const
{
    for (const auto& [at, entry] : due_)
        if (entry->active)
            return Millis(std::max<qint64>(0, at.first - nowMs_));
    return std::nullopt;
}

void drainEvents()
{
    // The limit ends the loop even if handlers keep posting new events.
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!QCoreApplication::instance())
            break;
    }
}

} // namespace quib::test
