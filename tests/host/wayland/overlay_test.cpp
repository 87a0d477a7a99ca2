// Quib's window as a layer surface on a real headless compositor that offers the layer shell, one
// program per desktop (TEST_DESKTOP "sway": with_sway.sh; "kwin": with_kwin.sh): over another
// application's window, a native Wayland client, driven by a pointer and keys that go through
// the compositor as a user's would (sway: a virtual pointer and keyboard; KWin: its remote
// desktop portal). What the compositor shows is read back from its screen pictures.
#include "host/main_window.h"
#include "host/wayland/layer_surface.h"
#include "host/wayland/portal_input_synth.h"
#include "host/wayland/portal_screen_source.h"
#include "host/wayland/wayland_window_shape.h"
#include "host/window_shaper.h"
#include "tests/host/wayland/wlr_hand.h"
#include "tests/host/wayland/animated_disc.h"
#include "tests/support/input_wait.h"
#include "tests/support/other_app.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace quib;
using namespace quib::test;

namespace {

const QString kDesktop = QStringLiteral(TEST_DESKTOP);
constexpr QSize kScreen{1440, 900};
// Where the placement puts the overlay: 14 px in from the screen's bottom-right corner.
const QRect kPlace{1440 - 14 - 400, 900 - 14 - 400, 400, 400};


// The screen as the compositor shows it, through its Screenshot portal; saved into
// QUIB_SHOTS_DIR too, for looking, when that is set.
QImage screen(const QString& name)
{
    PortalScreenSource source(QDBusConnection::sessionBus(), std::make_unique<NoOwnWindows>(),
                              std::chrono::milliseconds(0));
    std::optional<GrabOutcome> outcome;
    source.grab([&](GrabOutcome o) { outcome = std::move(o); });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 20000))
        return {};
    const auto* picture = std::get_if<Screenshot>(&*outcome);
    if (!picture)
        return {};
    if (const QString dir = qEnvironmentVariable("QUIB_SHOTS_DIR"); !dir.isEmpty())
        picture->image.save(dir + QStringLiteral("/%1_%2.png").arg(kDesktop, name));
    return picture->image;
}

bool isWhite(QRgb pixel)
{
    return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240;
}

bool isDisc(QRgb pixel)
{
    return qRed(pixel) > 220 && qGreen(pixel) > 80 && qGreen(pixel) < 140 && qBlue(pixel) < 90;
}

// The windows sway tiles or floats, by their process; empty elsewhere.
QList<qint64> swayWindowPids()
{
    QList<qint64> pids;
    if (kDesktop != QLatin1String("sway"))
        return pids;
    const QStringList sockets =
        QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).entryList({QStringLiteral("sway-ipc.*.sock")});
    if (sockets.isEmpty())
        return pids;
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"),
                  {QStringLiteral("-s"), qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + sockets.first(),
                   QStringLiteral("-t"), QStringLiteral("get_tree")});
    swaymsg.waitForFinished(5000);
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (node.contains(QStringLiteral("pid")))
            pids << node.value(QStringLiteral("pid")).toInteger();
        for (const char* children : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
                walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object());
    return pids;
}

// The user's hand: sway's virtual pointer and keyboard, or KWin's remote desktop portal.
class Hand {
public:
    Hand()
    {
        if (kDesktop == QLatin1String("sway")) {
            wlr_.emplace(kScreen.width(), kScreen.height());
            return;
        }
        portal_.emplace(QDBusConnection::sessionBus(), RestoreTokenStore{});
        std::optional<bool> granted;
        portal_->requestAccess([&](bool ok, const QString&) { granted = ok; });
        if (!QTest::qWaitFor([&] { return granted.has_value(); }, 30000) || !*granted)
            throw std::runtime_error("the remote desktop portal gave no input");
    }
    void click(QPoint at)
    {
        if (wlr_)
            wlr_->click(at.x(), at.y());
        else
            ASSERT_TRUE(test::clickAt(*portal_, at.x(), at.y()));
        QTest::qWait(300);
    }
    void type(const QString& text)
    {
        if (wlr_)
            ASSERT_TRUE(wlr_->type(text));
        else
            ASSERT_TRUE(test::typeText(*portal_, text));
        QTest::qWait(300);
    }

private:
    std::optional<test::WlrHand> wlr_;
    std::optional<PortalInputSynth> portal_;
};

class LayerOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* missing = std::getenv("QUIB_DESKTOP_MISSING"))
            GTEST_SKIP() << missing;
        ASSERT_EQ(QGuiApplication::platformName(), "wayland");
        hand.emplace();
        other.emplace(QStringLiteral("Notas"), QRect(QPoint(), kScreen));
        ASSERT_TRUE(other->waitReady(20000));
        QTest::qWait(700);
        hand->click({300, 300}); // the user works in it
        ASSERT_TRUE(QTest::qWaitFor([&] { return other->focused(); }, 5000));

        ASSERT_NE(window.layerSurface(), nullptr);
        window.setOverlay(true);
        window.setGeometry(kPlace); // as the app places it, once in overlay mode
        disc = new AnimatedDisc(&window);
        disc->setGeometry(window.rect());
        field = new QLineEdit(&window);
        field->setGeometry(10, 10, 200, 32);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
        QTest::qWait(1000);
    }

    std::optional<Hand> hand;
    std::optional<test::OtherApp> other;
    host::MainWindow window;
    std::unique_ptr<WindowShape> shape = makeWaylandWindowShape();
    WindowShaper shaper{window, *shape};
    AnimatedDisc* disc = nullptr;
    QLineEdit* field = nullptr;
};

} // namespace

TEST_F(LayerOverlay, ShowsInItsCornerAboveTheApplicationWithoutBeingItsWindow)
{
    const QImage shown = screen(QStringLiteral("overlay_in_its_corner"));
    ASSERT_FALSE(shown.isNull());
    const QPoint disc = kPlace.topLeft() + AnimatedDisc::kDisc.center();
    EXPECT_TRUE(isDisc(shown.pixel(disc))) << Qt::hex << shown.pixel(disc);
    // Beside the disc, and all round the window, the application shows.
    for (const QPoint& at : {kPlace.topLeft() + QPoint(150, 200), kPlace.topLeft() + QPoint(380, 100),
                             kPlace.topLeft() - QPoint(20, 20), disc - QPoint(120, 0)})
        EXPECT_TRUE(isWhite(shown.pixel(at))) << at.x() << "," << at.y() << " " << Qt::hex << shown.pixel(at);
    EXPECT_FALSE(swayWindowPids().contains(QCoreApplication::applicationPid()));
    EXPECT_EQ(window.layerSurface()->placed(), kPlace);
}

// Hidden (as for a screen picture without it) and shown again, it is back where it was, over
// the application, and a click on it is still its own.
TEST_F(LayerOverlay, ComesBackInItsCornerAfterBeingHidden)
{
    const QPoint disc = kPlace.topLeft() + AnimatedDisc::kDisc.center();
    for (int round = 0; round < 3; ++round) {
        window.hide();
        QTest::qWait(300);
        const QImage hidden = screen(QStringLiteral("overlay_hidden"));
        ASSERT_FALSE(hidden.isNull());
        EXPECT_TRUE(isWhite(hidden.pixel(disc))) << round;
        window.show();
        QElapsedTimer since;
        since.start();
        QImage shown;
        while (since.elapsed() < 5000 && (shown.isNull() || !isDisc(shown.pixel(disc))))
            shown = screen(QStringLiteral("overlay_shown_again"));
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(isDisc(shown.pixel(disc))) << round << " " << Qt::hex << shown.pixel(disc);
    }
    hand->click(disc);
    EXPECT_TRUE(QTest::qWaitFor([&] { return this->disc->presses == 1; }, 5000));
}

TEST_F(LayerOverlay, ClicksOnItsEmptyPartReachTheApplicationAndQuibsOwnLeaveItTheKeyboard)
{
    const int before = other->clicks();
    for (const QPoint& at : {QPoint(200, 200), QPoint(380, 60), QPoint(40, 380)})
        hand->click(kPlace.topLeft() + at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->clicks() - before == 3; }, 5000))
        << other->clicks() - before << " of 3 clicks reached the application";
    EXPECT_EQ(disc->presses, 0);

    hand->click(kPlace.topLeft() + AnimatedDisc::kDisc.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return disc->presses == 1; }, 5000));
    EXPECT_EQ(other->clicks() - before, 3);
    EXPECT_FALSE(window.layerSurface()->keyboard());
    // KWin 5.27 makes any layer surface that is clicked the active window, whatever keyboard it
    // asked for (later KWin releases ask the surface first): there the keys follow the click.
    if (kDesktop == QLatin1String("kwin"))
        return;
    hand->type(QStringLiteral("k"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->typed().endsWith(QLatin1Char('k')); }, 5000))
        << qPrintable(other->typed());
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(LayerOverlay, TheInputRowTakesTheKeysAndGivesThemBackOnceClosed)
{
    window.activate(); // as the input row opens
    field->setFocus();
    hand->type(QStringLiteral("hola"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QLatin1String("hola"); }, 5000))
        << qPrintable(field->text());
    EXPECT_EQ(QGuiApplication::focusWindow(), window.windowHandle());
    EXPECT_FALSE(other->typed().contains(QLatin1String("hola")));
    screen(QStringLiteral("overlay_input_row"));

    // The row closes: hidden, and the window takes the size of what it shows next.
    field->hide();
    window.resize(400, 360);
    EXPECT_FALSE(window.layerSurface()->keyboard());
    hand->click({300, 300});
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->focused(); }, 5000));
    hand->type(QStringLiteral("z"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->typed().endsWith(QLatin1Char('z')); }, 5000))
        << qPrintable(other->typed());
    EXPECT_EQ(field->text(), QLatin1String("hola"));
}

// Quib's environment for the real program: a private home, as a new user's (setup first) or as
// one who finished it (the stand-in model server installed as the engine).
QProcessEnvironment programEnvironment(const QTemporaryDir& home, bool ready)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.remove(QLatin1String(folder));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT")); // the program's own business
    if (!ready)
        return environment;
    const QDir root(home.path());
    root.mkpath(QStringLiteral(".config/VelmoraQuib"));
    QFile settings(root.filePath(QStringLiteral(".config/VelmoraQuib/VelmoraQuib.ini")));
    settings.open(QIODevice::WriteOnly);
    settings.write(
        "[General]\nname=Ana\nonboarded=true\nmodelId=lite\nvoiceV=2\nspeak=false\nlisten=false\nwander=false\n");
    settings.close();
    const QString ai = root.filePath(QStringLiteral(".local/share/VelmoraQuib/VelmoraQuib/ai"));
    QDir().mkpath(ai + QStringLiteral("/models"));
    QFile model(ai + QStringLiteral("/models/qwen2.5-1.5b-instruct-q4_k_m.gguf")); // the lighter model, sparse
    model.open(QIODevice::WriteOnly);
    model.resize(1117320736);
    model.close();
    const QString engine = ai + QStringLiteral("/engine-b12651/llama-b12651");
    QDir().mkpath(engine);
    QFile::link(QStringLiteral(QUIB_STANDIN_SERVER), engine + QStringLiteral("/llama-server"));
    QFile replies(root.filePath(QStringLiteral("replies.json")));
    replies.open(QIODevice::WriteOnly);
    replies.write("[]");
    replies.close();
    environment.insert(QStringLiteral("QUIB_STANDIN_REPLIES"), replies.fileName());
    return environment;
}

// The real program over an application filling the screen; ended with the test.
class LayerOverlayProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* missing = std::getenv("QUIB_DESKTOP_MISSING"))
            GTEST_SKIP() << missing;
        other.emplace(QStringLiteral("Notas"), QRect(QPoint(), kScreen));
        ASSERT_TRUE(other->waitReady(20000));
    }
    void TearDown() override
    {
        if (quib.state() == QProcess::NotRunning)
            return;
        quib.terminate();
        if (!quib.waitForFinished(10000))
            quib.kill();
    }
    // Starts it as a new user (`setUp` false) or as one who went through the setup.
    void start(bool setUp)
    {
        quib.setProcessEnvironment(programEnvironment(home, setUp));
        quib.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        quib.start(QStringLiteral(QUIB_PROGRAM), {});
        ASSERT_TRUE(quib.waitForStarted());
    }

    std::optional<test::OtherApp> other;
    QTemporaryDir home;
    QProcess quib;
};

// The real program, started as from a user's session that sets QT_QPA_PLATFORM=wayland for every
// program: its first window (the setup card, 600 × 760 in the middle) is an overlay too, not a
// window the compositor tiles.
TEST_F(LayerOverlayProgram, AWaylandPlatformForEveryProgramStillGivesAnOverlay)
{
    start(false);
    const QRect card((kScreen.width() - 600) / 2, (kScreen.height() - 760) / 2, 600, 760);
    // The card's face is warm cream, not the application's white.
    const auto cardShows = [&](const QImage& shown) {
        return !shown.isNull() && !isWhite(shown.pixel(card.center())) && qRed(shown.pixel(card.center())) > 200 &&
               qBlue(shown.pixel(card.center())) < qRed(shown.pixel(card.center()));
    };
    QImage shown;
    for (int i = 0; i < 20 && !cardShows(shown); ++i) {
        QTest::qWait(1000);
        shown = screen(QStringLiteral("program_setup_card"));
    }
    EXPECT_TRUE(cardShows(shown));
    // Where it should be: the application shows just outside the card, above and to the left.
    EXPECT_TRUE(isWhite(shown.pixel(card.topLeft() - QPoint(30, 30))));
    EXPECT_TRUE(isWhite(shown.pixel(card.center().x(), card.top() - 30)));
    EXPECT_FALSE(swayWindowPids().contains(quib.processId()));
}

// Once set up, the real program shows Quib in the lower-right corner over the application, and
// nothing of it anywhere else.
TEST_F(LayerOverlayProgram, ShowsQuibInTheCornerOnceSetUp)
{
    start(true);
    // The character's outline is a deep orange; the corner holds it, the rest is the application.
    const QRect corner(kScreen.width() - 260, kScreen.height() - 260, 260, 260);
    const auto outlineIn = [](const QImage& shown, const QRect& area) {
        int found = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2) {
                const QRgb p = shown.pixel(x, y);
                found += qRed(p) > 170 && qGreen(p) > 50 && qGreen(p) < 120 && qBlue(p) < 60;
            }
        return found;
    };
    QImage shown;
    for (int i = 0; i < 30 && (shown.isNull() || outlineIn(shown, corner) < 20); ++i) {
        QTest::qWait(1000);
        shown = screen(QStringLiteral("program_ready_in_its_corner"));
    }
    ASSERT_FALSE(shown.isNull());
    EXPECT_GE(outlineIn(shown, corner), 20);
    EXPECT_EQ(outlineIn(shown, QRect(QPoint(), kScreen - QSize(260, 260))), 0);
    EXPECT_FALSE(swayWindowPids().contains(quib.processId()));
}
