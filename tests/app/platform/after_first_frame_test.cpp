// What waits for the window's first frame at start-up runs after it, once; a window that is not
// shown does not hold it back.
#include "app/platform/after_first_frame.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quib;

TEST(AfterFirstFrame, RunsOnceAfterTheFirstExposeAndAtOnceForAWindowNotShown)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_NE(window.windowHandle(), nullptr);
    bool exposedWhenRun = false;
    int runs = 0;
    afterFirstFrame(window, [&] {
        ++runs;
        exposedWhenRun = window.windowHandle()->isExposed();
    });
    EXPECT_EQ(runs, 0);  // never inside the call
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
    EXPECT_TRUE(exposedWhenRun);
    window.hide();
    window.show();  // a later expose runs nothing again
    QTest::qWait(100);
    EXPECT_EQ(runs, 1);

    QWidget hidden;
    bool ran = false;
    afterFirstFrame(hidden, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 1000));
}
