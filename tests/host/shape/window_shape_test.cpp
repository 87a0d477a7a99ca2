// Quib's real overlay in the host's window on the test's X server, over a window of ours that
// fills the screen: what of Quib's window shows and takes clicks, with and without a compositing
// manager, in each window mode.
#include "app/app.h"
#include "app/components/bubble.h"
#include "app/components/quib_pill.h"
#include "app/controller/quib_controller.h"
#include "app/platform/screen_info.h"
#include "app/platform/window_manager.h"
#include "app/screens/character_area.h"
#include "app/screens/overlay_view.h"
#include "app/screens/round_icon_button.h"
#include "host/main_window.h"
#include "host/window_shaper.h"
#include "host/x11/input_synth.h"
#include "host/x11/x11_window_shape.h"
#include "host/x11/x_connection.h"
#include "tests/app/screens/animation_clock.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_speech_engine.h"
#include "tests/fakes/memory_preferences.h"
#include "tests/fakes/temp_paths.h"
#include "tests/support/input_wait.h"

#include <QApplication>
#include <QBackingStore>
#include <cstdlib>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xlib.h>
#include <xcb/shape.h>

using namespace quib;

void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

const QColor kGround(20, 150, 60);

// Another window of ours, under Quib's, filling the screen with one colour.
class Ground : public QWidget {
public:
    Ground()
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }
    std::vector<QPoint> presses;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kGround); }
    void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->globalPosition().toPoint()); }
};

// The window's shape of `kind` as the X server has it, once it has served every request that Qt's
// connection holds.
std::vector<QRect> shapeOf(unsigned long window, xcb_shape_kind_t kind)
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_shape_get_rectangles_reply_t* reply =
        xcb_shape_get_rectangles_reply(connection, xcb_shape_get_rectangles(connection, xcb_window_t(window), kind), nullptr);
    std::vector<QRect> out;
    if (!reply)
        return out;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        out.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    std::free(reply);
    return out;
}

constexpr auto kInput = XCB_SHAPE_SK_INPUT;
constexpr auto kBounding = XCB_SHAPE_SK_BOUNDING;

// A compositing manager, run for as long as the object lives.
class Compositor {
public:
    Compositor()
    {
        process_.start(QStringLiteral("xcompmgr"), {});
        started_ = process_.waitForStarted(5000) && QTest::qWaitFor([&] { return owned(); }, 5000);
    }
    ~Compositor() { stop(); }
    bool started() const { return started_; }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        process_.waitForFinished(5000);
        (void)QTest::qWaitFor([&] { return !owned(); }, 5000);
    }
    static bool owned()
    {
        XConnection x;
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(x.display()));
        return XGetSelectionOwner(x.display(), XInternAtom(x.display(), name.constData(), False)) != 0;
    }

private:
    QProcess process_;
    bool started_ = false;
};

// Calls `seen` with every event of `target` before the target handles it.
class EventSpy : public QObject {
public:
    EventSpy(QObject& target, std::function<void(QEvent*)> seen) : seen_(std::move(seen)) { target.installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen_(event);
        return false;
    }

private:
    std::function<void(QEvent*)> seen_;
};

struct Mode {
    const char* name;
    QSize size;
    std::function<void(QuibController&)> set;
};

const Mode kModes[] = {
    {"compact", {220, 200}, [](QuibController&) {}},
    {"bubble", {400, 360}, [](QuibController& c) { c.bubble = QStringLiteral("¡Hola! Soy Quib, tu ayudante."); }},
    {"input", {400, 430}, [](QuibController& c) { c.inputOpen = true; }},
    {"consent", {400, 450}, [](QuibController& c) { c.pendingConsent = ConsentRequest{"Firefox", "escribir en"}; }},
};

class QuibWindowShape : public ::testing::Test {
protected:
    void SetUp() override
    {
        ground.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ground));
        QCursor::setPos(5, 5);  // nothing of Quib's is hovered

        controller.phase = Phase::ready;
        controller.mood = Mood::idle;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        app = new QuibApp(controller, &window);
        layout->addWidget(app);
        window.setOverlay(true);  // as the app asks the host when it enters the overlay
        windowManager->show();
        animations.advance(2000);  // the entrance has played
    }

    OverlayView* overlay() const { return qobject_cast<OverlayView*>(app->current()); }

    // Clears what the last mode set and applies `mode`; waits until the window has its size.
    void show(const Mode& mode)
    {
        controller.bubble.clear();
        controller.inputOpen = false;
        controller.pendingConsent.reset();
        mode.set(controller);
        controller.notifyListeners();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == mode.size; }, 5000)) << mode.name;
        animations.advance(400);  // the bubble's growth and the fades have ended
        ASSERT_TRUE(QTest::qWaitFor([&] { return picture().size() == mode.size; }, 5000)) << mode.name;
    }

    QImage picture() const
    {
        QPaintDevice* device = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return {};
        return *static_cast<const QImage*>(device);
    }
    std::vector<QRect> drawn() const
    {
        DrawnRegion region;
        const QImage image = picture();
        region.update(image, image.rect());
        return region.rects();
    }
    unsigned long nativeWindow() const { return window.windowHandle()->winId(); }

    // The window takes clicks exactly where it draws, and shows only there unless composited.
    bool shapedToDrawing(bool composited) const
    {
        const auto region = drawn();
        const auto bounding = shapeOf(nativeWindow(), kBounding);
        const std::vector<QRect> whole{QRect(QPoint(), window.size())};
        return !region.empty() && shapeOf(nativeWindow(), kInput) == region &&
               bounding == (composited ? whole : region);
    }

    // Pixels of the screen over Quib's window that are not what its picture over the ground
    // should give: without a compositing manager the drawn pixels as they are and the ground
    // elsewhere; with one, the picture blended over the ground.
    int wrongPixels(bool composited) const
    {
        const QImage image = picture();
        const QRect frame = window.geometry();
        if (image.size() != frame.size())
            return frame.width() * frame.height();
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb src = image.pixel(x, y);  // premultiplied, as the window holds it
                const QRgb shown = screen.pixel(x, y);
                const int a = qAlpha(src);
                auto expect = [&](int s, int g) {
                    if (composited)
                        return s + g * (255 - a) / 255;
                    return a >= DrawnRegion::kDrawnAlpha ? s : g;
                };
                const bool ok = std::abs(qRed(shown) - expect(qRed(src), kGround.red())) <= 2 &&
                                std::abs(qGreen(shown) - expect(qGreen(src), kGround.green())) <= 2 &&
                                std::abs(qBlue(shown) - expect(qBlue(src), kGround.blue())) <= 2;
                wrong += ok ? 0 : 1;
            }
        return wrong;
    }

    // A point of the window where nothing is drawn, in screen coordinates.
    QPoint undrawnPoint() const
    {
        const QImage image = picture();
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                if (qAlpha(image.pixel(x, y)) == 0 && y > 20)
                    return window.geometry().topLeft() + QPoint(x, y);
        return {};
    }

    void checkEveryMode(bool composited)
    {
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(mode.name);
            show(mode);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shapedToDrawing(composited); }, 3000));
            // The ground repaints what Quib no longer covers on its own time.
            EXPECT_TRUE(QTest::qWaitFor([&] { return wrongPixels(composited) == 0; }, 3000))
                << wrongPixels(composited) << " wrong pixels";

            const QPoint beside = undrawnPoint();
            ASSERT_FALSE(beside.isNull());
            ground.presses.clear();
            ASSERT_TRUE(test::clickAt(*input, beside.x(), beside.y(), ClickKind::Single));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !ground.presses.empty(); }, 3000));
            EXPECT_EQ(ground.presses, std::vector<QPoint>{beside});
            QCursor::setPos(5, 5);
        }
    }

    Ground ground;
    std::unique_ptr<InputSynth> input = makeX11InputSynth();
    test::AnimationClock animations;
    host::MainWindow window;
    X11WindowShape shape;
    WindowShaper shaper{window, shape};
    test::FakeClock clock;
    std::unique_ptr<WindowManager> windowManager = makeQtWindowManager(window);
    std::unique_ptr<ScreenInfo> screen = makeQtScreenInfo();
    test::MemoryPreferences preferences;
    test::TempPaths paths;
    QStringList spoken;
    QuibController controller{ControllerPlatform{clock, *windowManager, *screen, preferences, paths, [this] {
                                                     return std::make_unique<test::FakeSpeechEngine>(spoken);
                                                 }}};
    QuibApp* app = nullptr;
};

} // namespace

TEST_F(QuibWindowShape, WithoutACompositorOnlyTheDrawnPartsShowAndTakeClicks)
{
    ASSERT_FALSE(Compositor::owned()) << "a compositing manager runs on the test's display";
    EXPECT_FALSE(shape.composited());
    checkEveryMode(false);
}

TEST_F(QuibWindowShape, UnderACompositorEdgesStayAntialiasedAndClicksStillPass)
{
    Compositor compositor;
    ASSERT_TRUE(compositor.started());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shape.composited(); }, 3000));
    checkEveryMode(true);
}

TEST_F(QuibWindowShape, SwitchesWhenACompositorStartsAndStops)
{
    show(kModes[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shapedToDrawing(false); }, 3000));
    const int sent = shaper.regionsSent();
    {
        Compositor compositor;
        ASSERT_TRUE(compositor.started());
        // Nothing was repainted: the shape changes on its own.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shapedToDrawing(true); }, 3000));
        compositor.stop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shapedToDrawing(false); }, 3000));
    }
    EXPECT_EQ(shaper.regionsSent(), sent);
}

TEST_F(QuibWindowShape, ANewSizeOrANewNativeWindowPaintsItsFirstFrameAlreadyShaped)
{
    show(kModes[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shapedToDrawing(false); }, 3000));

    // The shape of the window as it begins to paint its first frame after each change (a paint
    // into the window's own picture, not one drawn ahead elsewhere). Animations stand still, so
    // that frame is the one drawn when everything has settled.
    struct FirstFrame {
        QSize size;
        unsigned long window;
        std::vector<QRect> input, bounding;
    };
    std::vector<FirstFrame> firsts;
    EventSpy spy(window, [&](QEvent* event) {
        const unsigned long id = nativeWindow();
        if (event->type() != QEvent::Paint || picture().size() != window.size() ||
            (!firsts.empty() && firsts.back().size == window.size() && firsts.back().window == id))
            return;
        firsts.push_back({window.size(), id, shapeOf(id, kInput), shapeOf(id, kBounding)});
    });
    const auto firstFrameWasShaped = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return shapedToDrawing(false); }, 3000));
        ASSERT_FALSE(firsts.empty());
        EXPECT_EQ(firsts.back().window, nativeWindow());
        EXPECT_EQ(firsts.back().size, window.size());
        EXPECT_EQ(firsts.back().input, drawn());
        EXPECT_EQ(firsts.back().bounding, drawn());
    };

    // A mode change: the window grows up and to the left around Quib.
    controller.bubble = QStringLiteral("¿Qué tal?");
    controller.notifyListeners();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == kModes[1].size; }, 5000));
    firstFrameWasShaped();

    // Qt makes a new native window whenever the overlay is switched.
    const unsigned long before = nativeWindow();
    window.setOverlay(false);
    window.setOverlay(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(nativeWindow(), before);
    firstFrameWasShaped();
}

TEST_F(QuibWindowShape, EveryFrameIsShapedBeforeTheNextAndUnchangedOutlinesSendNothing)
{
    controller.bubble = QStringLiteral("¿Qué tal?");
    show(kModes[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shapedToDrawing(false); }, 3000));

    // Quib talks and waves: after each frame the shape already fits it.
    controller.mood = Mood::talking;
    controller.notifyListeners();
    const int before = shaper.regionsSent();
    for (int frame = 0; frame < 60; ++frame) {
        animations.advance(16);
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(shapedToDrawing(false)) << "frame " << frame;
    }
    EXPECT_GT(shaper.regionsSent(), before);

    // A repaint that draws the same outline sends nothing.
    const int sent = shaper.regionsSent();
    overlay()->bubble()->update();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shaper.regionsSent(), sent);

    // Springing in again from nothing: a window that shows nothing still paints its next frame.
    controller.bubble.clear();
    show(kModes[0]);
    overlay()->character()->playEntrance();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(drawn().empty());
    EXPECT_TRUE(shapeOf(nativeWindow(), kBounding).empty());
    animations.advance(1200);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shapedToDrawing(false); }, 3000));
}

// The buttons beside Quib show while the pointer is over Quib's area; the window lets the pointer
// through the undrawn gap between Quib and them.
class QuibHoverShape : public QuibWindowShape {
protected:
    // Brings the pointer onto Quib until the buttons show, then into the gap level with "Ajustes",
    // where the pointer leaves Quib's window. False when the pointer never left it.
    bool fromQuibIntoTheGap()
    {
        show(kModes[0]);
        if (!QTest::qWaitFor([&] { return shapedToDrawing(false); }, 3000))
            return false;
        character = overlay()->character();
        QWidget* settings = character->settingsButton();
        QCursor::setPos(character->pill()->mapToGlobal(character->pill()->rect().center()));
        if (!QTest::qWaitFor([&] { return character->isHovered(); }, 3000))
            return false;
        animations.advance(400);
        QCoreApplication::sendPostedEvents();
        if (character->buttonsOpacity() != 1.0)
            return false;

        button = settings->mapToGlobal(settings->rect().center());
        const QPoint origin = window.geometry().topLeft();
        const QImage image = picture();
        for (int x = settings->mapTo(&window, QPoint(settings->width(), 0)).x(); x < image.width() && gap.isNull(); ++x)
            if (qAlpha(image.pixel(x, button.y() - origin.y())) == 0)
                gap = QPoint(x, button.y() - origin.y()) + origin;
        if (gap.isNull())
            return false;
        QCursor::setPos(gap);
        return QTest::qWaitFor([&] { return !window.underMouse(); }, 3000);
    }
    void frames(int ms)
    {
        for (int t = 0; t < ms; t += 16) {
            animations.advance(16);
            QCoreApplication::processEvents();
        }
    }

    CharacterArea* character = nullptr;
    QPoint gap, button;
};

TEST_F(QuibHoverShape, TheButtonsStayWhileThePointerCrossesTheGapAndTakeTheClick)
{
    ASSERT_TRUE(fromQuibIntoTheGap());
    frames(400);
    EXPECT_TRUE(character->isHovered());
    EXPECT_EQ(character->buttonsOpacity(), 1.0);
    // The gap still lets clicks through.
    ASSERT_TRUE(test::clickAt(*input, gap.x(), gap.y(), ClickKind::Single));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ground.presses.empty(); }, 3000));
    EXPECT_EQ(ground.presses, std::vector<QPoint>{gap});

    ground.presses.clear();
    ASSERT_TRUE(test::clickAt(*input, button.x(), button.y(), ClickKind::Single));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.settingsOpen; }, 3000));
    EXPECT_TRUE(ground.presses.empty());
}

TEST_F(QuibHoverShape, ThePointerGoingOnOutOfQuibsAreaHidesTheButtons)
{
    ASSERT_TRUE(fromQuibIntoTheGap());
    frames(100);
    ASSERT_TRUE(character->isHovered());
    // Away from Quib without coming back into its window.
    QCursor::setPos(gap - QPoint(40, 0));
    frames(400);
    EXPECT_FALSE(character->isHovered());
    EXPECT_EQ(character->buttonsOpacity(), 0.0);
}

// The host's window shape follows the compositing manager only once asked (after the first
// frame): until then it cuts as if none ran, and then it gives the edges back at once.
TEST(LaterFollowingShape, CutsAsWithoutACompositorUntilItFollowsOne)
{
    Compositor compositor;
    ASSERT_TRUE(compositor.started());
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 200, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const unsigned long id = window.windowHandle()->winId();
    const std::vector<QRect> drawn{QRect(10, 10, 50, 40)};

    X11WindowShape shape(X11WindowShape::Follow::later);
    shape.setRegion(id, drawn);
    EXPECT_FALSE(shape.composited());
    EXPECT_EQ(shapeOf(id, kBounding), drawn);
    EXPECT_EQ(shapeOf(id, kInput), drawn);

    shape.followCompositor();
    EXPECT_TRUE(shape.composited());
    EXPECT_EQ(shapeOf(id, kBounding), std::vector<QRect>{QRect(0, 0, 200, 150)});
    EXPECT_EQ(shapeOf(id, kInput), drawn);
}
