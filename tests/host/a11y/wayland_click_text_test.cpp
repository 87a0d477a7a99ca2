// "Pulsa Aceptar" on a headless Wayland desktop (sway), from the executor through the real channel
// and host to a GTK dialog: no client learns where the dialog is there, and this desktop offers no
// remote-desktop portal, so only the button's own action can press it.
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

#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

TEST(WaylandClickText, AceptarIsPressedByItsActionWithNoPortalAndNoPointer)
{
    QTemporaryDir home; // no speech model or sound settings of the machine running the test
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("datos")).toUtf8());
    host::MainWindow window;
    host::AppDelegate delegate{window};
    delegate.attach();
    Native::attach(delegate.appEnd());
    Native::init();
    MemoryPreferences preferences;
    Settings settings{preferences};
    settings.load();
    FakeClock clock;
    FakeAgentController controller;
    controller.answers = {Consent::always};
    TempPaths paths;
    Engine engine{clock, paths, settings.endpoints};
    QNetworkAccessManager network;
    Agent agent{engine, settings, controller, clock, network};

    QProcess zenity;
    zenity.setStandardErrorFile(QProcess::nullDevice());
    zenity.start(QStringLiteral("zenity"),
                 {"--question", "--title=Enviar la factura", "--text=¿Enviar la factura a Núñez?", "--ok-label=Aceptar",
                  "--cancel-label=Cancelar"});
    ASSERT_TRUE(zenity.waitForStarted());
    // Quib knows the dialog as the application last in front, and its tree tells of its button.
    QString result;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            agent.clearHistory();
            controller.answers = {Consent::always};
            result = drive(agent._run(QStringLiteral("click_text"), QStringLiteral("Aceptar")), clock, std::nullopt,
                           std::chrono::seconds(60))
                         .value;
            // Until Quib has seen the dialog come to the front ("No vi … en la pantalla").
            return !result.startsWith(QStringLiteral("No v"));
        },
        30000))
        << result.toStdString();
    EXPECT_TRUE(result.startsWith(QStringLiteral("Pulsé, por su propia acción en el árbol de accesibilidad")))
        << result.toStdString();
    EXPECT_FALSE(controller.clickTargets.size()) << "no frame where the dialog's place is unknown";
    // The dialog's own reaction: it closed with its answer for "Aceptar".
    ASSERT_TRUE(QTest::qWaitFor([&] { return zenity.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(zenity.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zenity.exitCode(), 0);
    Native::detach();
}
