#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quib::host {

// A call waiting to run; destroying it cancels the call.
class DelayedCall {
public:
    virtual ~DelayedCall() = default;
};

// Runs `fire` on the main thread after `delay`, unless the returned handle is destroyed first.
using Scheduler = std::function<std::unique_ptr<DelayedCall>(std::chrono::milliseconds delay, std::function<void()> fire)>;

// The production scheduler: a single-shot QTimer on the main thread.
Scheduler timerScheduler();

} // namespace quib::host
