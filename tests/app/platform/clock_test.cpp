/*
 * Checks the two pieces that time limits rest on: single-shot timers of the system clock and
 * withLimit. The first test runs the real event loop for a moment, while the second moves a fake
 * clock by hand, so its limits are exact to the millisecond. There a coroutine stores its outcome
 * in variables that the test reads between steps.
 */
#include "app/platform/clock.h"
#include "app/platform/completer.h"
#include "app/platform/with_limit.h"
#include "tests/app/engine/async_helpers.h"
#include "tests/fakes/fake_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

TEST(SystemClock, ASingleShotLongerThanOneTimerHoldsWaitsInsteadOfFiringOrDying)
{
    const auto clock = makeSystemClock();
    bool fired = false;
    // 50000 minutes: beyond the 2^31 ms a single system timer can hold.
    const auto timer = clock->singleShot(Millis(qint64(50000) * 60000), [&] { fired = true; });
    // The delay is 3,000,000,000 ms, about 35 days. Cut to 32 bits it would turn negative and
    // could fire at once, so a short spell of event handling is enough to expose it.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(fired);

    bool shortFired = false;
    // An ordinary short timer still fires while the long one is pending.
    const auto quick = clock->singleShot(Millis(5), [&] { shortFired = true; });
    EXPECT_TRUE(pumpUntil([&] { return shortFired; }));
}

namespace {

// The gate is taken by value, so the coroutine keeps it alive while it is suspended.
QCoro::Task<int> answerWhen(std::shared_ptr<Completer<int>> gate)
{
    co_return co_await gate->wait();
}

QCoro::Task<int> failAfter(Clock& clock, Millis delay)
{
    co_await clock.sleep(delay);
    throw std::runtime_error("roto");
}

} // namespace

TEST(WithLimit, GivesTheResultInTimeAndNothingAfterTheLimit)
{
    FakeClock clock;
    // Waits with a limit of 3 s for an answer that comes when the test says.
    struct Wait {
        std::shared_ptr<Completer<int>> gate = std::make_shared<Completer<int>>();
        // Two levels tell three states apart: outer empty means still waiting, inner empty means
        // the limit passed, and a value is the answer.
        std::optional<std::optional<int>> result;
        QCoro::Task<> task;
    };
    const auto wait = [&clock](Wait& w) {
        // The clock, gate and result are parameters because a coroutine keeps its parameters but
        // not the captures of a temporary lambda. `out` is a reference, so the Wait must outlive
        // its task.
        w.task = [](Clock& c, std::shared_ptr<Completer<int>> g, std::optional<std::optional<int>>& out) -> QCoro::Task<> {
            out = co_await withLimit(c, answerWhen(g), Millis(3000));
        }(clock, w.gate, w.result);
    };

    Wait inTime;
    wait(inTime);
    // One millisecond before the limit nothing is decided yet, and the answer 7 still counts.
    clock.advance(Millis(2999));
    EXPECT_FALSE(inTime.result);
    inTime.gate->complete(7);
    ASSERT_TRUE(inTime.result);
    EXPECT_EQ(*inTime.result, 7);

    Wait late;
    wait(late);
    // Exactly at 3000 ms the wait ends with an empty inner value.
    clock.advance(Millis(3000));
    ASSERT_TRUE(late.result);
    EXPECT_FALSE(*late.result);
    late.gate->complete(8);  // a late answer goes nowhere
    EXPECT_FALSE(*late.result);

    bool failed = false;
    // An error thrown inside the limit must come out of withLimit as itself, not as an empty
    // result.
    auto failing = [](Clock& c, bool& out) -> QCoro::Task<> {
        try {
            co_await withLimit(c, failAfter(c, Millis(100)), Millis(3000));
        } catch (const std::runtime_error&) {
            out = true;
        }
    }(clock, failed);
    clock.advance(Millis(100));
    EXPECT_TRUE(failed);
}
