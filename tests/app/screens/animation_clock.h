#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

#include <algorithm>

namespace quib::test {

// Drives Qt's animations (transitions, fades, Quib's cycle) in virtual time: while it exists,
// animations move only when the test calls advance().
class AnimationClock final : public QAnimationDriver {
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }

    void advance(int ms)
    {
        // In small steps, as frames would come; animations started since the last step join
        // through posted events first.
        for (int left = ms; left > 0; left -= kFrameMs) {
            QCoreApplication::sendPostedEvents();
            now_ += std::min(left, kFrameMs);
            QAnimationDriver::advance();
        }
        QCoreApplication::sendPostedEvents();
    }
    qint64 elapsed() const override { return now_; }

protected:
    // The animation system counts from the moment it starts the driver.
    void start() override
    {
        now_ = 0;
        QAnimationDriver::start();
    }

private:
    static constexpr int kFrameMs = 16;
    qint64 now_ = 0;
};

} // namespace quib::test
