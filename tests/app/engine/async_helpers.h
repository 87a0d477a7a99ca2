#pragma once

#include "app/services/errors.h"
#include "tests/fakes/fake_clock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>

// Readable QStrings in test failures.
inline std::ostream& operator<<(std::ostream& out, const QString& text)
{
    return out << text.toStdString();
}
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quib::test {

// A coroutine started in the background; the test pumps the event loop while it runs.
struct Running {
    bool done = false;
    std::exception_ptr error;

    // The text form of the failure, or "" after a success.
    QString failure() const
    {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return textFormOf(e);
        }
    }
    template <typename E>
    bool failedWith() const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

inline std::shared_ptr<Running> launch(QCoro::Task<> task)
{
    auto state = std::make_shared<Running>();
    [](QCoro::Task<> t, std::shared_ptr<Running> s) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
    }(std::move(task), state);
    return state;
}

// Runs the event loop until `condition` holds; false when `limit` of real time ran out (a guard
// against hangs, not a timing assertion).
inline bool pumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Serves events until nothing has happened for `quiet` of real time; false when something did
// happen within `patience` of it.
inline bool quietFor(std::chrono::milliseconds quiet, std::chrono::milliseconds patience)
{
    auto* dispatcher = QCoreApplication::eventDispatcher();
    QElapsedTimer total, calm;
    total.start();
    calm.start();
    while (calm.elapsed() < quiet.count()) {
        if (dispatcher->processEvents(QEventLoop::AllEvents)) {
            if (total.elapsed() >= patience.count())
                return false;
            calm.restart();
        } else {
            QThread::usleep(500);  // polling real I/O, not waiting out a timer
        }
    }
    return true;
}

// Runs real I/O and lets virtual time pass only while nothing is on its way: a short wait (a
// poll interval) passes as soon as events have settled; a long limit (a probe or request time
// limit) passes once nothing at all has happened for 200 ms of real time, so that an answer on
// its way over a real socket arrives before the limit that guards it.
inline bool pumpTimers(FakeClock& clock, const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    using std::chrono::milliseconds;
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        quietFor(milliseconds(2), milliseconds(50));
        if (condition())
            return true;
        if (elapsed.elapsed() > limit.count())
            return false;
        const auto due = clock.nextDue();
        if (!due)
            continue;
        if (*due <= milliseconds(400) || quietFor(milliseconds(200), milliseconds(0)))
            clock.fireNext();
    }
}

} // namespace quib::test
