// Before Xlib, whose None and Bool macros clash with it.
#include <gtest/gtest.h>

#include "host/x11/hotkey_source.h"
#include "host/x11/input_synth.h"
#include "host/x11/x_connection.h"
#include "tests/support/input_wait.h"

#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>


using namespace quib;

namespace {

// Another X client that takes Super+Alt+O for itself first.
class OtherClientGrab {
public:
    OtherClientGrab()
    {
        keycode_ = XKeysymToKeycode(x_.display(), XK_o);
        XGrabKey(x_.display(), keycode_, Mod4Mask | Mod1Mask, x_.root(), False, GrabModeAsync, GrabModeAsync);
        XSync(x_.display(), False);
    }
    ~OtherClientGrab()
    {
        XUngrabKey(x_.display(), keycode_, Mod4Mask | Mod1Mask, x_.root());
        XSync(x_.display(), False);
    }

private:
    XConnection x_;
    int keycode_ = 0;
};

class X11HotkeySourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(input_->trusted());
        hotkeys_->setOnPressed([this](int id) { pressed_.push_back(id); });
    }

    void press(const QStringList& mods) { EXPECT_TRUE(test::pressKey(*input_, QStringLiteral("o"), mods)); }
    void pressId(int id)
    {
        press(id == 1 ? QStringList{QStringLiteral("cmd"), QStringLiteral("shift")}
                      : QStringList{QStringLiteral("cmd"), QStringLiteral("option")});
    }

    // The ids that pressing `mods` produced. Presses of the registered combinations follow as
    // markers: events come in order, so once the markers are back the answer is complete.
    // The markers are chosen so that no wrong id could pass for one of them.
    std::vector<int> pressThenMark(const QStringList& mods, const std::vector<int>& markers = {1, 2})
    {
        pressed_.clear();
        press(mods);
        for (int id : markers)
            pressId(id);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return pressed_.size() >= markers.size()
                   && std::equal(markers.rbegin(), markers.rend(), pressed_.rbegin());
        }, 5000));
        return {pressed_.begin(), pressed_.end() - std::min(pressed_.size(), markers.size())};
    }

    // Waits for exactly `ids` after pressing `mods`.
    bool pressAndExpect(const QStringList& mods, const std::vector<int>& ids)
    {
        pressed_.clear();
        press(mods);
        return QTest::qWaitFor([&] { return pressed_ == ids; }, 5000);
    }

    std::unique_ptr<InputSynth> input_ = makeX11InputSynth();
    std::unique_ptr<HotkeySource> hotkeys_ = makeX11HotkeySource();
    std::vector<int> pressed_;
};

} // namespace

TEST_F(X11HotkeySourceTest, ReportsEachCombinationByIdOnce)
{
    ASSERT_TRUE(hotkeys_->registerHotkeys());
    ASSERT_TRUE(hotkeys_->registerHotkeys());   // once only: no second grab, one event per press

    EXPECT_EQ(pressThenMark({QStringLiteral("cmd"), QStringLiteral("shift")}), std::vector<int>{1});
    EXPECT_EQ(pressThenMark({QStringLiteral("option"), QStringLiteral("cmd")}), std::vector<int>{2});
    EXPECT_EQ(pressThenMark({QStringLiteral("cmd")}), std::vector<int>{});
    EXPECT_EQ(pressThenMark({QStringLiteral("shift")}), std::vector<int>{});
    EXPECT_EQ(pressThenMark({QStringLiteral("cmd"), QStringLiteral("shift"), QStringLiteral("ctrl")}),
              std::vector<int>{});
}

TEST_F(X11HotkeySourceTest, AfterUnregisterPressesSendNothingUntilRegisteredAgain)
{
    ASSERT_TRUE(hotkeys_->registerHotkeys());
    hotkeys_->unregisterHotkeys();

    // Nobody holds the combinations now: they reach the focused window instead. A second source
    // stands in as the marker's receiver.
    auto marker = makeX11HotkeySource();
    std::vector<int> markerIds;
    marker->setOnPressed([&](int id) { markerIds.push_back(id); });
    ASSERT_TRUE(marker->registerHotkeys());
    pressed_.clear();
    ASSERT_TRUE(test::pressKey(*input_, QStringLiteral("o"), {QStringLiteral("cmd"), QStringLiteral("option")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return markerIds == std::vector<int>{2}; }, 5000));
    EXPECT_TRUE(pressed_.empty());
    marker->unregisterHotkeys();

    ASSERT_TRUE(hotkeys_->registerHotkeys());
    EXPECT_TRUE(pressAndExpect({QStringLiteral("cmd"), QStringLiteral("option")}, {2}));
}

TEST_F(X11HotkeySourceTest, CombinationHeldByAnotherClientFailsAloneAndIsNotRetried)
{
    {
        OtherClientGrab other;
        EXPECT_FALSE(hotkeys_->registerHotkeys());
        // Only id 2 could come wrongly here, so id 1 alone marks the end.
        EXPECT_EQ(pressThenMark({QStringLiteral("cmd"), QStringLiteral("alt")}, {1}), std::vector<int>{});
        EXPECT_TRUE(pressAndExpect({QStringLiteral("cmd"), QStringLiteral("shift")}, {1}));
        EXPECT_TRUE(hotkeys_->registerHotkeys());   // registered already, even if partly
    }
    // The other client let go, but nothing is retried until unregister.
    EXPECT_EQ(pressThenMark({QStringLiteral("cmd"), QStringLiteral("alt")}, {1}), std::vector<int>{});
    hotkeys_->unregisterHotkeys();
    EXPECT_TRUE(hotkeys_->registerHotkeys());
    EXPECT_EQ(pressThenMark({QStringLiteral("cmd"), QStringLiteral("alt")}), std::vector<int>{2});
}

namespace {

// Keys held down and let go separately through XTest, as a hand would.
class Keys {
public:
    void down(unsigned long keysym) { fake(keysym, true); }
    void up(unsigned long keysym) { fake(keysym, false); }
    // The server repeats a held key quickly, so that a test sees the repeats it must ignore.
    void repeatFast() { XkbSetAutoRepeatRate(x_.display(), XkbUseCoreKbd, 80, 20); }
    void repeatAsUsual() { XkbSetAutoRepeatRate(x_.display(), XkbUseCoreKbd, 660, 40); }

private:
    void fake(unsigned long keysym, bool press)
    {
        XTestFakeKeyEvent(x_.display(), XKeysymToKeycode(x_.display(), keysym), press ? True : False, CurrentTime);
        XFlush(x_.display());
    }
    XConnection x_;
};

} // namespace

TEST_F(X11HotkeySourceTest, HoldingTheWakeKeysIsOnePressAndLettingGoIsOneRelease)
{
    std::vector<int> released;
    hotkeys_->setOnReleased([&](int id) { released.push_back(id); });
    ASSERT_TRUE(hotkeys_->registerHotkeys());
    Keys keys;
    keys.repeatFast();
    // Let go of the modifiers first or of the O first: either way the hold ends with the O.
    for (const bool modifiersFirst : {false, true}) {
        pressed_.clear();
        released.clear();
        keys.down(XK_Super_L);
        keys.down(XK_Shift_L);
        keys.down(XK_o);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed_.empty(); }, 5000));
        QTest::qWait(400); // the server repeats the O meanwhile
        EXPECT_EQ(pressed_, std::vector<int>{1});
        EXPECT_TRUE(released.empty());
        if (modifiersFirst) {
            keys.up(XK_Shift_L);
            keys.up(XK_Super_L);
            QTest::qWait(100);
            EXPECT_TRUE(released.empty());
            keys.up(XK_o);
        } else {
            keys.up(XK_o);
            keys.up(XK_Shift_L);
            keys.up(XK_Super_L);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return released == std::vector<int>{1}; }, 5000)) << modifiersFirst;
        QTest::qWait(100);
        EXPECT_EQ(pressed_, std::vector<int>{1});
        EXPECT_EQ(released, std::vector<int>{1});
    }
    keys.repeatAsUsual();
    // Another O, without the combination, is let go unseen.
    released.clear();
    EXPECT_EQ(pressThenMark({QStringLiteral("shift")}, {2}), std::vector<int>{});
    EXPECT_TRUE(QTest::qWaitFor([&] { return released == std::vector<int>{2}; }, 5000)); // the marker's own
}
