/*
 * Answers the app's method calls with the desktop's services and sends their events back over the
 * same channel. Most services are made on first use, by the factories the constructor stores, so a
 * call starts only what it touches. attach() opens the channel and installs the handlers; what the
 * window does not need in order to show waits for startResidentServices(), which does its work
 * once. loadApp() gives the app the other end of the messengers. A screen reading also serves
 * later clicks: they try the action of a thing it found before falling back to the pointer.
 */
#include "host/app_delegate.h"

#include "host/a11y/screen_text_reader.h"
#include "host/desktop_backend.h"
#include "host/folder_picker.h"
#include "host/layout/install_layout.h"
#include "host/main_window.h"
#include "host/permissions.h"
#include "host/sound/sound_output.h"
#include "host/sound_module.h"
#include "host/speech/audio_input_source.h"
#include "host/speech/input_level.h"
#include "host/speech/speech_listener.h"
#include "host/tray_menu.h"
#include "host/voice/speaking_voice.h"
#include "host/wayland/wayland_window_shape.h"
#include "host/window_shaper.h"
#include "host/x11/active_window_tracker.h"
#include "host/x11/click_frame.h"
#include "host/x11/desktop_space.h"
#include "host/x11/hotkey_source.h"
#include "host/x11/input_synth.h"
#include "host/x11/screen_reader.h"
#include "host/x11/window_focus.h"
#include "host/x11/window_geometry.h"
#include "host/x11/x11_window_shape.h"
#include "log/log_file.h"
#include "log/startup_trace.h"

#include <QApplication>
#include <QLibrary>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quib::host {

using channel::MethodReply;
using channel::Value;

namespace {

// Lines as the channel carries them: {"width", "height", "source", "lines": [{"t", "x", "y", "w", "h"}]},
// "source" "tree" or "ocr"; lines whose boxes are relative to their window add "placed": false.
Value toValue(const ScreenTextRead& read)
{
    const ScreenText& ocr = read.text;
    channel::ValueList lines;
    for (const ScreenTextLine& line : ocr.lines) {
        channel::ValueMap entry =
            channel::map({{"t", line.t}, {"x", line.x}, {"y", line.y}, {"w", line.w}, {"h", line.h}});
        // Only the exception is sent: the "click" handler takes a missing "placed" as true, so
        // both directions share one default.
        if (!read.placed)
            entry.emplace(Value(QStringLiteral("placed")), Value(false));
        lines.emplace_back(std::move(entry));
    }
    const QString source = read.way == TextWay::Tree ? QStringLiteral("tree") : QStringLiteral("ocr");
    return channel::map({{"x", ocr.x},
                         {"y", ocr.y},
                         {"width", ocr.width},
                         {"height", ocr.height},
                         {"source", source},
                         {"lines", std::move(lines)}});
}

// A window id from the channel: 0 for none or anything that is not one.
unsigned long windowArgument(const Args& args)
{
    const double window = args.number("window", 0);
    // The range is tested as a whole and negated so that NaN, which fails both comparisons, also
    // gives 0. Ids go up to 4294967295; the cast drops a fraction, so 7.9 becomes 7 and 0.5
    // becomes 0, which is no window.
    if (!(window > 0 && window <= double(std::numeric_limits<std::uint32_t>::max())))
        return 0;
    return static_cast<unsigned long>(window);
}

// [{"id", "name"}, ...] in the system's order.
Value toValue(const QList<AudioInput>& inputs)
{
    channel::ValueList list;
    // The id's bytes travel as UTF-8 text; "startSpeech" and "startInputLevel" turn their "device"
    // back into bytes the same way, so an id from this list can be handed back unchanged.
    for (const AudioInput& input : inputs)
        list.emplace_back(channel::map({{"id", QString::fromUtf8(input.id)}, {"name", input.name}}));
    return list;
}

// How long a window may take to come back to the front before input for it is given up.
constexpr std::chrono::milliseconds kFocusLimit{1000};
// How long the user sees where a click will land before it does.
constexpr std::chrono::milliseconds kClickFrameShown{800};
// How long the resident services wait for the window's first frame at most.
constexpr std::chrono::milliseconds kFirstFrameLimit{1500};

// Channel numbers are doubles; one beyond a float's range becomes its largest value (NaN stays).
float toFloat(double value)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    // Converting a double beyond a float's range is undefined in C++, so the clamp comes before
    // the cast: 1e300 becomes about 3.4e38, while 0.52 only loses precision.
    return std::isnan(value) ? float(value) : float(std::clamp(value, -kMax, kMax));
}

// Turns a capture's outcome into a reply. An error is logged and answered here; otherwise
// `success` gets the first alternative and must send the reply itself, so an outcome type used
// here has to hold its value in first place. `success` runs inside this call, which lets callers
// capture by reference.
template <typename Outcome, typename Success>
void answer(const MethodReply& reply, const Outcome& outcome, Success success)
{
    if (const auto* error = std::get_if<CaptureError>(&outcome)) {
        LogFile::write(u"pantalla", error->code + QStringLiteral(": ") + error->message);
        reply.error(error->code, error->message);
    } else {
        success(std::get<0>(outcome));
    }
}

// Input answers true only when delivered; otherwise the reason's code, never a quiet false.
// With `way`, a delivered click or text answers which way it went instead of true.
InputDone inputAnswer(const MethodReply& reply, const char* way = nullptr)
{
    // This callback outlives the handler that asked for it, so `reply` is copied into it. `way` is
    // kept as a bare pointer and must point to text that lives as long as the callback; the
    // callers pass string literals.
    return [reply, way](const InputOutcome& outcome) {
        if (!outcome.failure)
            return way ? reply.success(channel::map({{"way", QString::fromLatin1(way)}})) : reply.success(true);
        const QString code = inputFailureCode(*outcome.failure);
        LogFile::write(u"entrada", outcome.detail.isEmpty() ? code : code + QStringLiteral(": ") + outcome.detail);
        reply.error(code, outcome.detail.isEmpty() ? Value() : Value(outcome.detail));
    };
}

} // namespace

// Makes the window's shape and shaper now and stores factories for most of the rest. The shape has
// to exist before the shaper, which is built on it. On X11 it is told to follow later:
// startResidentServices() calls followCompositor() when the first frame is out. A factory sets a
// service's callbacks before handing it over, so nobody can use the service while its events have
// nowhere to go.
AppDelegate::AppDelegate(MainWindow& window, std::unique_ptr<DesktopBackend> backend)
    : window_(window), backend_(backend ? std::move(backend) : makeDesktopBackend()),
      windowShape_(window.layerSurface() ? makeWaylandWindowShape()
                                         : makeX11WindowShape(X11WindowShape::Follow::later)),
      windowShaper_(std::make_unique<WindowShaper>(window_, *windowShape_)),
      screenReader_([this] { return backend_->makeScreenReader(); }),
      screenText_([this] { return makeScreenTextReader(); }), input_([this] { return backend_->makeInputSynth(); }),
      hotkeys_([this] {
          auto hotkeys = backend_->makeHotkeySource();
          hotkeys->setOnPressed([this](int id) {
              sendEvent(QStringLiteral("hotkey"), channel::map({{"id", std::int64_t(id)}}));
          });
          hotkeys->setOnReleased([this](int id) {
              sendEvent(QStringLiteral("hotkeyReleased"), channel::map({{"id", std::int64_t(id)}}));
          });
          return hotkeys;
      }),
      soundModule_([] { return loadSoundModule(); }), speech_([this] {
          auto speech = soundModule_->makeSpeechListener();
          speech->setEventCallback([this](const QString& kind, const QString& text) {
              // An error goes both to the log and to the app, which gets it as a "speech" event
              // like the other kinds.
              if (kind == QLatin1String("error"))
                  LogFile::write(u"escucha", text);
              sendEvent(QStringLiteral("speech"), channel::map({{"kind", kind}, {"text", text}}));
          });
          return speech;
      }),
      audioInputs_([this] {
          auto inputs = soundModule_->makeAudioInputs();
          inputs->setOnChanged([this](const QList<AudioInput>& devices) {
              sendEvent(QStringLiteral("audioInputs"), channel::map({{"devices", toValue(devices)}}));
          });
          return inputs;
      }),
      levelMeter_([this] {
          auto meter = soundModule_->makeInputLevel();
          meter->setOnLevel([this](double level) {
              sendEvent(QStringLiteral("inputLevel"), channel::map({{"level", level}}));
          });
          return meter;
      }),
      quibVoice_(loadQuibVoice), sounds_([this] { return soundModule_->makeSoundOutput(); }),
      folderPicker_([] { return std::make_unique<FolderPicker>(); }),
      windowFocus_([this] { return backend_->makeWindowFocus(); }),
      windowGeometry_([this] { return backend_->makeWindowGeometry(); }),
      clickFrame_([this] { return backend_->makeClickFrame(); }),
      activeWindows_([this] { return backend_->makeActiveWindowTracker(); }),
      a11ySwitch_([] { return std::make_unique<A11ySwitch>(); })
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::willTerminate);
    // The entries are matched by position and several have the same shape, so two swapped ones
    // could still compile and answer for the wrong permission. Being lambdas, they leave each
    // service unmade until its own permission is asked about.
    permissions_ = std::make_unique<Permissions>(PermissionSources{
        [this] { return speech_->microphoneStatus() == Permissions::kGranted; },
        [this] { return speech_->speechStatus() == Permissions::kGranted; },
        [this] { return screenReader_->granted(); },
        [this] { return input_->trusted(); },
        [this](auto done) { screenReader_->requestAccess(std::move(done)); },
        [this](auto done) { input_->requestAccess(std::move(done)); },
        [this] { return a11ySwitch_->enabled(); },
        [this](auto done) { a11ySwitch_->enable(std::move(done)); },
    });
}

AppDelegate::~AppDelegate() = default;

// Makes the reader that answers from the accessibility tree or from the picture. It is made once,
// while the limits change with every reading: `recognize` looks at `readArea_` and
// `holdScreenQuestion_` when it runs, which is how readScreenText() gets them past the reader.
std::unique_ptr<ScreenTextReader> AppDelegate::makeScreenTextReader()
{
    // Gives nothing while no window of another application has been noted.
    auto frontWindow = [this]() -> std::optional<WindowFacts> {
        const auto last = activeWindows_->lastExternalWindow();
        return last ? backend_->windowFacts(*last) : std::nullopt;
    };
    // NOT_ASKED needs all three conditions: the caller wants the question held, the session is
    // Wayland and the screen is not granted yet. The grant is checked last, so the other cases are
    // settled without asking the screen reader for it.
    auto recognize = [this](auto done) {
        // Only a desktop that asks the user (its portal) leaves the screen ungranted until then.
        if (holdScreenQuestion_ && backend_->kind() == SessionKind::Wayland && !screenReader_->granted())
            return done(CaptureError{QStringLiteral("NOT_ASKED"),
                                     QStringLiteral("el escritorio preguntará antes de dejar ver la pantalla")});
        screenReader_->readText(readArea_, std::move(done));
    };
    auto screenSize = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // With no screen the size is a default QSizeF, which is invalid (-1 by -1), not zero by
        // zero.
        return screen ? QSizeF(screen->size()) : QSizeF();
    };
    auto reader = std::make_unique<ScreenTextReader>(std::make_unique<AtspiBus>(), std::move(frontWindow),
                                                     std::move(recognize), std::move(screenSize));
    // Only a late answer is logged. The other misses, such as an application that never registers
    // on the bus, leave no trace in the log.
    reader->setOnTreeMiss([](TreeMiss miss) {
        if (miss == TreeMiss::NotInTime)
            LogFile::write(u"pantalla",
                           QStringLiteral("la aplicación no contestó a tiempo por su árbol de accesibilidad"));
    });
    return reader;
}

const SoundOutput& AppDelegate::sounds() const
{
    return *sounds_;
}

const ActiveWindowTracker& AppDelegate::activeWindows() const
{
    return *activeWindows_;
}

// Opens the channel once; later calls return at once, so the handlers are not registered twice.
// They are in the dispatcher before the channel gets its call handler, so the first call already
// finds them.
void AppDelegate::attach()
{
    if (attached_)
        return;
    attached_ = true;
    channel_ = std::make_unique<channel::MethodChannel>(messengers_.hostEnd(), QStringLiteral("velmora_quib/native"));
    installHandlers();
    channel_->setMethodCallHandler(
        [this](const channel::MethodCall& call, const MethodReply& reply) { dispatcher_.handle(call, reply); });
    // Nothing of these is needed to show the window: they start after its first frame (soon
    // after the event loop runs when no frame is coming).
    QTimer::singleShot(0, this, [this] {
        // A window that has shown its frame, or is not visible, gives nothing to wait for.
        // Otherwise the signal and the 1500 ms timer race: the first to come starts the services,
        // and the flag in startResidentServices() turns the other into a no-op.
        if (window_.firstFrameShown() || !window_.isVisible())
            return startResidentServices();
        connect(&window_, &MainWindow::firstFrame, this, &AppDelegate::startResidentServices);
        QTimer::singleShot(kFirstFrameLimit, this, &AppDelegate::startResidentServices);
    });
}

void AppDelegate::startResidentServices()
{
    if (residentServicesStarted_)
        return;
    // Set before the jobs below run, so a job that calls afterFirstFrame() itself has its own job
    // run at once instead of being left in a queue that nobody empties again.
    residentServicesStarted_ = true;
    // Reading the icon's pictures takes longer than a frame.
    if (QGuiApplication::windowIcon().isNull())
        QApplication::setWindowIcon(InstallLayout::ofProgram().appIcon());
    windowShape_->followCompositor();
    activeWindows_.get(); // tracks from now on, so "lastApp" knows the app used before ours
    StartupTrace::mark("active_windows");
    tray_ = std::make_unique<TrayMenu>(
        [this](const QString& id) {
            sendEvent(QStringLiteral("menu"), channel::map({{"id", id}}));
        },
        [] { QCoreApplication::quit(); });
    // "showListening" may have come before there was a tray; it left its state in `listening_`,
    // and the new tray takes it from there.
    tray_->setListening(listening_);
    StartupTrace::mark("tray");
    // The queue is moved out before the loop, so nothing a job does to the member can disturb the
    // iteration, and the jobs are released with the temporary when the loop ends.
    for (auto& job : std::exchange(afterFirstFrame_, {}))
        job();
}

// Runs `job` once the resident services are up: in order of arrival if they are still to come, or
// inside this very call if they have started. Callers must be ready for both.
void AppDelegate::afterFirstFrame(std::function<void()> job)
{
    if (residentServicesStarted_)
        return job();
    afterFirstFrame_.push_back(std::move(job));
}

// Fills the dispatcher with the methods the app may call. A handler answers in place, or copies
// `reply` into a callback that answers when the service has finished. The method names, argument
// keys and error codes are the contract with the app's side, so a change here needs the same
// change there; a missing argument takes the default written beside its key.
void AppDelegate::installHandlers()
{
    Dispatcher& d = dispatcher_;
    d.on(QStringLiteral("permissionStatus"), [this](const Args& args, const MethodReply& reply) {
        reply.success(permissions_->status(args.string("kind")));
    });
    d.on(QStringLiteral("requestPermission"), [this](const Args& args, const MethodReply& reply) {
        // The status is what the app gets; the reason goes to the log only.
        permissions_->request(
            args.string("kind"), [reply](const QString& status) { reply.success(status); },
            [](const QString& reason) { LogFile::write(u"permisos", reason); });
    });
    d.on(QStringLiteral("openSettings"), [this](const Args& args, const MethodReply& reply) {
        permissions_->openSettings(args.string("kind"));
        reply.success(true);
    });
    d.on(QStringLiteral("registerHotkeys"),
         [this](const Args&, const MethodReply& reply) { reply.success(hotkeys_->registerHotkeys()); });
    d.on(QStringLiteral("unregisterHotkeys"), [this](const Args&, const MethodReply& reply) {
        hotkeys_->unregisterHotkeys();
        reply.success(true);
    });
    d.on(QStringLiteral("startSpeech"), [this](const Args& args, const MethodReply& reply) {
        audioInputs_.get(); // from now on the app hears of inputs that come and go
        speech_->start(args.string("locale", QStringLiteral("es-ES")), args.string("device").toUtf8());
        reply.success(true); // what is heard follows as "speech" events
    });
    d.on(QStringLiteral("stopSpeech"), [this](const Args&, const MethodReply& reply) {
        speech_->stop();
        reply.success(true);
    });
    d.on(QStringLiteral("audioInputs"),
         [this](const Args&, const MethodReply& reply) { reply.success(toValue(audioInputs_->inputs())); });
    d.on(QStringLiteral("startInputLevel"), [this](const Args& args, const MethodReply& reply) {
        reply.success(levelMeter_->start(args.string("device").toUtf8()));
    });
    d.on(QStringLiteral("stopInputLevel"), [this](const Args&, const MethodReply& reply) {
        // `ifMade()` keeps a stop from making the meter just to stop it. With none made there is
        // nothing to do, and the answer is still true.
        if (InputLevel* meter = levelMeter_.ifMade())
            meter->stop();
        reply.success(true);
    });
    d.on(QStringLiteral("showListening"), [this](const Args& args, const MethodReply& reply) {
        listening_ = args.boolean("on", true);
        if (tray_)
            tray_->setListening(listening_);
        reply.success(true);
    });
    d.on(QStringLiteral("captureScreen"), [this](const Args&, const MethodReply& reply) {
        screenReader_->capturePng([reply](const PngOutcome& outcome) {
            // A capture can succeed and hold no picture: that is answered with null, while a
            // CaptureError becomes an error reply.
            answer(reply, outcome,
                   [&](const std::optional<QByteArray>& png) { reply.success(png ? Value(*png) : Value()); });
        });
    });
    d.on(QStringLiteral("ocrScreen"), [this](const Args& args, const MethodReply& reply) {
        // "byName" counts only together with "placedOnly": true and true give Pressing, true and
        // false give OnScreen, and without "placedOnly" the result is Any whatever "byName" says.
        Placement placement = Placement::Any;
        if (args.boolean("placedOnly", false))
            placement = args.boolean("byName", false) ? Placement::Pressing : Placement::OnScreen;
        readScreenText(windowArgument(args), placement, args.boolean("holdQuestion", false), reply);
    });
    d.on(QStringLiteral("click"), [this](const Args& args, const MethodReply& reply) {
        const QPointF at(args.number("x", 0), args.number("y", 0));
        // Such a point is relative to its window, as in the lines sent with "placed" false, so it
        // must not reach the pointer code, which works in screen coordinates. "window" and
        // "double" are not looked at on this path.
        if (!args.boolean("placed", true))
            return pressInWindow(at, reply);
        const auto kind = args.boolean("double", false) ? ClickKind::Double : ClickKind::Single;
        click(at, windowArgument(args), kind, reply);
    });
    d.on(QStringLiteral("typeText"),
         [this](const Args& args, const MethodReply& reply) { typeText(args.string("text"), reply); });
    d.on(QStringLiteral("stopInput"), [this](const Args&, const MethodReply& reply) {
        if (InputSynth* input = input_.ifMade())
            input->stopTyping();
        reply.success(true);
    });
    d.on(QStringLiteral("pressKey"), [this](const Args& args, const MethodReply& reply) {
        input_->pressKey(args.string("key"), args.strings("mods"), inputAnswer(reply));
    });
    d.on(QStringLiteral("pickFolder"), [this](const Args&, const MethodReply& reply) {
        folderPicker_->pick(
            [reply](const std::optional<QString>& folder) { reply.success(folder ? Value(*folder) : Value()); });
    });
    d.on(QStringLiteral("prepareQuibVoice"), [this](const Args&, const MethodReply& reply) {
        quibVoice_.get(); // its synthesizer warms up on a worker thread, ready for the first reply
        StartupTrace::mark("voice");
        reply.success(true);
    });
    d.on(QStringLiteral("speakQuib"), [this](const Args& args, const MethodReply& reply) {
        quibVoice_->speak(args.string("text"), args.optionalString("voice"),
                          args.string("locale", QStringLiteral("es-ES")), toFloat(args.number("rate", 0.52)),
                          toFloat(args.number("cents", 650.0)), [reply](bool played) { reply.success(played); });
    });
    d.on(QStringLiteral("stopQuibVoice"), [this](const Args&, const MethodReply& reply) {
        quibVoice_->stop();
        reply.success(true);
    });
    d.on(QStringLiteral("playFile"), [this](const Args& args, const MethodReply& reply) {
        const auto path = args.optionalString("path");
        // Without a path the answer is the same false as for a file that did not open, and the
        // sound output is not touched.
        if (!path)
            return reply.success(false);
        sounds_->playFile(*path, toFloat(args.number("volume", 0.9)), [reply](bool opened) { reply.success(opened); });
    });
    d.on(QStringLiteral("playSound"), [this](const Args& args, const MethodReply& reply) {
        sounds_->playSound(args.string("name", QStringLiteral("Glass")));
        reply.success(true);
    });
    d.on(QStringLiteral("lastApp"), [this](const Args&, const MethodReply& reply) {
        // The name is read inside the callback, after the refresh, so the answer does not come
        // from what was known before the call.
        activeWindows_->refresh([this, reply] {
            const auto name = activeWindows_->lastExternalApp();
            reply.success(name ? Value(*name) : Value());
        });
    });
    // Asks the desktop to let input through, where it asks the user (its dialog may show).
    d.on(QStringLiteral("requestInputAccess"),
         [this](const Args&, const MethodReply& reply) { input_->requestInput(inputAnswer(reply)); });
    d.on(QStringLiteral("hasAccessibility"),
         [this](const Args&, const MethodReply& reply) { reply.success(input_->trusted()); });
    d.on(QStringLiteral("setOverlay"), [this](const Args& args, const MethodReply& reply) {
        const bool on = args.boolean("on", false);
        // The window is the context of the queued call below, so Qt drops the change if the window
        // is destroyed before its turn comes.
        reply.success(true);
        // The change follows the reply, on the main thread.
        QMetaObject::invokeMethod(
            &window_, [this, on] { window_.setOverlay(on); }, Qt::QueuedConnection);
    });
    d.on(QStringLiteral("activate"), [this](const Args&, const MethodReply& reply) {
        window_.activate();
        reply.success(true);
    });
    d.on(QStringLiteral("quit"), [](const Args&, const MethodReply& reply) {
        reply.success(true);
        // Queued, so that this handler returns, with its reply sent, before the application is
        // told to quit.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    d.on(QStringLiteral("lastAppWindow"), [this](const Args&, const MethodReply& reply) {
        activeWindows_->refresh([this, reply] {
            const auto last = activeWindows_->lastExternalWindow();
            if (!last)
                return reply.success(Value());
            // "window" is the id that "focusApp", "ocrScreen" and "click" accept. The name may be
            // null while the id is known, so the two are to be checked separately.
            reply.success(channel::map(
                {{"name", last->app ? Value(*last->app) : Value()}, {"window", std::int64_t(last->window)}}));
        });
    });
    d.on(QStringLiteral("focusApp"), [this](const Args& args, const MethodReply& reply) {
        const unsigned long window = windowArgument(args);
        if (!window)
            return reply.success(false);
        // There are three answers: true when the window came to the front, false when it did not
        // although the desktop lets the program raise other windows, and the error USER_RAISES
        // when the desktop does not.
        windowFocus_->focus(window, kFocusLimit, [this, reply](bool focused) {
            // Only the user can bring it: the app asks them to, rather than acting elsewhere.
            if (!focused && !windowFocus_->raisesOthers())
                return reply.error(QStringLiteral("USER_RAISES"));
            reply.success(focused);
        });
    });
    d.on(QStringLiteral("showClickFrame"), [this](const Args& args, const MethodReply& reply) {
        // Far outside any screen, or not a number: a frame nobody sees, never a broken one.
        const auto coordinate = [&](const char* key) {
            // NaN and the infinities become 0 and the rest is held within a million either way:
            // 5e9 gives 1e6. The finite test has to come first, because a clamp lets NaN through.
            const double v = args.number(key, 0);
            return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0.0;
        };
        const QRectF box(coordinate("x"), coordinate("y"), coordinate("w"), coordinate("h"));
        // The reply waits for the frame's own callback, so the app can hold its click until the
        // answer tells whether the frame was shown to the end.
        clickFrame_->show(box, kClickFrameShown, [reply](bool shownToEnd) { reply.success(shownToEnd); });
    });
    d.on(QStringLiteral("hideClickFrame"), [this](const Args&, const MethodReply& reply) {
        if (ClickFrame* frame = clickFrame_.ifMade())
            frame->cancel();
        reply.success(true);
    });
    d.on(QStringLiteral("desktopSession"), [this](const Args&, const MethodReply& reply) {
        // This makes the hotkey source if nothing has used it yet, since the source is what tells
        // whether shortcuts are offered.
        reply.success(
            channel::map({{"session", sessionName(backend_->kind())}, {"globalShortcuts", hotkeys_->offered()}}));
    });
}

// Reads the text of `window`, or without a set area when the id is 0 or the desktop does not tell
// where windows are. The area and the held question are left in members for `recognize`, set just
// before the reading starts and cleared when it ends.
void AppDelegate::readScreenText(unsigned long window, Placement placement, bool holdQuestion, const MethodReply& reply)
{
    std::optional<QRect> area;
    if (window && windowGeometry_->known()) {
        // No area for a known id means the window is gone. That is answered as a success with
        // "windowGone", so the app can tell it from a failed capture.
        area = windowGeometry_->areaOf(window);
        // Not the rest of the screen instead: that is not what the user allowed.
        if (!area)
            return reply.success(channel::map({{"windowGone", true}}));
    }
    readArea_ = area;
    holdScreenQuestion_ = holdQuestion;
    screenText_->read(placement, [this, reply](const ScreenTextOutcome& outcome) {
        // Both are cleared before the reply goes out, so a reading that the reply sets off cannot
        // have its own limits wiped by this callback.
        readArea_.reset();
        holdScreenQuestion_ = false;
        answer(reply, outcome, [&](const ScreenTextRead& read) { reply.success(toValue(read)); });
    });
}

// Clicks at a screen point, trying the gentlest way first: the thing's own action through the
// tree, then the pointer. When a window is named and its place can be known, nothing is pressed
// unless that window holds the point.
void AppDelegate::click(QPointF pt, unsigned long window, ClickKind kind, const MethodReply& reply)
{
    if (window && windowGeometry_->known()) {
        // Window areas are in pixels and `pt` is in points, so only this copy is converted; the
        // input code below still gets points.
        const QPoint px = DesktopSpace::current().toPixels(pt).toPoint();
        const std::optional<QRect> area = windowGeometry_->areaOf(window);
        // Lying inside the rectangle is not enough, since another window may cover that spot;
        // ownsPoint() settles it. A missing area is tested first, as the later tests need its
        // value.
        if (!area || !area->contains(px) || !windowGeometry_->ownsPoint(window, px))
            return reply.error(QStringLiteral("OTHER_WINDOW"));
    }
    // A thing the last reading of the window found there is pressed by its own action first.
    ScreenTextReader* reader = screenText_.ifMade();
    // A double click is left to the pointer, and without a reader there is no earlier reading to
    // find a thing in.
    if (kind == ClickKind::Double || !reader)
        return input_->click(pt.x(), pt.y(), kind, inputAnswer(reply, "pointer"));
    reader->pressAt(pt, true, [this, reply, pt, kind](ScreenTextReader::Press press) {
        using Way = ScreenTextReader::Press::Way;
        if (press.way == Way::Action)
            return reply.success(channel::map({{"way", QStringLiteral("tree")}}));
        // When the thing was found but has to be clicked, its centre is used instead of the point
        // asked for: with (102, 48) asked and a centre at (140, 60), the click lands on (140, 60).
        // If nothing was found, the point stays as it was.
        const QPointF at = press.way == Way::Pointer ? press.centre : pt;
        input_->click(at.x(), at.y(), kind, inputAnswer(reply, "pointer"));
    });
}

void AppDelegate::pressInWindow(QPointF pt, const MethodReply& reply)
{
    // A point relative to a window whose place is unknown: only the thing's own action can press
    // it. Nothing else is tried here; the app reads the screen again to point at it.
    ScreenTextReader* reader = screenText_.ifMade();
    if (!reader)
        return reply.error(QStringLiteral("NOT_PRESSED"));
    reader->pressAt(pt, false, [reply](ScreenTextReader::Press press) {
        // A found thing that offers only the pointer way fails here too: its centre is relative to
        // the window, so it names no place on the screen.
        if (press.way == ScreenTextReader::Press::Way::Action)
            return reply.success(channel::map({{"way", QStringLiteral("tree")}}));
        reply.error(QStringLiteral("NOT_PRESSED"));
    });
}

// Types `text` into the focused field and answers which way it went, "tree" or "keys". The
// callback keeps its own copy of the text, because the keys may be needed long after this call has
// returned.
void AppDelegate::typeText(const QString& text, const MethodReply& reply)
{
    // Through the focused field's tree first: every character arrives, whatever the keyboard
    // layout; keys where the field does not take it.
    screenText_->typeInto(text, [this, text, reply](TreeTyping::Outcome outcome) {
        // Keys follow only NotTaken, which promises an unchanged field. After Typed they would
        // enter the text twice, and after Spoiled they would add to a field that is no longer as
        // the user left it.
        switch (outcome) {
        case TreeTyping::Outcome::Typed:
            return reply.success(channel::map({{"way", QStringLiteral("tree")}}));
        case TreeTyping::Outcome::Spoiled:
            LogFile::write(u"entrada",
                           QStringLiteral("el campo cambió al escribir por el árbol y no volvió a estar como antes"));
            return reply.error(QStringLiteral("FIELD_CHANGED"));
        case TreeTyping::Outcome::NotTaken:
            break;
        }
        input_->typeText(text, inputAnswer(reply, "keys"));
    });
}

// Loads the app's library from `folder` and runs its entry with the window and the app's end of
// the messengers. It returns false, with the loader's message in `error` if one was passed, when
// the library cannot be loaded or lacks the entry.
bool AppDelegate::loadApp(const QString& folder, QString* error)
{
    using Entry = void (*)(QWidget*, channel::BinaryMessenger*);
    QLibrary library(folder + QStringLiteral("/libApp.so"));
    // Has to come before resolve(), which loads the library on demand. With this hint, libraries
    // loaded later can find the app's symbols.
    library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    // The cast is unchecked: `Entry` must match the signature of the library's function exactly,
    // or the call below has undefined behaviour.
    const auto entry = reinterpret_cast<Entry>(library.resolve("quib_app_main"));
    if (!entry) {
        if (error)
            *error = library.errorString();
        return false;
    }
    StartupTrace::mark("app_library");
    entry(&window_, &messengers_.appEnd());
    StartupTrace::mark("app_main");
    return true; // the library stays loaded for the life of the process
}

void AppDelegate::reopen()
{
    sendEvent(QStringLiteral("reopen"));
}

// Passes an event to the app. Before attach() there is no channel, and the event is dropped, not
// kept for later.
void AppDelegate::sendEvent(const QString& method, const Value& arguments)
{
    if (channel_)
        channel_->send(method, arguments);
}

// Runs on aboutToQuit and stops whatever is still listening, speaking, typing or holding hotkeys.
// It looks only at services already made, so quitting does not start one just to stop it.
void AppDelegate::willTerminate()
{
    if (SpeechListener* speech = speech_.ifMade())
        speech->stop();
    if (InputLevel* meter = levelMeter_.ifMade())
        meter->stop();
    // Quitting in the middle of a reply: no more words, no more keys.
    if (SpeakingVoice* voice = quibVoice_.ifMade())
        voice->stop();
    if (InputSynth* input = input_.ifMade())
        input->stopTyping();
    if (HotkeySource* hotkeys = hotkeys_.ifMade())
        hotkeys->unregisterHotkeys();
}

} // namespace quib::host
