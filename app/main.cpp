// The app library's entry point: the host calls quib_app_main once, with its main window and
// its end of the native channel.
#include "app/app.h"
#include "app/controller/quib_controller.h"
#include "app/platform/after_first_frame.h"
#include "app/platform/clock.h"
#include "app/platform/fire_and_forget.h"
#include "app/platform/paths.h"
#include "app/platform/preferences.h"
#include "app/platform/screen_info.h"
#include "app/platform/window_manager.h"
#include "app/services/native.h"
#include "app/services/tts/qt_speech_engine.h"
#include "log/startup_trace.h"

#include <QCoroTask>
#include <QVBoxLayout>

namespace {

// Everything the app owns; a child of the host window, so it goes when the window goes.
class AppRuntime : public QObject {
public:
    explicit AppRuntime(QWidget& window)
        : QObject(&window),
          clock(quib::makeSystemClock()),
          windowManager(quib::makeQtWindowManager(window)),
          screen(quib::makeQtScreenInfo()),
          preferences(quib::makeSettingsPreferences()),
          paths(quib::makeStandardPaths())
    {
    }
    ~AppRuntime() override
    {
        controller.reset();
        quib::Native::detach();
    }

    std::unique_ptr<quib::Clock> clock;
    std::unique_ptr<quib::WindowManager> windowManager;
    std::unique_ptr<quib::ScreenInfo> screen;
    std::unique_ptr<quib::Preferences> preferences;
    std::unique_ptr<quib::Paths> paths;
    std::unique_ptr<quib::QuibController> controller;
};

} // namespace

extern "C" Q_DECL_EXPORT void quib_app_main(QWidget* window, quib::channel::BinaryMessenger* messenger)
{
    quib::Native::attach(*messenger);
    auto* runtime = new AppRuntime(*window);  // owned by the window
    runtime->controller = std::make_unique<quib::QuibController>(quib::ControllerPlatform{
        *runtime->clock, *runtime->windowManager, *runtime->screen, *runtime->preferences,
        *runtime->paths, quib::makeQtSpeechEngine});

    quib::WindowManager& wm = *runtime->windowManager;
    wm.prepare(quib::WindowOptions{});
    wm.setShadow(false);
    wm.setPreventClose(false);
    wm.show();
    quib::StartupTrace::mark("app_window_shown");

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new quib::QuibApp(*runtime->controller, window));

    // Settings, hardware, hot keys, voices, the engine: none of it is in the first frame.
    quib::afterFirstFrame(*window, [controller = runtime->controller.get()] {
        quib::fireAndForget(controller->init());
    });
}
