#pragma once

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "host/a11y/a11y_switch.h"
#include "host/a11y/screen_text_reader.h"
#include "host/desktop_backend.h"
#include "host/dispatcher.h"
#include "host/lazy.h"
#include "host/x11/input_synth.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quib::host {

class AudioInputSource;
class FolderPicker;
class InputLevel;
class MainWindow;
class Permissions;
class SpeakingVoice;
class SoundModule;
class SoundOutput;
class SpeechListener;
class TrayMenu;
} // namespace quib::host

namespace quib {
class ActiveWindowTracker;
class ClickFrame;
class HotkeySource;
class InputSynth;
class ScreenReader;
class ScreenTextReader;
class WindowShape;
class WindowShaper;
class WindowFocus;
class WindowGeometry;
} // namespace quib

namespace quib::host {

// Owns the host end of the native channel and the host services, and routes calls to them.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `backend` reaches the other applications; by default the one of this session.
    explicit AppDelegate(MainWindow& window, std::unique_ptr<DesktopBackend> backend = nullptr);
    ~AppDelegate() override;

    // Opens the channel and installs the dispatcher; later calls do nothing. The tray icon and
    // the active-window tracker start once the event loop runs.
    void attach();
    // Runs `job` with the resident services, after the window's first frame; at once when they
    // have started.
    void afterFirstFrame(std::function<void()> job);
    // Loads libApp.so from `folder` and runs its entry point inside the main window.
    bool loadApp(const QString& folder, QString* error);
    // A second launch of the program.
    void reopen();
    // Sends an event to the app; nothing before attach().
    void sendEvent(const QString& method, const channel::Value& arguments = {});

    channel::BinaryMessenger& appEnd() { return messengers_.appEnd(); }
    const Dispatcher& dispatcher() const { return dispatcher_; }
    // The sounds that calls started and that are still playing.
    const SoundOutput& sounds() const;
    const ActiveWindowTracker& activeWindows() const;
    // Quib's voice, once "prepareQuibVoice" or "speakQuib" made it; nothing before.
    const SpeakingVoice* voiceIfMade() const { return quibVoice_.ifMade(); }

private:
    void installHandlers();
    // Reads the window in front's text (its accessibility tree, else the recogniser), only the
    // area of `window` when one is named and the desktop tells where it is.
    // With `holdQuestion`, a reading that needs the desktop's first-time question about the
    // screen does not bring it up: it fails as NOT_ASKED, so the user can be told first.
    void readScreenText(unsigned long window, Placement placement, bool holdQuestion,
                        const channel::MethodReply& reply);
    // Clicks at a point of the desktop; with `window`, only when that point is inside it and
    // nothing of another application lies over it (else the error "OTHER_WINDOW").
    void click(QPointF pt, unsigned long window, ClickKind kind, const channel::MethodReply& reply);
    // Presses by its own action the thing at `pt`, relative to the window of the last unplaced
    // reading; "NOT_PRESSED" where the tree has none there or nothing came of it.
    void pressInWindow(QPointF pt, const channel::MethodReply& reply);
    void typeText(const QString& text, const channel::MethodReply& reply);
    std::unique_ptr<ScreenTextReader> makeScreenTextReader();
    // The area the recogniser reads during the reading under way; none: the whole screen.
    std::optional<QRect> readArea_;
    bool holdScreenQuestion_ = false;
    void startResidentServices();
    void willTerminate();

    MainWindow& window_;
    std::unique_ptr<DesktopBackend> backend_;
    // Clicks pass, and without a compositing manager nothing shows, where the app draws nothing.
    std::unique_ptr<WindowShape> windowShape_;
    std::unique_ptr<WindowShaper> windowShaper_;
    channel::LocalMessengerPair messengers_;
    std::unique_ptr<channel::MethodChannel> channel_;
    Dispatcher dispatcher_;
    // Made when first needed: none of them is needed to show the window.
    Lazy<ScreenReader> screenReader_;
    // The window's accessibility tree first, the recogniser after.
    Lazy<ScreenTextReader> screenText_;
    Lazy<InputSynth> input_;
    Lazy<HotkeySource> hotkeys_;
    // Playback, inputs, the level meter and speech capture come from the sound module.
    Lazy<SoundModule> soundModule_;
    Lazy<SpeechListener> speech_;
    Lazy<AudioInputSource> audioInputs_;
    Lazy<InputLevel> levelMeter_;
    Lazy<SpeakingVoice> quibVoice_;
    Lazy<SoundOutput> sounds_;
    Lazy<FolderPicker> folderPicker_;
    Lazy<WindowFocus> windowFocus_;
    Lazy<WindowGeometry> windowGeometry_;
    Lazy<ClickFrame> clickFrame_;
    std::unique_ptr<Permissions> permissions_;
    // Made once the event loop runs, after the window is on screen (or when first asked).
    Lazy<ActiveWindowTracker> activeWindows_;
    Lazy<A11ySwitch> a11ySwitch_;
    std::unique_ptr<TrayMenu> tray_;
    bool attached_ = false;
    bool residentServicesStarted_ = false;
    std::vector<std::function<void()>> afterFirstFrame_;
    // Whether the app listens, as the tray's pause item shows it.
    bool listening_ = true;
};

} // namespace quib::host
