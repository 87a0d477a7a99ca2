#pragma once

#include "app/platform/clock.h"

#include <map>
#include <memory>
#include <optional>

namespace quib::test {

// Virtual time: nothing fires until the test calls advance(). Timers fire in due order, each
// with now() set to its due time; posted events are processed after each fire so coroutines
// resumed by a timer run to their next wait before the next timer fires.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    ~FakeClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override { return nowMs_; }
    std::unique_ptr<TimerHandle> singleShot(Millis delay, std::function<void()> onFire) override;
    std::unique_ptr<TimerHandle> periodic(Millis interval, std::function<void()> onFire) override;

    void advance(Millis by);
    // Advances to the next due timer (if any) and fires it; false when none is pending.
    bool fireNext();
    int pendingTimers() const;
    // Time until the next active timer is due (0 when overdue); none when no timer is pending.
    std::optional<Millis> nextDue() const;

private:
    struct Entry;
    void fire(const std::shared_ptr<Entry>& entry);

    QDateTime start_;
    qint64 nowMs_ = 0;
    quint64 sequence_ = 0;
    std::multimap<std::pair<qint64, quint64>, std::shared_ptr<Entry>> due_;
    friend class FakeTimer;
};

// Processes posted events (queued replies, resumed coroutines) until none are left.
void drainEvents();

} // namespace quib::test
