// One screen cut into two monitors (the arrangement comes from the test's desktop): the
// application the user allowed sits on the monitor that is not the primary one. The executor
// reads it, frames a word of it and clicks there through the real channel, host, reader and
// XTest; nothing of another application is read, framed or clicked.
#include "app/services/agent/agent.h"
#include "app/services/engine/engine.h"
#include "app/services/native.h"
#include "app/services/settings.h"
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "host/x11/active_window_tracker.h"
#include "tests/app/agent/drive.h"
#include "tests/app/agent/fake_agent_controller.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/memory_preferences.h"
#include "tests/fakes/temp_paths.h"
#include "tests/fixtures/ui_screens/screen_app.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

namespace {

QRect otherMonitor()
{
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            return screen->geometry();
    return {};
}

class TwoMonitors : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // No speech model or sound settings of the machine running the test.
        qputenv("XDG_DATA_HOME", dataHome().filePath(QStringLiteral("home")).toUtf8());
    }
    static QTemporaryDir& dataHome()
    {
        static QTemporaryDir dir;
        return dir;
    }

    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the desktop must have two monitors";
        delegate.attach();
        Native::attach(delegate.appEnd());
        Native::init();
        settings.load();
        controller.answers = {Consent::always};
    }
    void TearDown() override { Native::detach(); }

    // The user works in `app`: it is the one in front.
    void inFront(const ScreenApp& app)
    {
        ASSERT_NE(app.window(), 0u);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto last = delegate.activeWindows().lastExternalWindow();
                return last && last->window == app.window();
            },
            5000));
    }
    QString run(const QString& type, const QString& arg)
    {
        return drive(agent._run(type, arg), clock, std::nullopt, std::chrono::seconds(120)).value;
    }

    host::MainWindow window;
    host::AppDelegate delegate{window};
    MemoryPreferences preferences;
    Settings settings{preferences};
    FakeClock clock;
    FakeAgentController controller;
    TempPaths paths;
    Engine engine{clock, paths, settings.endpoints};
    QNetworkAccessManager network;
    Agent agent{engine, settings, controller, clock, network};
};

} // namespace

TEST_F(TwoMonitors, ALookReadsTheAllowedWindowOnItsMonitorAndNothingOfTheOthers)
{
    ScreenApp elsewhere(QStringLiteral("formulario"), QGuiApplication::primaryScreen()->geometry().topLeft());
    ScreenApp allowed(QStringLiteral("dialogo_guardar"), otherMonitor().topLeft());
    inFront(allowed);

    const QString result = run(QStringLiteral("look"), QStringLiteral("qué hay"));
    EXPECT_TRUE(result.contains(QStringLiteral("Guardar"))) << result.toStdString();
    EXPECT_FALSE(result.contains(QStringLiteral("condiciones"))) << result.toStdString();
}

TEST_F(TwoMonitors, AWordOfTheOtherMonitorIsFramedAndClickedWhereItIs)
{
    ScreenApp allowed(QStringLiteral("dialogo_guardar"), otherMonitor().topLeft());
    inFront(allowed);

    const QString result = run(QStringLiteral("click_text"), QStringLiteral("Guardar"));
    EXPECT_TRUE(result.startsWith(QStringLiteral("Pulsé"))) << result.toStdString();
    const std::optional<QPoint> at = allowed.click();
    ASSERT_TRUE(at) << result.toStdString();
    const QRect word = allowed.box(QStringLiteral("Guardar"));
    EXPECT_TRUE(word.contains(*at)) << at->x() << "," << at->y();

    // The box the controller frames, shown by the host's frame: around the word, on its monitor.
    ASSERT_EQ(controller.clickTargets.size(), 1u);
    const QRectF framed = controller.clickTargets[0];
    EXPECT_TRUE(framed.contains(*at));
    EXPECT_TRUE(runTask(Native::showClickFrame(framed)).value_or(false));
    const QWidget* frame = nullptr;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == QLatin1String("Velmora Quib: clic"))
            frame = widget;
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->geometry().contains(word.intersected(framed.toAlignedRect())))
        << frame->geometry().x() << "," << frame->geometry().y();
}

TEST_F(TwoMonitors, APointOutsideTheAllowedWindowOrUnderAnotherApplicationIsNotClicked)
{
    const QRect monitor = otherMonitor();
    ScreenApp allowed(QStringLiteral("dialogo_guardar"), monitor.topLeft());
    inFront(allowed);
    const QRect guardar = allowed.box(QStringLiteral("Guardar"));
    // Another application over the lower half of the allowed window.
    const QPoint overTop = monitor.topLeft() + QPoint(0, guardar.bottom() + 20);
    ScreenApp over(QStringLiteral("formulario"), overTop);
    ASSERT_NE(over.window(), 0u);
    QTest::qWait(300); // mapped and stacked by the window manager

    const QPoint primaryMiddle = QGuiApplication::primaryScreen()->geometry().center();
    const QPoint covered = monitor.topLeft() + QPoint(200, overTop.y() - monitor.top() + 100);
    for (const QPoint& point : {primaryMiddle, covered}) {
        SCOPED_TRACE(std::to_string(point.x()) + "," + std::to_string(point.y()));
        EXPECT_EQ(runTask(Native::click(point.x(), point.y(), qint64(allowed.window()))).reason, "OTHER_WINDOW");
        EXPECT_FALSE(allowed.click(300));
        EXPECT_FALSE(over.click(300));
    }
    // Where the allowed window shows, the click goes.
    EXPECT_TRUE(runTask(Native::click(guardar.center().x(), guardar.center().y(), qint64(allowed.window()))).delivered);
    EXPECT_EQ(allowed.click(), guardar.center());
}
