#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace quib::test {

// Runs a coroutine to completion inside a real event loop, failing the test if it has not
// finished within `limit` of real time (a guard against hangs, not a timing assertion).
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    // Captureless with parameters: a capturing coroutine lambda would read its captures from a
    // closure that is gone by the time the task resumes.
    auto wrapper = [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& failure,
                      bool& finished) -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    }(std::move(task), result, error, done);
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer heartbeat;  // wakes the blocking wait now and then to check the limit
    heartbeat.start(20);
    while (!done && elapsed.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!done) {
        ADD_FAILURE() << "task did not finish in time";
        throw std::runtime_error("task did not finish in time");
    }
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> { co_await std::move(t); co_return true; };
    runTask<bool>(wrap(std::move(task)), limit);
}

} // namespace quib::test
