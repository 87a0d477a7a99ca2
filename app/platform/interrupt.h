#pragma once

#include "app/platform/clock.h"
#include "app/platform/completer.h"

#include <QCoroTask>

#include <memory>
#include <vector>

namespace quib {

// Ends waits early: fire() ends every wait begun on it, now and later. Shared between the one
// who fires it and the waits; fired once for good, so each piece of work gets a new one.
class Interrupt {
public:
    void fire();
    bool fired() const { return fired_; }
    // Completes `target` with false when fired (at once when it has been).
    void onFire(const std::shared_ptr<Completer<bool>>& target);

private:
    bool fired_ = false;
    std::vector<std::weak_ptr<Completer<bool>>> targets_;
};

// Sleeps for `delay` unless `interrupt` fires first; true when the whole delay passed.
QCoro::Task<bool> sleepUnless(Clock& clock, Millis delay, std::shared_ptr<Interrupt> interrupt);

// Waits for `task` unless `interrupt` fires first; true when the task ended. A task still
// running when interrupted runs on unobserved, so it must not need the caller; its failure
// passes on only when it ends first.
QCoro::Task<bool> unlessInterrupted(QCoro::Task<> task, std::shared_ptr<Interrupt> interrupt);

} // namespace quib
