/*
 * Acts as the app's end of the native method channel and checks what the host's delegate answers
 * and does. A call goes from the test's channel through the delegate, and its result is unwrapped
 * and compared; events the other way land in a list that tests clear before they provoke one.
 * Replies that depend on a further step, such as closing a dialog or hiding a frame, are left open
 * while the test takes that step. Effects outside the channel are read from Qt's widgets, the
 * delegate's player or a separate X connection, so an X server must be running.
 */
#include "app/platform/fire_and_forget.h"
#include "host/app_delegate.h"
#include "host/sound/file_sound.h"
#include "host/main_window.h"
#include "host/sound/sound_player.h"
#include "host/sound_settings.h"
#include "host/x11/x_connection.h"
#include "tests/support/run_task.h"

#include <QAction>
#include <QApplication>
#include <QAudioDevice>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMediaDevices>
#include <QMenu>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>


#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cmath>

using namespace quib;
using namespace quib::host;
using channel::map;
using channel::MethodResult;
using channel::Value;

namespace {

// The app's side of the channel: sends calls, records the host's events.
struct Delegate : ::testing::Test {
    // Shared by all the tests here and kept until the program ends, so the path put in the
    // environment stays valid throughout.
    static inline QTemporaryDir dataHome;

    MainWindow window;
    // Members are destroyed in reverse order: the channel goes before the delegate whose end it
    // uses, and the delegate before the window it refers to.
    AppDelegate delegate{window};
    std::unique_ptr<channel::MethodChannel> app;
    // Method name and arguments, in order of arrival.
    std::vector<std::pair<QString, Value>> events;

    // Runs once before the first fixture object is built, so the variable is in place when the
    // window and delegate are constructed. The "home" folder is named but not created here.
    static void SetUpTestSuite()
    {
        // No speech model and no installed sound settings come from the machine running the test.
        qputenv("XDG_DATA_HOME", dataHome.filePath("home").toUtf8());
    }

    void SetUp() override
    {
        delegate.attach();
        app = std::make_unique<channel::MethodChannel>(delegate.appEnd(), QStringLiteral("velmora_quib/native"));
        // Answers each event with success, so the host's side of the call is completed too.
        app->setMethodCallHandler([this](const channel::MethodCall& call, const channel::MethodReply& reply) {
            events.emplace_back(call.method, call.arguments);
            reply.success();
        });
    }

    // Returns once the reply is in. A call whose reply waits for the test's own next step has to
    // go through invokeMethod instead, or that step would not be reached.
    MethodResult call(const QString& method, const Value& args = {})
    {
        return test::runTask(app->invokeMethod(method, args));
    }
    // Unwraps a reply that must be a value. Anything else fails the test, and the placeholder
    // string lets the caller's comparison run on without std::get throwing.
    Value value(const QString& method, const Value& args = {})
    {
        const MethodResult result = call(method, args);
        EXPECT_TRUE(std::holds_alternative<Value>(result)) << method.toStdString();
        return std::holds_alternative<Value>(result) ? std::get<Value>(result) : Value("(no value)");
    }
    // Twenty passes let events that queue further events run their course. It doesn't sleep, so it
    // suits checks that nothing more arrives, not waits for something slow.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

QByteArray toneWav(int durationMs, int rateHz = 22050)
{
    // Whole frames, rounded down: 400 ms at 22050 Hz is 8820 frames, so 17640 bytes of samples.
    const int frames = rateHz * durationMs / 1000;
    QByteArray pcm(frames * 2, '\0');
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < frames; ++i)
        samples[i] = qint16(6000 * std::sin(2 * M_PI * 523 * i / rateHz));
    QByteArray wav("RIFF");
    // Appends the number's bytes as they lie in memory, which is the order WAV wants on a
    // little-endian machine.
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus the samples. For 400 ms that is 17676.
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    // Format chunk: 16 bytes long, PCM, one channel, sample rate, bytes per second, 2 bytes per
    // frame, 16 bits per sample.
    u32(16), u16(1), u16(1), u32(rateHz), u32(rateHz * 2), u16(2), u16(16);
    wav.append("data");
    u32(pcm.size());
    return wav + pcm;
}

} // namespace

TEST_F(Delegate, ServesEveryMethodInTableOrderAndNothingElse)
{
    // The comparison covers order as well as names, so a method added or moved in the dispatcher
    // needs the same change here.
    const QStringList table{"permissionStatus",  "requestPermission",
                            "openSettings",      "registerHotkeys",
                            "unregisterHotkeys", "startSpeech",
                            "stopSpeech",        "audioInputs",
                            "startInputLevel",   "stopInputLevel",
                            "showListening",     "captureScreen",
                            "ocrScreen",         "click",
                            "typeText",          "stopInput",
                            "pressKey",          "pickFolder",
                            "prepareQuibVoice",  "speakQuib",
                            "stopQuibVoice",     "playFile",
                            "playSound",         "lastApp",
                            "hasAccessibility",  "setOverlay",
                            "activate",          "quit",
                            "lastAppWindow",     "focusApp",
                            "showClickFrame",    "hideClickFrame",
                            "desktopSession"};
    EXPECT_EQ(delegate.dispatcher().methods(), table);
    // Most of these differ from a served name just in case or by a trailing space, so the lookup
    // has to be exact. "menu" is an event the host sends, not a call it takes.
    for (const char* name : {"PermissionStatus", "playsound", "PLAYFILE", "pickfolder", "setoverlay", "Quit",
                             "openSettings ", "menu", "reopen"})
        EXPECT_TRUE(std::holds_alternative<channel::NotImplemented>(call(name, map({{"kind", "screen"}})))) << name;
}

TEST_F(Delegate, WindowsToGoBackToAndTheClickFrameOverTheChannel)
{
    // No other application has been in front on this desktop.
    EXPECT_EQ(value("lastAppWindow"), Value());
    // Nothing to bring back: a window id that is not there, ours, or not an id at all.
    const Value ids[] = {Value(std::int64_t(0x7ffffff)), Value(std::int64_t(window.winId())), Value(-3.0),
                         Value("Notas"), Value()};
    // A window that can't be focused is an ordinary false, not an error reply, even when the id
    // has the wrong type.
    for (const Value& id : ids)
        EXPECT_EQ(value("focusApp", map({{"window", id}})), Value(false));

    // A frame shows until it is hidden, which calls it off.
    std::optional<MethodResult> shown;
    // Captures nothing and takes what it needs as parameters: a coroutine keeps its parameters in
    // its frame, but not the closure it was called from.
    auto wait = [](QCoro::Task<MethodResult> call, std::optional<MethodResult>* out) -> QCoro::Task<> {
        *out = co_await std::move(call);
    };
    const Value box = map({{"x", 10.0}, {"y", 10.0}, {"w", 100.0}, {"h", 20.0}});
    // Not awaited here: the reply stays open while the frame shows, and hideClickFrame has to be
    // called in between.
    fireAndForget(wait(app->invokeMethod(QStringLiteral("showClickFrame"), box), &shown));
    settle();
    EXPECT_FALSE(shown);
    EXPECT_EQ(value("hideClickFrame"), Value(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 2000));
    // Being called off answers false. The frame further down, which nothing hides, answers true.
    EXPECT_EQ(std::get<Value>(*shown), Value(false));
    // Hiding when none shows, and a frame far off or not a number, still answer.
    EXPECT_EQ(value("hideClickFrame"), Value(true));
    // The height is left out as well, so a missing number must be coped with along with the odd
    // ones.
    EXPECT_EQ(value("showClickFrame", map({{"x", std::nan("")}, {"y", 1e300}, {"w", -5.0}})), Value(true));
}

TEST_F(Delegate, PermissionKindsComeFromTheDesktopAndUnknownKindsAreDenied)
{
    // Under the test's X server: the screen can be read and XTEST is there; no speech model is
    // installed below the empty data folder.
    const QString microphone = QMediaDevices::defaultAudioInput().isNull() ? "denied" : "granted";
    // Kinds match exactly: "Screen" with a capital, a number in place of a string and missing
    // arguments all end as denied.
    const std::pair<Value, QString> cases[] = {
        {map({{"kind", "microphone"}}), microphone},
        {map({{"kind", "speech"}}), "denied"},
        {map({{"kind", "screen"}}), "granted"},
        {map({{"kind", "accessibility"}}), "granted"},
        {map({{"kind", "camera"}}), "denied"},
        {map({{"kind", "Screen"}}), "denied"},
        {map({{"kind", std::int32_t(2)}}), "denied"},
        {Value(), "denied"},
    };
    for (const auto& [args, status] : cases) {
        EXPECT_EQ(value("permissionStatus", args), Value(status)) << status.toStdString();
        // Asking gives the same answer as reading the status for all of these, since none of them
        // is left undetermined here.
        EXPECT_EQ(value("requestPermission", args), Value(status)) << status.toStdString();
    }
    // The reply is true whatever the kind, including an unknown or an empty one.
    QStringList kinds{"speech", "screen", "accessibility", "other", ""};
    if (!SoundSettings().entryFile())  // never start the machine's real sound settings
        kinds << "microphone";
    for (const QString& kind : kinds)
        EXPECT_EQ(value("openSettings", map({{"kind", kind}})), Value(true)) << kind.toStdString();
    EXPECT_EQ(value("openSettings"), Value(true));
}

TEST_F(Delegate, PlayFileAnswersWhetherTheFileStartedAndDefaultsToVolumeNineTenths)
{
    QTemporaryDir tmp;
    const QString tone = tmp.filePath("tone.wav");
    {
        // The scope closes the file, and so flushes it, before its path is handed to the player.
        QFile file(tone);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toneWav(400));
    }
    EXPECT_EQ(value("playFile", map({{"path", tone}})), Value(true));
    ASSERT_EQ(delegate.sounds().playingFiles().size(), 1u);
    // No volume was sent, so the default applies.
    EXPECT_FLOAT_EQ(delegate.sounds().playingFiles().back().volume, 0.9f);
    EXPECT_EQ(value("playFile", map({{"path", tone}, {"volume", 0.3}})), Value(true));
    // The 400 ms tone is still playing, and the second start joins it instead of replacing it. The
    // newest sound is at the back.
    ASSERT_EQ(delegate.sounds().playingFiles().size(), 2u);
    EXPECT_FLOAT_EQ(delegate.sounds().playingFiles().back().volume, 0.3f);

    // No arguments, a path that is not a string, no path at all, a missing file and a folder.
    for (const Value& args : std::vector<Value>{Value(), map({{"path", std::int32_t(7)}}), map({{"volume", 0.5}}),
                              map({{"path", tmp.filePath("missing.wav")}}), map({{"path", tmp.path()}})})
        EXPECT_EQ(value("playFile", args), Value(false));
    // Sounds leave the list by themselves once they end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.sounds().playingFiles().empty(); }, 10000));
}

TEST_F(Delegate, PlaySoundDefaultsToGlassAndIsSilentForUnknownNames)
{
    EXPECT_EQ(value("playSound"), Value(true));
    ASSERT_EQ(delegate.sounds().namedPlaying().size(), 1);
    // The expected path comes from a second player with the default folders, so the test doesn't
    // fix where the theme is installed.
    EXPECT_EQ(delegate.sounds().namedPlaying()[0].toLocalFile(), SoundPlayer().soundFile("Glass"));
    // An unknown name also answers true, so the silence shows in the count of playing sounds,
    // which stays at 1. Lower-case "glass" is unknown too.
    EXPECT_EQ(value("playSound", map({{"name", "Nope"}})), Value(true));
    EXPECT_EQ(value("playSound", map({{"name", "glass"}})), Value(true));
    EXPECT_EQ(delegate.sounds().namedPlaying().size(), 1);
    EXPECT_EQ(value("playSound", map({{"name", "Tink"}})), Value(true));
    ASSERT_EQ(delegate.sounds().namedPlaying().size(), 2);
    EXPECT_EQ(delegate.sounds().namedPlaying()[1].toLocalFile(), SoundPlayer().soundFile("Tink"));
}

TEST_F(Delegate, PickFolderRepliesTheChosenPathOrNull)
{
    QTemporaryDir tmp;
    for (bool confirm : {true, false}) {
        // Kept, not awaited: the reply comes after the dialog is closed, which is done below.
        auto pending = app->invokeMethod("pickFolder");
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // The visibility check skips a dialog of the previous round that is closed but not yet
            // deleted.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(widget); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }, 10000));
        dialog->setDirectory(tmp.path());
        // accept() is protected in QFileDialog and public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        QDialog* asDialog = dialog;
        confirm ? asDialog->accept() : asDialog->reject();
        const MethodResult result = test::runTask(std::move(pending));
        ASSERT_TRUE(std::holds_alternative<Value>(result));
        // Cancelling is a null value, not an error.
        EXPECT_EQ(std::get<Value>(result), confirm ? Value(QDir(tmp.path()).absolutePath()) : Value());
    }
}

TEST_F(Delegate, TheVoiceIsMadeOnlyWhenTheAppIsToSpeak)
{
    // The services that start with the event loop leave the voice (and its audio) alone.
    ASSERT_TRUE(QTest::qWaitFor([] {
        // A menu among the top-level widgets shows that the tray is up, so the voice is checked
        // after start-up and not before it.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(widget))
                return true;
        return false;
    }, 5000));
    settle();
    // Reading this must not create the voice, or the check would defeat itself.
    EXPECT_EQ(delegate.voiceIfMade(), nullptr);
    EXPECT_EQ(value("prepareQuibVoice"), Value(true));
    EXPECT_NE(delegate.voiceIfMade(), nullptr);
    // The voice comes from its module among the program's libraries and speaks to the end.
    EXPECT_EQ(value("speakQuib", map({{"text", "Hola."}, {"locale", "es-ES"}})), Value(true));
}

TEST_F(Delegate, TrayMenuPicksBecomeMenuEventsAndQuitSendsNothing)
{
    // The tray starts once the event loop runs.
    QMenu* menu = nullptr;
    // Picks the tray's menu by its first item, since other menus may be among the top-level
    // widgets.
    const auto findMenu = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(widget); m && !m->actions().isEmpty() &&
                                                          m->actions()[0]->text() == "Despertar a Quib")
                menu = m;
        return menu != nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor(findMenu, 5000));
    // Indexes used below: 0 wake, 1 stop, 2 settings, 3 power, 4 pause or resume, 6 quit.
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 7);
    // Out of menu order, so an id that followed the number of picks instead of the item would
    // show. For 2 the expected id is "settings".
    for (int i : {2, 0, 1, 3}) {
        events.clear();
        actions[i]->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 5000)) << i;
        // Gives a second event for the same pick time to arrive before the count is checked.
        settle();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, "menu");
        EXPECT_EQ(events[0].second, map({{"id", QStringList{"wake", "stop", "settings", "power"}[i]}}));
    }
    // The pause item offers what the app says applies: pausing while it listens, else resuming.
    for (const bool listening : {true, false, true}) {
        // The same action changes its text and its id with this call, and the third round shows
        // that it changes back.
        ASSERT_TRUE(std::holds_alternative<channel::Value>(call("showListening", map({{"on", listening}}))));
        EXPECT_EQ(actions[4]->text(), listening ? "Dejar de escuchar" : "Volver a escuchar");
        events.clear();
        actions[4]->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 5000));
        EXPECT_EQ(events[0].second, map({{"id", listening ? "listenOff" : "listenOn"}}));
    }
    events.clear();
    actions[6]->trigger(); // outside a running event loop, quitting has nothing to end
    settle();
    EXPECT_TRUE(events.empty());
}

TEST_F(Delegate, QuittingGivesTheHotKeysBack)
{
    ASSERT_EQ(value("registerHotkeys"), Value(true));
    // Key grabs clash between clients, not within one, so the probe needs a connection of its own.
    XConnection other;
    ASSERT_TRUE(other.isOpen());
    const auto keycode = XKeysymToKeycode(other.display(), XK_o);
    // XGrabKey returns no result: a combination held by another client comes back later as an
    // error, which the trap's sync collects. The ungrab leaves the combination free for the next
    // probe.
    auto grabSucceeds = [&] {
        XErrorTrap trap(other.display());
        XGrabKey(other.display(), keycode, Mod4Mask | ShiftMask, other.root(), False, GrabModeAsync, GrabModeAsync);
        const bool ok = trap.sync();
        XUngrabKey(other.display(), keycode, Mod4Mask | ShiftMask, other.root());
        return ok;
    };
    EXPECT_FALSE(grabSucceeds());
    // The signal is private to QCoreApplication, so it is raised by name. The direct connection
    // makes it run within this call, before the next probe.
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    EXPECT_TRUE(grabSucceeds());
}

namespace {

// Reads a window property that holds a list of atoms and returns their names. A property that is
// absent or of another type gives an empty list.
std::vector<std::string> atomNames(Display* display, Window window, const char* property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &remaining, &data) == Success && data) {
        for (unsigned long i = 0; i < count; ++i) {
            // Xlib delivers 32-bit property items as longs, even where a long has 64 bits, so
            // stepping by Atom is right.
            char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
            names.emplace_back(name);
            XFree(name);
        }
    }
    // Outside the branch above, because Xlib can return a buffer that holds no items.
    if (data)
        XFree(data);
    return names;
}

bool has(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST_F(Delegate, OverlayFloatsOnEveryDesktopOutsideTaskbarAndPagerAndNormalModeUndoesIt)
{
    // A connection apart from Qt's reads what the server really holds for the window.
    XConnection x;
    ASSERT_TRUE(x.isOpen());
    window.resize(240, 120);
    window.show();
    // Until the window is shown it may have no handle, and the lambdas below read the id from it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const char* overlayStates[] = {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                   "_NET_WM_STATE_ABOVE"};
    // The window handle's id: changing the window type gives the widget a new native window.
    auto states = [&] { return atomNames(x.display(), window.windowHandle()->winId(), "_NET_WM_STATE"); };
    auto type = [&] { return atomNames(x.display(), window.windowHandle()->winId(), "_NET_WM_WINDOW_TYPE"); };

    EXPECT_EQ(value("setOverlay", map({{"on", true}})), Value(true));
    // The sticky state is the sign that the properties are on the native window now in use. The
    // others are checked after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.overlay() && window.isVisible() && has(states(), "_NET_WM_STATE_STICKY"); }, 5000));
    for (const char* state : overlayStates)
        EXPECT_TRUE(has(states(), state)) << state;
    EXPECT_TRUE(has(type(), "_NET_WM_WINDOW_TYPE_UTILITY"));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));

    // The app's own always-on-top switch makes Qt replace the native window; the new one floats too.
    const WId before = window.windowHandle()->winId();
    // Changing a flag hides the widget, so it is shown again each time.
    for (bool onTop : {false, true}) {
        window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        window.show();
    }
    // Waits for both a new id and the state on it; the state alone could still be read from the
    // old window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowHandle()->winId() != before && has(states(), "_NET_WM_STATE_STICKY"); }, 5000));
    for (const char* state : overlayStates)
        EXPECT_TRUE(has(states(), state)) << state;

    EXPECT_EQ(value("setOverlay"), Value(true));  // "on" defaults to false
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.overlay() && window.isVisible() && !has(states(), "_NET_WM_STATE_STICKY"); }, 5000));
    for (const char* state : overlayStates)
        EXPECT_FALSE(has(states(), state)) << state;
    EXPECT_TRUE(has(type(), "_NET_WM_WINDOW_TYPE_NORMAL"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 5000));
}
