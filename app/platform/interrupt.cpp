/*
 * Both waits here race two callers of complete() on one shared Completer<bool>: true means the
 * delay passed or the task ended, false that the interrupt fired first. An Interrupt holds its
 * targets weakly, so it never keeps a finished wait's state alive.
 */
#include "app/platform/interrupt.h"

#include <exception>

namespace quib {

void Interrupt::fire()
{
    if (fired_)
        return;
    // Set before the loop because complete() resumes waiters on the spot: one that starts another
    // wait on this interrupt must be completed at once.
    fired_ = true;
    for (const auto& weak : std::exchange(targets_, {}))
        if (const auto target = weak.lock())
            target->complete(false);
}

void Interrupt::onFire(const std::shared_ptr<Completer<bool>>& target)
{
    if (fired_) {
        target->complete(false);
        return;
    }
    std::erase_if(targets_, [](const auto& weak) { return weak.expired(); });
    targets_.push_back(target);
}

QCoro::Task<bool> sleepUnless(Clock& clock, Millis delay, std::shared_ptr<Interrupt> interrupt)
{
    // Either the timer or the interrupt completes it; the other then finds it completed.
    const auto woken = std::make_shared<Completer<bool>>();
    interrupt->onFire(woken);
    const auto timer = clock.singleShot(delay, [woken] { woken->complete(true); });
    co_return co_await woken->wait();
}

QCoro::Task<bool> unlessInterrupted(QCoro::Task<> task, std::shared_ptr<Interrupt> interrupt)
{
    struct State {
        std::shared_ptr<Completer<bool>> ended = std::make_shared<Completer<bool>>();
        std::exception_ptr failure;
    };
    const auto state = std::make_shared<State>();
    interrupt->onFire(state->ended);
    [](QCoro::Task<> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            s->failure = std::current_exception();
        }
        // Comes after the failure is stored, since this call resumes the waiter, which reads it
        // straight away.
        s->ended->complete(true);
    }(std::move(task), state);
    const bool ended = co_await state->ended->wait();
    if (ended && state->failure)
        std::rethrow_exception(state->failure);
    co_return ended;
}

} // namespace quib
