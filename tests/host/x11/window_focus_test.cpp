// Bringing another application's window back before input, and the frame shown before a
// click, on a desktop with a window manager (openbox) and real X11 input.
#include <gtest/gtest.h>

#include "host/main_window.h"
#include "host/x11/click_frame.h"
#include "host/x11/input_synth.h"
#include "host/x11/window_focus.h"
#include "host/x11/x11_active_window_tracker.h"
#include "host/x11/x_connection.h"
#include "tests/support/input_wait.h"
#include "tests/support/other_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace quib;
using namespace quib::test;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    std::optional<bool> value;
    qint64 ms = 0;
};

Outcome focusNow(WindowFocus& focus, unsigned long window, std::chrono::milliseconds limit = 1000ms)
{
    Outcome out;
    QElapsedTimer elapsed;
    elapsed.start();
    focus.focus(window, limit, [&](bool focused) {
        out.value = focused;
        out.ms = elapsed.elapsed();
    });
    if (!QTest::qWaitFor([&] { return out.value.has_value(); }, 5000))
        ADD_FAILURE() << "no answer";
    return out;
}

bool waitFrontIs(ActiveWindowTracker& tracker, const OtherApp& app)
{
    return QTest::qWaitFor([&] {
        const auto last = tracker.lastExternalWindow();
        return last && last->window == app.window();
    }, 5000);
}

// The child of the root window that holds `window` (its window manager frame, or itself).
Window topLevelOf(Display* display, Window window)
{
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
}

// Position of a top-level window in the stacking order, bottom first.
int stackingIndex(Display* display, Window topLevel)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int index = -1;
    for (unsigned i = 0; i < count; ++i)
        if (children[i] == topLevel)
            index = int(i);
    if (children)
        XFree(children);
    return index;
}

QWidget* frameWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == QLatin1String("Velmora Quib: clic"))
            return widget;
    return nullptr;
}

QRgb screenPixel(int x, int y)
{
    XConnection x11;
    XImage* image = XGetImage(x11.display(), x11.root(), x, y, 1, 1, AllPlanes, ZPixmap);
    const QRgb pixel = image ? QRgb(XGetPixel(image, 0, 0)) : 0;
    if (image)
        XDestroyImage(image);
    return pixel;
}

} // namespace

TEST(WindowFocus, BringsTheRememberedWindowBackOverOthersAndOurs)
{
    auto tracker = makeX11ActiveWindowTracker();
    OtherApp notas("Notas", {40, 40, 500, 300});
    ASSERT_TRUE(notas.waitReady());
    ASSERT_TRUE(waitFrontIs(*tracker, notas));
    EXPECT_EQ(tracker->lastExternalApp(), QStringLiteral("Notas"));
    OtherApp otra("Otra", {300, 200, 500, 300});
    ASSERT_TRUE(otra.waitReady());
    ASSERT_TRUE(waitFrontIs(*tracker, otra));

    // One of ours in front, as after a tap on Quib: it never counts as the last application.
    QWidget ours;
    ours.setGeometry(600, 400, 300, 200);
    ours.show();
    ours.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ours, 5000));
    QTest::qWait(100);
    EXPECT_EQ(tracker->lastExternalWindow()->window, otra.window());

    auto focus = makeX11WindowFocus();
    const Outcome back = focusNow(*focus, notas.window());
    EXPECT_EQ(back.value, true);
    EXPECT_LT(back.ms, 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notas.focused(); }, 2000));

    // Input made up now reaches Notas, and nobody else.
    auto input = makeX11InputSynth();
    bool typed = false;
    input->typeText(QStringLiteral("hola ñ"), [&](const InputOutcome&) { typed = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return notas.typed() == QStringLiteral("hola ñ"); }, 5000));
    // The answer comes once the last chunk is out, which may be after the text arrived.
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed; }, 2000));
    EXPECT_EQ(otra.typed(), QString());

    // Already in front: answered at once.
    const Outcome again = focusNow(*focus, notas.window());
    EXPECT_EQ(again.value, true);
    EXPECT_LT(again.ms, 50);
}

TEST(WindowFocus, RefusesWindowsThatAreGoneOrOursAndGivesUpInTime)
{
    auto focus = makeX11WindowFocus();
    unsigned long goneWindow = 0;
    {
        OtherApp gone("Notas", {40, 40, 400, 200});
        ASSERT_TRUE(gone.waitReady());
        goneWindow = gone.window();
    }
    const Outcome gone = focusNow(*focus, goneWindow);
    EXPECT_EQ(gone.value, false);
    EXPECT_LT(gone.ms, 200);

    QWidget ours;
    ours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours, 5000));
    EXPECT_EQ(focusNow(*focus, ours.winId()).value, false);
    EXPECT_EQ(focusNow(*focus, 0).value, false);

    // A window that exists but is not shown: the window manager does not bring it, and the
    // wait ends at its limit.
    XConnection other;
    const Window hidden = XCreateSimpleWindow(other.display(), other.root(), 0, 0, 50, 50, 0, 0, 0);
    XSync(other.display(), False);
    const Outcome late = focusNow(*focus, hidden, 300ms);
    EXPECT_EQ(late.value, false);
    EXPECT_GE(late.ms, 300);
    EXPECT_LT(late.ms, 900);

    // A new request ends a pending one.
    std::optional<bool> first;
    focus->focus(hidden, 5000ms, [&](bool f) { first = f; });
    const Outcome second = focusNow(*focus, ours.winId());
    EXPECT_EQ(first, false);
    EXPECT_EQ(second.value, false);
}

TEST(ClickFrame, FramesTheTargetOnTopOfEverythingWithoutTakingClicksOrKeys)
{
    OtherApp notas("Notas", {100, 100, 600, 300});
    ASSERT_TRUE(notas.waitReady());
    auto focus = makeX11WindowFocus();
    ASSERT_EQ(focusNow(*focus, notas.window()).value, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notas.focused(); }, 2000));

    auto frame = makeX11ClickFrame();
    std::optional<bool> shown;
    QElapsedTimer elapsed;
    elapsed.start();
    frame->show(QRectF(200, 200, 120, 30), 600ms, [&](bool toEnd) { shown = toEnd; });
    EXPECT_FALSE(shown);  // never inside the call
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameWindow() != nullptr; }, 2000));
    QTest::qWait(150);

    // Around the box, above the application's window.
    QWidget* window = frameWindow();
    EXPECT_EQ(window->geometry(), QRect(192, 192, 136, 46));
    XConnection x;
    EXPECT_GT(stackingIndex(x.display(), topLevelOf(x.display(), window->winId())),
              stackingIndex(x.display(), topLevelOf(x.display(), notas.window())));
    // Orange on its band, the application's own white inside it.
    const QRgb band = screenPixel(194, 215);
    EXPECT_GT(qRed(band), 150);
    EXPECT_GT(qGreen(band), 40);
    EXPECT_LT(qGreen(band), 130);
    EXPECT_LT(qBlue(band), 60);
    EXPECT_EQ(screenPixel(260, 215) & 0xFFFFFF, 0xFFFFFFu);

    // A click on the band itself goes through to the application, which keeps the keyboard.
    auto input = makeX11InputSynth();
    test::clickAt(*input, 194, 215, ClickKind::Single);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notas.clicks() == 1; }, 2000));
    EXPECT_TRUE(notas.focused());

    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 3000));
    EXPECT_EQ(shown, true);
    EXPECT_GE(elapsed.elapsed(), 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameWindow() == nullptr; }, 1000));
}

TEST(ClickFrame, EscapeOrCancelCallsTheClickOff)
{
    OtherApp notas("Notas", {100, 100, 600, 300});
    ASSERT_TRUE(notas.waitReady());
    auto focus = makeX11WindowFocus();
    ASSERT_EQ(focusNow(*focus, notas.window()).value, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notas.focused(); }, 2000));
    auto input = makeX11InputSynth();
    auto frame = makeX11ClickFrame();

    // Escape ends it at once, and the application does not get that Escape.
    std::optional<bool> shown;
    frame->show(QRectF(200, 200, 120, 30), 5000ms, [&](bool toEnd) { shown = toEnd; });
    QTest::qWait(100);
    test::pressKey(*input, QStringLiteral("escape"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 2000));
    EXPECT_EQ(shown, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameWindow() == nullptr; }, 1000));
    QTest::qWait(100);
    EXPECT_TRUE(notas.keyTimesNs().empty());
    // Once the frame is gone, Escape is the application's again.
    test::pressKey(*input, QStringLiteral("escape"), {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return notas.keyTimesNs().size() == 1; }, 2000));

    // cancel(), and a new frame, end the one that shows.
    shown.reset();
    frame->show(QRectF(10, 10, 50, 20), 5000ms, [&](bool toEnd) { shown = toEnd; });
    frame->cancel();
    EXPECT_EQ(shown, false);
    std::optional<bool> first, second;
    frame->show(QRectF(10, 10, 50, 20), 5000ms, [&](bool toEnd) { first = toEnd; });
    frame->show(QRectF(30, 30, 50, 20), 200ms, [&](bool toEnd) { second = toEnd; });
    EXPECT_EQ(first, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.has_value(); }, 2000));
    EXPECT_EQ(second, true);
}

TEST(ClickFrame, WithoutAKeyGrabTheFrameTakesTheKeyboardAndHearsEscapeItself)
{
    OtherApp notas("Notas", {100, 100, 600, 300});
    ASSERT_TRUE(notas.waitReady());
    auto focus = makeX11WindowFocus();
    ASSERT_EQ(focusNow(*focus, notas.window()).value, true);
    auto input = makeX11InputSynth();
    auto frame = makeKeyboardClickFrame();

    std::optional<bool> shown;
    frame->show(QRectF(200, 200, 120, 30), 5000ms, [&](bool toEnd) { shown = toEnd; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameWindow() && frameWindow()->isActiveWindow(); }, 3000));
    EXPECT_EQ(frameWindow()->geometry(), QRect(192, 192, 136, 46));
    ASSERT_TRUE(test::pressKey(*input, QStringLiteral("escape"), {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 2000));
    EXPECT_EQ(shown, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameWindow() == nullptr; }, 1000));
    EXPECT_TRUE(notas.keyTimesNs().empty());

    // Left alone, it ends shown to the end.
    shown.reset();
    frame->show(QRectF(10, 10, 50, 20), 200ms, [&](bool toEnd) { shown = toEnd; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 2000));
    EXPECT_EQ(shown, true);
}

namespace {

// What the window manager reads to decide whether a window may have the keyboard.
struct FocusHints {
    bool input = true;
    bool takeFocus = false;
};

FocusHints focusHintsOf(Display* display, Window window)
{
    FocusHints hints;
    if (XWMHints* wm = XGetWMHints(display, window)) {
        hints.input = !(wm->flags & InputHint) || wm->input;
        XFree(wm);
    }
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, window, &protocols, &count) && protocols) {
        const Atom takeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
        hints.takeFocus = std::find(protocols, protocols + count, takeFocus) != protocols + count;
        XFree(protocols);
    }
    return hints;
}

} // namespace

TEST(OverlayFocus, QuibLeavesTheKeyboardWhereItIsUntilItsInputRowOrSettingsWantIt)
{
    OtherApp notas("Notas", {40, 40, 600, 400});
    ASSERT_TRUE(notas.waitReady());
    auto focus = makeX11WindowFocus();
    ASSERT_EQ(focusNow(*focus, notas.window()).value, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notas.focused(); }, 2000));

    host::MainWindow quib;
    quib.setGeometry(800, 300, 300, 300);
    quib.setOverlay(true);
    quib.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&quib, 5000));
    XConnection x;
    const auto hints = [&] {
        XSync(x.display(), False);
        return focusHintsOf(x.display(), quib.windowHandle()->winId());
    };
    EXPECT_FALSE(hints().input);
    EXPECT_FALSE(hints().takeFocus);

    // A click on Quib is Quib's, and the keyboard stays with the application.
    auto input = makeX11InputSynth();
    ASSERT_TRUE(test::clickAt(*input, 950, 450));
    QTest::qWait(300);
    EXPECT_TRUE(notas.focused());
    ASSERT_TRUE(test::pressKey(*input, QStringLiteral("k"), {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notas.typed() == QStringLiteral("k"); }, 2000));

    // The input row opens: Quib takes the keyboard, and gives up the right to it when the user
    // goes back to the application.
    quib.activate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return quib.isActiveWindow(); }, 2000));
    EXPECT_TRUE(hints().input);
    EXPECT_TRUE(hints().takeFocus);
    ASSERT_TRUE(test::clickAt(*input, 200, 200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notas.focused(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hints().input; }, 2000));
    EXPECT_FALSE(hints().takeFocus);

    // The settings (an ordinary window) take it as any window does.
    quib.setOverlay(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return quib.isActiveWindow(); }, 2000));
    EXPECT_TRUE(hints().input);
}
