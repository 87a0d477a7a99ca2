#pragma once

#include "tests/fakes/fake_clock.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace quib::test {

template <typename T>
struct Driven {
    T value;
    qint64 virtualMs;   // virtual time that passed until the task finished
};

// Runs `task` in a real event loop while real work (processes, loopback HTTP) gets its turn
// and virtual time moves on: with no `step`, straight to the next due timer whenever one is
// pending (exact, for work whose only timers are its own waits); with a step, by that much
// every few real milliseconds (for work that also holds time limits, which must not run out
// early). The task's virtual duration is read at the moment it finishes.
template <typename T>
Driven<T> drive(QCoro::Task<T> task, FakeClock& clock, std::optional<Millis> step = std::nullopt,
                std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    qint64 endMs = 0;
    const qint64 startMs = clock.monotonicMs();
    auto wrapper = [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& failure,
                      bool& finished, qint64& at, FakeClock& c) -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            failure = std::current_exception();
        }
        at = c.monotonicMs();
        finished = true;
    }(std::move(task), result, error, done, endMs, clock);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done && elapsed.elapsed() < limit.count()) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        if (done)
            break;
        if (step)
            clock.advance(*step);
        else if (clock.pendingTimers() > 0)
            clock.fireNext();
    }
    if (!done) {
        ADD_FAILURE() << "task did not finish in time";
        throw std::runtime_error("task did not finish in time");
    }
    if (error)
        std::rethrow_exception(error);
    return {std::move(*result), endMs - startMs};
}

inline Driven<bool> drive(QCoro::Task<> task, FakeClock& clock, std::optional<Millis> step = std::nullopt)
{
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    return drive<bool>(wrap(std::move(task)), clock, step);
}

} // namespace quib::test
