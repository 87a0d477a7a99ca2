#include "tests/app/controller/controller_fixture.h"

using namespace quib;
using namespace quib::test;

namespace {

class WindowModes : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // No notification follows, so a test decides itself when the window first reacts.
        c->phase = Phase::ready;
    }
};

} // namespace

TEST_F(WindowModes, OverlayRectanglesFollowTheAnchorInsideTheVisibleArea)
{
    const QPointF origin(0, 25);
    const QSizeF area(1440, 850);
    struct Case {
        double anchorX, anchorY;
        QSizeF size;
        QRectF expected;
    };
    // The anchor is the window's bottom-right corner: 800,600 less 400x430 starts at 400,170. An
    // anchorX of -1 selects the default corner, 14 points in from the area's right and bottom
    // edges (1440 - 14, 875 - 14), and anchorY is then ignored. Anchors that would push the window
    // out are shifted, not shrunk: 100 - 400 is left of the area, so x becomes 0.
    const std::vector<Case> cases{
        {-1, 500, {220, 200}, QRectF(QPointF(1206, 661), QPointF(1426, 861))},  // default corner
        {100, 100, {400, 360}, QRectF(QPointF(0, 25), QPointF(400, 385))},      // held inside
        {5000, 5000, {220, 200}, QRectF(QPointF(1220, 675), QPointF(1440, 875))},
        {800, 600, {400, 430}, QRectF(QPointF(400, 170), QPointF(800, 600))},
    };
    for (const auto& k : cases) {
        c->settings.anchorX = k.anchorX;
        c->settings.anchorY = k.anchorY;
        EXPECT_EQ(c->_overlayRect(k.size, origin, area), k.expected) << k.anchorX << "," << k.anchorY;
    }
}

TEST_F(WindowModes, ModesFollowTheStateAndKeepTheCorner)
{
    c->notifyListeners();
    drainEvents();
    EXPECT_EQ(c->winMode, WinMode::compact);
    EXPECT_EQ(window.rect, QRectF(QPointF(1206, 661), QPointF(1426, 861)));
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(host.methods().count("setOverlay"), 1);

    c->bubble = "Hola";
    c->notifyListeners();
    drainEvents();
    EXPECT_EQ(window.rect.size(), QSizeF(400, 360));
    c->inputOpen = true;
    c->notifyListeners();
    drainEvents();
    EXPECT_EQ(window.rect.size(), QSizeF(400, 430));
    EXPECT_EQ(window.rect.bottomRight(), QPointF(1426, 861));  // the pill stays put

    const int applied = window.boundsSet;
    c->notifyListeners();
    c->notifyListeners();
    drainEvents();
    EXPECT_EQ(window.boundsSet, applied);  // a mode already applied is not applied again

    c->settingsOpen = true;
    c->notifyListeners();
    drainEvents();
    // Centred in the visible area: (1440 - 640) / 2 = 400 across, and 25 + 35 = 60 down.
    EXPECT_EQ(window.rect, QRectF(400, 25 + (850 - 780) / 2.0, 640, 780));
    EXPECT_FALSE(window.alwaysOnTop);
    // Only two calls so far, one on and one off: going from compact to bubble to input row kept
    // the overlay as it was.
    EXPECT_EQ(host.methods().count("setOverlay"), 2);
    EXPECT_EQ(host.last("setOverlay")->arguments["on"], channel::Value(false));

    c->settingsOpen = false;
    c->inputOpen = false;
    c->bubble.clear();
    c->notifyListeners();
    drainEvents();
    EXPECT_EQ(window.rect, QRectF(QPointF(1206, 661), QPointF(1426, 861)));
}

TEST_F(WindowModes, DragMovesWithThePointerStoresTheAnchorAndShakingMakesDizzy)
{
    c->notifyListeners();
    drainEvents();
    c->bubble = "¡Hola de nuevo, Ana! ¿En qué te ayudo?";
    c->notifyListeners();
    drainEvents();
    c->mood = Mood::walking;
    // The pointer must be in place before dragStart(), because the window later moves by the
    // pointer's distance from here.
    screen.cursor = QPointF(1300, 760);
    runTask(c->dragStart());
    drainEvents();
    const qsizetype soundsBefore = sounds_().size();

    // Fast moves: 100 points every 20 ms is 5000 points/s.
    for (int i = 1; i <= 3; ++i) {
        clock.advance(Millis(20));
        screen.cursor = QPointF(1300 - 100 * i, 760);
        runTask(c->dragUpdate());
    }
    EXPECT_EQ(c->mood, Mood::shocked);
    EXPECT_EQ(c->bubble, "¡Aaaah! ¡Que me mareo! 😵");
    EXPECT_EQ(window.rect.topLeft(), QPointF(1026 - 300, 501));  // follows the pointer
    drainEvents();
    EXPECT_EQ(sounds_().mid(soundsBefore), QStringList{"Funk"});  // "shock", once for the whole shake

    runTask(c->dragEnd());
    // The stored anchor is the moved window's bottom-right corner, not the pointer's position.
    EXPECT_DOUBLE_EQ(c->settings.anchorX, 1426 - 300);
    EXPECT_DOUBLE_EQ(c->settings.anchorY, 861);

    // Virtual time has stood still since the last move, so the shock lasts exactly 1100 ms from
    // there.
    clock.advance(Millis(1099));
    EXPECT_EQ(c->mood, Mood::shocked);
    clock.advance(Millis(1));
    EXPECT_EQ(c->mood, Mood::idle);  // walking comes back as idle
    EXPECT_EQ(c->bubble, "");
    EXPECT_EQ(window.rect.bottomRight(), QPointF(1126, 861));  // compact again, at the new anchor
}

// Unlike the greeting in the drag test, this text is neither replaced by the cry nor cleared when
// the shock ends.
TEST_F(WindowModes, AShockLeavesARealReplyInTheBubble)
{
    c->bubble = "Abro Firefox.";
    c->_shock();
    EXPECT_EQ(c->bubble, "Abro Firefox.");
    clock.advance(Millis(1100));
    EXPECT_EQ(c->bubble, "Abro Firefox.");
}

TEST_F(WindowModes, TappingTheSleepingPillWakesInsteadOfOpeningTheRow)
{
    c->asleep = true;
    c->toggleInput();
    drainEvents();
    EXPECT_FALSE(c->inputOpen);
    EXPECT_FALSE(c->asleep);

    c->toggleInput();
    drainEvents();
    EXPECT_TRUE(c->inputOpen);
    EXPECT_TRUE(host.last("activate"));
}

TEST_F(WindowModes, ADragOnASwitchedOffQuibDoesNotStart)
{
    c->poweredOff = true;
    runTask(c->dragStart());
    EXPECT_FALSE(c->dragging);
}

// The first start asks for the compact window and, before the host has answered the switch to
// the overlay, for the bubble: the window must end in the bubble's size whatever the order of
// the host's replies.
TEST_F(WindowModes, TheWindowEndsInTheStatesModeWhateverOrderTheHostAnswersIn)
{
    struct Case {
        const char* name;
        bool throughSettings;           // compact → settings → bubble: three overlay switches
        std::vector<std::size_t> release;  // indices into the replies still held, in turn
    };
    // Each index counts among the replies still waiting, so the numbers shift as replies leave:
    // {1, 1, 0} answers the second, then the third, then the first, and {2, 0, 0} the third, first
    // and second.
    const std::vector<Case> cases{
        {"compact then bubble", false, {0}},
        {"in order", true, {0, 0, 0}},
        {"reversed", true, {2, 1, 0}},
        {"middle first", true, {1, 1, 0}},
        {"last first", true, {2, 0, 0}},
    };
    for (const auto& k : cases) {
        // The rows share one controller, so its applied mode, overlay flag and window go back to
        // the start, or the first notification might find nothing to change.
        c->winMode.reset();
        c->overlayOn = false;
        c->bubble.clear();
        window.rect = {};
        host.hold("setOverlay", true);

        c->notifyListeners();  // compact
        if (k.throughSettings) {
            c->settingsOpen = true;
            c->notifyListeners();
            c->settingsOpen = false;
        }
        c->bubble = QStringLiteral("Despertando…");
        c->notifyListeners();
        drainEvents();
        for (std::size_t index : k.release) {
            host.release(index);
            drainEvents();
        }
        // Also proves the number of switches: in the first row compact and bubble share a single
        // request.
        EXPECT_TRUE(host.held.empty()) << k.name;
        EXPECT_EQ(c->winMode, WinMode::bubble) << k.name;
        EXPECT_EQ(window.rect, QRectF(QPointF(1026, 501), QPointF(1426, 861))) << k.name;
        EXPECT_TRUE(window.visible) << k.name;
        EXPECT_EQ(host.last("setOverlay")->arguments["on"], channel::Value(true)) << k.name;
    }
}

TEST_F(WindowModes, QuibStaysOnTheDisplayItWasLeftOnAndGoesToThePrimaryWhenThatOneGoes)
{
    // A second display to the right of the primary, with a panel along its top.
    screen.others.push_back({QSizeF(1920, 1080), QPointF(1440, 30), QSizeF(1920, 1050), QPointF(1440, 0)});
    struct Case {
        QPointF anchor;
        QRectF compact; // where the compact window goes
    };
    const Case cases[] = {
        {{2500, 700}, QRectF(QPointF(2280, 500), QPointF(2500, 700))},   // inside the second display
        {{3400, 1200}, QRectF(QPointF(3140, 880), QPointF(3360, 1080))}, // held to the second's corner
        {{1700, 150}, QRectF(QPointF(1480, 30), QPointF(1700, 230))},    // held below its panel
        {{1000, 400}, QRectF(QPointF(780, 200), QPointF(1000, 400))},    // on the primary
    };
    for (const Case& k : cases) {
        c->settings.anchorX = k.anchor.x();
        c->settings.anchorY = k.anchor.y();
        c->winMode.reset(); // as at the next start
        c->notifyListeners();
        drainEvents();
        EXPECT_EQ(window.rect, k.compact) << k.anchor.x() << "," << k.anchor.y();
    }

    // Unplugged: the primary's corner, and back on the second display once it returns.
    c->settings.anchorX = 2500;
    c->settings.anchorY = 700;
    const DisplayInfo second = screen.others.front();
    screen.others.clear();
    screen.displaysChanged();
    drainEvents();
    EXPECT_EQ(window.rect, QRectF(QPointF(1206, 661), QPointF(1426, 861)));
    EXPECT_DOUBLE_EQ(c->settings.anchorX, 2500);
    screen.others.push_back(second);
    screen.displaysChanged();
    drainEvents();
    EXPECT_EQ(window.rect, QRectF(QPointF(2280, 500), QPointF(2500, 700)));
}

TEST_F(WindowModes, ADropAcrossTwoDisplaysLandsWhollyOnTheOneUnderTheCharacter)
{
    screen.others.push_back({QSizeF(1920, 1080), QPointF(1440, 0), QSizeF(1920, 1080), QPointF(1440, 0)});
    c->notifyListeners();
    drainEvents();
    runTask(c->dragStart());
    screen.cursor = QPointF(174, -100); // the corner to (1600, 761): the character just over the line
    clock.advance(Millis(500));
    runTask(c->dragUpdate());
    ASSERT_EQ(window.rect.bottomRight(), QPointF(1600, 761));
    runTask(c->dragEnd());
    EXPECT_EQ(window.rect, QRectF(QPointF(1440, 561), QPointF(1660, 761)));
    EXPECT_DOUBLE_EQ(c->settings.anchorX, 1660);
    EXPECT_DOUBLE_EQ(c->settings.anchorY, 761);
}
