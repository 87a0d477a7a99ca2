// Quib's overlay window on a real headless GNOME Shell (with_gnome.sh): an X11 window on the
// shell's XWayland, over another application's window, a Wayland client, driven with a pointer
// and keys that go through mutter as a user's would. Skips where GNOME Shell is not installed.
#include "app/components/quib_pill.h"
#include "app/screens/character_area.h"
#include "host/main_window.h"
#include "host/wayland/accessible_windows.h"
#include "host/wayland/portal_input_synth.h"
#include "host/wayland/portal_screen_source.h"
#include "host/wayland/wayland_backend.h"
#include "host/window_shaper.h"
#include "host/x11/x11_window_shape.h"
#include "tests/host/wayland/animated_disc.h"
#include "tests/support/input_wait.h"
#include "tests/support/mutter_hand.h"
#include "tests/support/other_app.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quib;
using namespace quib::test;

namespace {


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

        // The other application is a Wayland client, as most are on GNOME, and tells the
        // accessibility tree about its windows, as GTK applications always do.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        other.emplace(QStringLiteral("Notas"), QRect(0, 0, 1440, 860));
        qputenv("QT_QPA_PLATFORM", platform);
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        ASSERT_TRUE(other->waitReady(20000));
        QTest::qWait(500);
        hand->click(300, 300); // the user works in it
        ASSERT_TRUE(QTest::qWaitFor([&] { return other->focused(); }, 5000));

        window.resize(400, 400);
        window.move(1000, 420);
        disc = new AnimatedDisc(&window);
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
    AnimatedDisc* disc = nullptr;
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
    const QPoint centre = window.geometry().topLeft() + AnimatedDisc::kDisc.center();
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

// Input through the desktop's remote desktop portal: nothing is asked until an act needs it;
// then GNOME asks (the user answers as a user would, "Allow remote interaction" switched on),
// and a click and typing told done reach the application.
TEST_F(GnomeDesktop, PortalInputAsksOnlyWhenNeededAndAClickAndTypingReachTheApplication)
{
    PortalInputSynth input(QDBusConnection::sessionBus(), {});
    EXPECT_EQ(test::clickAt(input, 400, 500).failure, InputFailure::NotAsked);
    QTest::qWait(1500);
    shot(QStringLiteral("gnome_no_dialog_before_asked"));
    std::optional<InputOutcome> answer;
    input.requestInput([&](const InputOutcome& outcome) { answer = outcome; });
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
    ASSERT_TRUE(*answer) << qPrintable(answer->detail);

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
    EXPECT_TRUE(test::typeText(input, QStringLiteral("hola")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->typed().endsWith(QStringLiteral("hola")); }, 5000))
        << qPrintable(other->typed());
}

// Answered without "Allow remote interaction": a session with no devices, told as such, and the
// next request asks again (GNOME shows its dialog again) rather than keeping the useless one.
TEST_F(GnomeDesktop, ASharedScreenWithoutRemoteInteractionIsToldAsNoDevices)
{
    PortalInputSynth input(QDBusConnection::sessionBus(), {});
    for (int round = 0; round < 2; ++round) {
        std::optional<InputOutcome> answer;
        input.requestInput([&](const InputOutcome& outcome) { answer = outcome; });
        QTest::qWait(2500);
        // Share with the switch left off: Shift+Tab from the monitor list, then Return.
        hand->keyDown(0xffe1, true);
        hand->key(0xff09);
        hand->keyDown(0xffe1, false);
        QTest::qWait(300);
        hand->key(0xff0d);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000)) << "round " << round;
        EXPECT_EQ(answer->failure, InputFailure::NoDevices) << "round " << round;
        EXPECT_FALSE(input.trusted());
        EXPECT_EQ(test::pressKey(input, QStringLiteral("a"), {}).failure, InputFailure::NotAsked);
    }
}

// GNOME tells no program which window is in front: the accessibility tree does, and the
// application is named as its desktop entry names it. Nothing can raise it but the user.
TEST_F(GnomeDesktop, TheApplicationInFrontComesFromTheTreeAndOnlyTheUserBringsItBack)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("applications")));
    QFile entry(data.path() + QStringLiteral("/applications/org.example.Notas.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Bloc de notas\nExec=notas\nStartupWMClass=Notas\n");
    entry.close();
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    const std::unique_ptr<ActiveWindowTracker> tracker = makeWaylandActiveWindowTracker();
    const std::unique_ptr<WindowFocus> focus = makeWaylandWindowFocus();
    EXPECT_FALSE(focus->raisesOthers());
    bool refreshed = false;
    tracker->refresh([&] { refreshed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 5000));
    const std::optional<ExternalWindow> front = tracker->lastExternalWindow();
    ASSERT_TRUE(front);
    EXPECT_NE(front->window, kKeyboardElsewhere);
    EXPECT_EQ(front->app, QStringLiteral("Bloc de notas"));
    EXPECT_EQ(front->title, QStringLiteral("Notas"));

    const auto inFront = [&] {
        std::optional<bool> answer;
        focus->focus(front->window, std::chrono::milliseconds(1000), [&](bool focused) { answer = focused; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        return answer.value_or(false);
    };
    EXPECT_TRUE(inFront());
    // Quib's input row takes the keyboard: the application is no longer in front, and asking
    // for it does not make it so.
    window.activate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other->focused(); }, 5000));
    EXPECT_FALSE(inFront());
    EXPECT_FALSE(other->focused());
    // The user brings it back.
    hand->click(300, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->focused(); }, 5000));
    EXPECT_TRUE(inFront());
    qputenv("XDG_DATA_HOME", dataHome);
}

// The buttons that show while the pointer is over Quib fade when it leaves over a native
// window, also through the part of Quib's window that lets the pointer through.
// Open fault, so not run: on GNOME 43's XWayland, once the pointer goes from Quib's drawn part
// onto a Wayland window, Quib's window gets no leave at all and the X pointer stays where it was,
// so the buttons stay. It passed at times (a leave came), never reliably; run it with
// --gtest_also_run_disabled_tests.
TEST_F(GnomeDesktop, DISABLED_TheHoverButtonsFadeWhenThePointerLeavesOverANativeWindow)
{
    disc->hide();
    auto* area = new CharacterArea({}, &window);
    area->setGeometry(window.rect());
    area->show();
    QTest::qWait(1500);
    const QPoint quib = area->pill()->mapToGlobal(area->pill()->rect().center());
    hand->moveTo(quib.x(), quib.y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->isHovered() && area->buttonsOpacity() == 1.0; }, 5000));
    shot(QStringLiteral("gnome_hover_buttons_shown"));
    struct Leaves : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Leave)
                ++count;
            return false;
        }
    } leaves;
    area->installEventFilter(&leaves);
    // Over the application below, as a hand moves: through the edge of Quib's window.
    for (int step = 1; step <= 10; ++step) {
        hand->moveTo(quib.x() + (300 - quib.x()) * step / 10.0, quib.y() + (300 - quib.y()) * step / 10.0);
        QTest::qWait(30);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !area->isHovered() && area->buttonsOpacity() == 0.0; }, 5000))
        << "hovered " << area->isHovered() << ", buttons at " << area->buttonsOpacity() << ", screen "
        << qPrintable(QGuiApplication::primaryScreen()->name()) << ", pointer " << QCursor::pos().x() << ","
        << QCursor::pos().y() << ", area " << area->mapToGlobal(QPoint()).x() << "," << area->mapToGlobal(QPoint()).y()
        << ", leaves " << leaves.count;
    shot(QStringLiteral("gnome_hover_buttons_faded"));
}

// The first look: GNOME asks once whether applications may take screenshots (the answer the
// launcher pre-sets is taken back for it); once allowed, the picture shows Quib drawn over the
// native window, and the next look is not asked about.
TEST_F(GnomeDesktop, TheFirstLookIsAskedOnceAndShowsQuibOverTheNativeWindow)
{
    QDBusMessage forget = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                         QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                                                         QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                         QStringLiteral("Delete"));
    forget.setArguments({QStringLiteral("screenshot"), QStringLiteral("screenshot")});
    const QDBusMessage forgotten = QDBusConnection::sessionBus().call(forget, QDBus::Block, 5000);
    ASSERT_NE(forgotten.type(), QDBusMessage::ErrorMessage) << qPrintable(forgotten.errorMessage());

    PortalScreenSource source(QDBusConnection::sessionBus(), std::make_unique<NoOwnWindows>(),
                              std::chrono::milliseconds(0));
    EXPECT_FALSE(source.granted());
    std::optional<std::pair<bool, QString>> answer;
    source.requestAccess([&](bool allowed, const QString& reason) { answer = std::pair(allowed, reason); });
    QTest::qWait(2500); // the shell's question, "Deny" focused
    ASSERT_FALSE(answer.has_value()) << "GNOME did not ask";
    hand->key(0xff09); // to "Allow"
    QTest::qWait(300);
    hand->key(0xff0d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    ASSERT_TRUE(answer->first) << qPrintable(answer->second);
    EXPECT_TRUE(source.granted());

    std::optional<GrabOutcome> outcome;
    source.grab([&](GrabOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000)); // no question this time
    const auto* picture = std::get_if<Screenshot>(&*outcome);
    ASSERT_NE(picture, nullptr);
    const QImage image = picture->image;
    const QString dir = qEnvironmentVariable("QUIB_SHOTS_DIR");
    if (!dir.isEmpty())
        image.save(dir + QStringLiteral("/gnome_first_look_after_question.png"));
    const qreal scale = image.width() / qreal(QGuiApplication::primaryScreen()->size().width());
    const QPoint discCentre = window.geometry().topLeft() + AnimatedDisc::kDisc.center();
    const QColor onQuib = image.pixelColor((QPointF(discCentre) * scale).toPoint());
    const QColor beside = image.pixelColor((QPointF(300, 300) * scale).toPoint());
    EXPECT_GT(onQuib.red(), 200);
    EXPECT_LT(onQuib.blue(), 100) << "Quib's disc is not drawn over the application";
    EXPECT_GT(beside.blue(), 200) << "the application is not seen beside Quib";
}
