// "Pulsa …" from the executor to the screen and back: the agent's click_text action talks over a
// real channel to the real host, which reads another application's window with the real reader
// and clicks with XTest. The click must land inside the element the user named.
#include "app/services/agent/agent.h"
#include "app/services/engine/engine.h"
#include "app/services/native.h"
#include "app/services/settings.h"
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "tests/app/agent/drive.h"
#include "tests/app/agent/fake_agent_controller.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/memory_preferences.h"
#include "tests/fakes/temp_paths.h"
#include "tests/fixtures/ui_screens/ui_screens.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

namespace {

// Another application showing one of the drawn screens over the whole display.
class ScreenApp {
public:
    explicit ScreenApp(const QString& name)
    {
        process_.start(QStringLiteral(UI_SCREEN_APP), {name});
        ready_ = process_.waitForStarted() && nextLine(20000) == "ready";
    }
    ~ScreenApp()
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool ready() const { return ready_; }

    // Where the next click landed, in display points.
    std::optional<QPoint> click()
    {
        const QList<QByteArray> words = nextLine(10000).split(' ');
        if (words.size() != 3 || words[0] != "click")
            return std::nullopt;
        return QPoint(words[1].toInt(), words[2].toInt());
    }

private:
    QByteArray nextLine(int timeoutMs)
    {
        if (!QTest::qWaitFor([&] { return process_.canReadLine(); }, timeoutMs))
            return {};
        return process_.readLine().trimmed();
    }

    QProcess process_;
    bool ready_ = false;
};

class ClickTextOnScreen : public ::testing::Test {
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
        delegate.attach();
        Native::attach(delegate.appEnd());
        Native::init();
        settings.load();
        controller.answers = {Consent::always};
    }
    void TearDown() override { Native::detach(); }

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

TEST_F(ClickTextOnScreen, TheClickLandsOnTheNamedElement)
{
    struct Case {
        QString screen;
        QString say;
    };
    const Case cases[] = {
        // White on blue, under a title that also begins with "Guardar".
        {"dialogo_guardar", "Guardar"},
        // The end of a long line.
        {"formulario", "términos y condiciones"},
        // One item of a menu bar, light on dark.
        {"editor_oscuro", "Ver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.toStdString() + ": " + c.say.toStdString());
        ScreenApp app(c.screen);
        ASSERT_TRUE(app.ready());
        // Each case is a turn of its own, asked and answered anew: the text the last one read
        // makes no question here.
        agent.clearHistory();
        controller.answers = {Consent::always};
        const QString result = drive(agent._run(QStringLiteral("click_text"), c.say), clock, std::nullopt,
                                     std::chrono::seconds(120))
                                   .value;
        EXPECT_TRUE(result.startsWith(QStringLiteral("Pulsé"))) << result.toStdString();
        const std::optional<QPoint> at = app.click();
        ASSERT_TRUE(at) << result.toStdString();
        const QRect box = drawUiScreen(c.screen).target(c.say).box;
        EXPECT_TRUE(box.contains(*at)) << "clicked at " << at->x() << "," << at->y() << " on " << result.toStdString();
    }
}
