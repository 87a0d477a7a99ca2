// Quib's overlay window on a real headless GNOME Shell (with_gnome.sh): an X11 window on the
// shell's XWayland, over another application's window, a Wayland client, driven with a pointer
// and keys that go through mutter as a user's would. Skips where GNOME Shell is not installed.
#include "host/main_window.h"
#include "host/wayland/portal_input_synth.h"
#include "host/wayland/portal_screen_source.h"
#include "host/window_shaper.h"
#include "host/x11/x11_window_shape.h"
#include "tests/support/input_wait.h"
#include "tests/support/mutter_hand.h"
#include "tests/support/other_app.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quib;

namespace {

// What Quib draws in its window: a disc in one corner, repainted on every frame as an animated
// character is; the rest of the window is transparent.
class Disc : public QWidget {
public:
    explicit Disc(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        connect(&frames_, &QTimer::timeout, this, [this] {
            ++frame_;
            update();
        });
        frames_.start(33);
    }
    static constexpr QRect kDisc{260, 260, 120, 120};
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xf0, 0x80 + frame_ % 40, 0x30));
        painter.drawEllipse(kDisc);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }

private:
    QTimer frames_;
    int frame_ = 0;
};

class NoOwnWindows final : public OwnWindows {
public:
    std::vector<unsigned long> hide() override { return {}; }
    void restore() override {}
};

// The whole screen, Quib included, as a picture in QUIB_SHOTS_DIR (for looking; nothing without
// it).
void shot(const QString& name)
{
    const QString dir = qEnvironmentVariable("QUIB_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    PortalScreenSource source(QDBusConnection::sessionBus(), std::make_unique<NoOwnWindows>(),
                              std::chrono::milliseconds(0));
    std::optional<GrabOutcome> outcome;
    source.grab([&](GrabOutcome o) { outcome = std::move(o); });
    if (QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
        if (const auto* picture = std::get_if<Screenshot>(&*outcome))
            picture->image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class GnomeDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* missing = std::getenv("QUIB_DESKTOP_MISSING"))
            GTEST_SKIP() << missing;
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        hand.emplace();
        hand->key(0xff1b); // the shell starts in its overview: Escape puts the windows back
        QTest::qWait(500);

        // The other application is a Wayland client, as most are on GNOME.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "wayland");
        other.emplace(QStringLiteral("Notas"), QRect(0, 0, 1440, 860));
        qputenv("QT_QPA_PLATFORM", platform);
        ASSERT_TRUE(other->waitReady(20000));
        QTest::qWait(500);
        hand->click(300, 300); // the user works in it
        ASSERT_TRUE(QTest::qWaitFor([&] { return other->focused(); }, 5000));

        window.resize(400, 400);
        window.move(1000, 420);
        disc = new Disc(&window);
        disc->setGeometry(window.rect());
        window.setOverlay(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
        QTest::qWait(1000);
    }

    std::optional<test::MutterHand> hand;
    std::optional<test::OtherApp> other;
    host::MainWindow window;
    X11WindowShape shape;
    WindowShaper shaper{window, shape};
    Disc* disc = nullptr;
};

} // namespace

TEST_F(GnomeDesktop, ClicksOnTheEmptyPartOfQuibsWindowReachTheWindowBelowAndKeepItsKeyboard)
{
    // Eight places of Quib's window where it draws nothing, all over the application below.
    const QPoint origin = window.geometry().topLeft();
    const QPoint empty[] = {{20, 20}, {200, 40}, {380, 20}, {40, 200}, {200, 200}, {380, 150}, {60, 380}, {150, 330}};
    const int before = other->clicks();
    for (const QPoint& at : empty) {
        hand->click(origin.x() + at.x(), origin.y() + at.y());
        QTest::qWait(250);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->clicks() - before == 8; }, 5000))
        << other->clicks() - before << " of 8 clicks reached the window below";
    shot(QStringLiteral("gnome_after_clicks_beside_quib"));
    EXPECT_EQ(disc->presses, 0);
    EXPECT_TRUE(other->focused());
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
}

TEST_F(GnomeDesktop, AClickOnQuibItselfIsQuibsAndLeavesTheKeyboardWhereItWas)
{
    const QPoint centre = window.geometry().topLeft() + Disc::kDisc.center();
    hand->click(centre.x(), centre.y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return disc->presses == 1; }, 5000));
    QTest::qWait(500);
    EXPECT_TRUE(other->focused());
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    // Keys the user types go on reaching the application.
    hand->key('k');
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->typed().endsWith(QLatin1Char('k')); }, 5000))
        << qPrintable(other->typed());
}

TEST_F(GnomeDesktop, QuibTakesTheKeyboardWhenItsInputRowOpens)
{
    window.activate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !other->focused(); }, 5000));
}

// A click through the desktop's remote desktop portal is told done only when GNOME took it, and
// it then reaches the application; the user answers GNOME's question as a user would.
TEST_F(GnomeDesktop, APortalClickToldDoneReachesTheApplication)
{
    PortalInputSynth input(QDBusConnection::sessionBus(), {});
    std::optional<std::pair<bool, QString>> answer;
    input.requestAccess([&](bool allowed, const QString& reason) { answer = std::pair(allowed, reason); });
    QTest::qWait(2500); // the shell's dialog
    shot(QStringLiteral("gnome_remote_desktop_dialog"));
    // "Allow remote interaction" on, then Share: Tab, Space, Shift+Tab, Shift+Tab, Return, each
    // once the dialog has taken the one before.
    const auto press = [&](uint keysym, bool shift = false) {
        if (shift)
            hand->keyDown(0xffe1, true);
        hand->key(keysym);
        if (shift)
            hand->keyDown(0xffe1, false);
        QTest::qWait(300);
    };
    press(0xff09);
    press(0x20);
    press(0xff09, true);
    press(0xff09, true);
    QTest::qWait(500);
    shot(QStringLiteral("gnome_remote_desktop_dialog_answered"));
    press(0xff0d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    ASSERT_TRUE(answer->first) << qPrintable(answer->second);

    const int before = other->clicks();
    const InputOutcome click = test::clickAt(input, 400, 500);
    if (click) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return other->clicks() == before + 1; }, 5000))
            << "a click told done never reached the application";
    } else {
        // Not done: then it must not have reached it either, and say why.
        QTest::qWait(1000);
        EXPECT_EQ(other->clicks(), before);
        ADD_FAILURE() << "GNOME took no click: " << qPrintable(inputFailureCode(*click.failure)) << " "
                      << qPrintable(click.detail);
    }
}
