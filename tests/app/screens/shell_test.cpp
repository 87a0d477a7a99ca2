// The root view, the setup card and the shared controls.
#include "app/app.h"
#include "app/components/bubble.h"
#include "app/components/quib_pill.h"
#include "app/screens/animated_bubble.h"
#include "app/screens/fade_scale_effect.h"
#include "app/screens/gesture_detector_drag.h"
#include "app/screens/orange_button.h"
#include "app/screens/overlay_view.h"
#include "app/screens/settings_view.h"
#include "app/screens/setup_flow.h"
#include "app/screens/setup_shell.h"
#include "app/screens/welcome_screen.h"
#include "tests/app/controller/controller_fixture.h"
#include "tests/app/screens/animation_clock.h"
#include "tests/app/screens/screen_helpers.h"

#include <QTest>

using namespace quib;
using namespace quib::test;

namespace {

// Reduces a colour to its 8-bit 0xAARRGGBB value, so it can be compared with hex literals.
// Comparing QColor objects would also take their colour spec and 16-bit channels into account.
QRgb rgb(const QColor& c)
{
    return c.rgba();
}

TEST(OrangeButton, LooksFollowActionAndStyle)
{
    // Colours are 0xAARRGGBB. The outlined fill is fully transparent, but its red, green and blue
    // are compared as well.
    const struct {
        bool action;
        bool outlined;
        QRgb fill;
        QRgb text;
        QRgb border;
        bool glow;
        bool hand;
    } cases[] = {
        {true, false, 0xFFFF6B00, 0xFFFFFFFF, 0x00000000, true, true},
        {false, false, 0xFFD9C9BC, 0xFFFFFFFF, 0x00000000, false, false},
        {true, true, 0x00FF6B00, 0xFFC84600, 0x80FF6B00, false, true},
    };
    for (const auto& c : cases) {
        // An empty std::function means that there is no action, and this alone makes the filled
        // button grey.
        OrangeButton b(QStringLiteral("Continuar"), c.action ? std::function<void()>([] {}) : nullptr,
                       c.outlined);
        const auto look = b.look();
        EXPECT_EQ(rgb(look.fill), c.fill) << c.action << c.outlined;
        EXPECT_EQ(rgb(look.text), c.text);
        // The outlined border is half transparent, 0x80 = 128; a difference of 1 is allowed for
        // rounding the alpha to 8 bits.
        if (c.outlined)
            EXPECT_NEAR(qAlpha(rgb(look.border)), 128, 1);
        else
            EXPECT_EQ(qAlpha(rgb(look.border)), 0);
        EXPECT_EQ(look.glow > 0, c.glow);
        EXPECT_EQ(b.cursor().shape() == Qt::PointingHandCursor, c.hand);
        // A new button shows its look at once; only a later change of the action is animated.
        EXPECT_FALSE(b.isAnimating());
    }
}

TEST(OrangeButton, TapsCallTheActionOnlyWhenThereIsOne)
{
    int taps = 0;
    // Without an action the button also reports itself as disabled, so the tap has nothing to
    // call.
    OrangeButton grey(QStringLiteral("Empezar"));
    showAndPaint(grey, grey.sizeHint());
    tap(&grey);
    EXPECT_FALSE(grey.isEnabled());

    OrangeButton orange(QStringLiteral("Empezar"), [&] { ++taps; }, false, Icon::rocket);
    showAndPaint(orange, orange.sizeHint());
    tap(&orange);
    EXPECT_EQ(taps, 1);
}

TEST(OrangeButton, GainingAnActionTurnsOrangeOver150Ms)
{
    AnimationClock time;
    OrangeButton b(QStringLiteral("Empezar"));
    showAndPaint(b, b.sizeHint());
    b.setOnTap([] {});
    EXPECT_TRUE(b.isAnimating());
    // No time has passed on the clock yet, so the fade still shows its starting colour.
    EXPECT_EQ(rgb(b.look().fill), 0xFFD9C9BCu);
    // 80 of the 150 ms: the fill has to be strictly between grey and orange, which rules out a
    // jump at either end.
    time.advance(80);
    EXPECT_TRUE(b.isAnimating());
    EXPECT_NE(rgb(b.look().fill), 0xFFD9C9BCu);
    EXPECT_NE(rgb(b.look().fill), 0xFFFF6B00u);
    // 80 + 90 = 170 ms, past the end of the fade.
    time.advance(90);
    EXPECT_FALSE(b.isAnimating());
    // Orange (a shade lighter while the pointer is over it).
    EXPECT_EQ(rgb(b.look().fill), rgb(b.targetLook().fill));
    // The exact orange has a green of 0x6B; the limit of 0x80 leaves room for the lighter shade
    // and still excludes the grey, whose green is 0xC9.
    EXPECT_EQ(qRed(rgb(b.look().fill)), 255);
    EXPECT_LT(qGreen(rgb(b.look().fill)), 0x80);
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
}

TEST(AnimatedBubble, OnlyANewTextReplaysTheEntrance)
{
    AnimationClock time;
    AnimatedBubble bubble(QStringLiteral("Hola"));
    showAndPaint(bubble, {480, 120});
    // The text given at construction is simply there and does not count as a transition.
    EXPECT_EQ(bubble.transitions(), 0);
    EXPECT_FALSE(bubble.isAnimating());

    bubble.setText(QStringLiteral("Hola"));
    EXPECT_EQ(bubble.transitions(), 0);

    bubble.setText(QStringLiteral("Adiós"));
    EXPECT_EQ(bubble.transitions(), 1);
    // The effect sits on the inner bubble only while the entrance runs. It is fetched right after
    // the text changed, before the clock moves.
    auto* effect = qobject_cast<FadeScaleEffect*>(bubble.bubble()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0);
    // The scale passes full size and settles back.
    double biggest = 0;
    // 22 steps of 16 ms, 352 ms in all, sample the scale often enough to catch its peak above full
    // size.
    for (int ms = 0; ms < 340; ms += 16) {
        time.advance(16);
        // The entrance may end within the loop. Removing a graphics effect from a widget deletes
        // it, so `effect` is read only while the bubble still has one.
        if (bubble.bubble()->graphicsEffect())
            biggest = std::max(biggest, effect->scale());
    }
    EXPECT_GT(biggest, 1.05);
    // 352 + 40 = 392 ms, by which time the entrance must be over and the effect removed.
    time.advance(40);
    EXPECT_FALSE(bubble.isAnimating());
    EXPECT_EQ(bubble.bubble()->graphicsEffect(), nullptr);
}

class ShellTest : public ControllerFixture {};

TEST_F(ShellTest, SetupShellStacksStripBubbleQuibAndBody)
{
    auto* body = new QWidget;
    SetupShell shell(window, Mood::talking, QStringLiteral("¡Hola!"), body, 170);
    const QImage image = showAndPaint(shell, {600, 760});
    EXPECT_TRUE(drewSomething(image));
    // Outside the card the window stays transparent.
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    // The middle is taken from the image's own size, not from 600 x 760, so it also holds when the
    // screen's pixel ratio makes the grab larger.
    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);

    auto* strip = shell.findChild<GestureDetectorDrag*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), 22);
    EXPECT_NEAR(strip->width(), shell.cardRect().width(), 1);
    EXPECT_NEAR(strip->geometry().top(), shell.cardRect().top(), 1);
    const QRect bubble = shell.bubble()->geometry();
    const QRect pill = shell.pill()->geometry();
    EXPECT_GE(bubble.top(), strip->geometry().bottom());
    // QRect::bottom() is top + height - 1, the last row inside the rectangle. The tolerance of 1
    // lets the bubble and Quib touch.
    EXPECT_LE(bubble.bottom(), pill.top() + 1);
    EXPECT_NEAR(bubble.center().x(), pill.center().x(), 2);
    EXPECT_EQ(shell.pill()->pillSize(), 170);
    EXPECT_GE(body->geometry().top(), pill.bottom());
    EXPECT_GT(body->height(), 200);  // the body takes the rest of the card

    // Only a new line replays the bubble's entrance.
    shell.setMood(Mood::idle);
    // A change of mood reaches Quib alone; the bubble must not replay for it.
    EXPECT_EQ(shell.bubble()->transitions(), 0);
    shell.setLine(QStringLiteral("Otra cosa"));
    EXPECT_EQ(shell.bubble()->transitions(), 1);
}

TEST_F(ShellTest, DragStripStartsANativeMoveOnDrag)
{
    GestureDetectorDrag* strip = GestureDetectorDrag::asStrip(window);
    // The strip is created without a parent, so the test owns it and deletes it at the end.
    std::unique_ptr<QWidget> owner(strip);
    showAndPaint(*strip, {500, 22});
    // A press and release on the same spot is not a drag and must not start a window move.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(window.drags, 0);
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(100, 10));
    // Built by hand to carry the state of a real drag: no button changes during the move, but the
    // left one is held. It goes 30 pixels to the right of the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 12), strip->mapToGlobal(QPointF(130, 12)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(130, 12));
    // Exactly one: neither the release nor the earlier click may ask for another move.
    EXPECT_EQ(window.drags, 1);
}

TEST_F(ShellTest, RootViewFollowsPhaseAndSettings)
{
    QuibApp app(*c);
    showAndPaint(app, {600, 760});
    EXPECT_EQ(app.windowTitle(), QStringLiteral("Velmora Quib"));
    EXPECT_EQ(app.view(), QuibApp::View::setup);
    EXPECT_NE(app.findChild<WelcomeScreen*>(), nullptr);

    // Booting: the loading Quib alone, without bubble or buttons.
    c->phase = Phase::boot;
    c->notifyListeners();
    settle();
    EXPECT_EQ(app.view(), QuibApp::View::boot);
    const auto pills = app.findChildren<QuibPill*>();
    // findChildren looks through the whole app, so a single pill also shows that the welcome view
    // and its Quib are gone.
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0]->mood(), Mood::loading);
    EXPECT_EQ(pills[0]->pillSize(), 150);
    EXPECT_TRUE(app.findChildren<QAbstractButton*>().isEmpty());
    EXPECT_TRUE(visibleTexts(&app).isEmpty());

    // Ready: the overlay; the settings replace it entirely, and closing them brings it back
    // showing the same state.
    c->phase = Phase::ready;
    c->bubble = QStringLiteral("¿Qué tal?");
    c->notifyListeners();
    settle();
    EXPECT_EQ(app.view(), QuibApp::View::overlay);
    EXPECT_TRUE(visibleTexts(&app).contains(QStringLiteral("¿Qué tal?")));

    c->openSettings();
    settle();
    EXPECT_EQ(app.view(), QuibApp::View::settings);
    // findChild finds hidden widgets too: null means that the overlay was removed, not just
    // covered.
    EXPECT_EQ(app.findChild<OverlayView*>(), nullptr);
    EXPECT_NE(app.findChild<SettingsView*>(), nullptr);

    // Closing is a task and not a plain call, so it is run to its end before the view is checked.
    runTask(c->closeSettings());
    settle();
    EXPECT_EQ(app.view(), QuibApp::View::overlay);
    EXPECT_EQ(app.findChild<SettingsView*>(), nullptr);
    // The overlay was built anew, so its text has to come from the controller's state and not from
    // the earlier view.
    EXPECT_TRUE(visibleTexts(&app).contains(QStringLiteral("¿Qué tal?")));
}

TEST_F(ShellTest, NotificationsRefreshTheSameViewInPlace)
{
    QuibApp app(*c);
    showAndPaint(app, {600, 760});
    ControllerView* first = app.current();
    c->nextWelcome();
    settle();
    // The same pointer means that the notification updated the view; a rebuilt one would lose what
    // it holds, such as a half-typed name.
    EXPECT_EQ(app.current(), first);
    auto* welcome = app.findChild<WelcomeScreen*>();
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->shell()->bubble()->text(), WelcomeScreen::pages()[1]);
}

} // namespace
