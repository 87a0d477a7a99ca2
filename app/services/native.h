#pragma once

#include <QCoroTask>
#include <QMetaType>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "app/services/audio_input.h"
#include "channel/value.h"

namespace quib::channel {
class BinaryMessenger;
} // namespace quib::channel

namespace quib {

// One recognised line of screen text, in points of the whole desktop (top-left origin), as
// window geometry, the click frame and clicks use them.
struct OcrLine {
    QString t;
    double x = 0, y = 0, w = 0, h = 0;
    // False when the box is relative to its window, whose place on the screen is not known:
    // such a line is pressed by name, never pointed at.
    bool placed = true;
};

// Which way the host read the screen's text.
enum class ScreenTextSource {
    Recognizer,        // a screenshot read by the text recogniser
    AccessibilityTree, // what the application in front says its window shows
};

// What the screen's text is read for: to point at it, its places must be on the screen.
// Why the screen is read: to tell what it shows; to point at something (boxes on the screen);
// to press something (on the screen where possible, else by name, relative to its window).
enum class ScreenTextUse { Telling, Pointing, Pressing };

struct OcrResult {
    std::vector<OcrLine> lines; // top line first
    bool windowGone = false;    // the window asked for is not on screen: nothing was read
    bool notAsked = false;      // held: reading needs the desktop's first-time question
    ScreenTextSource source = ScreenTextSource::Recognizer;
    QString text() const; // the lines' texts joined with "\n"
};

// The window of the application the user last had in front, as the host knows it.
struct AppWindow {
    std::optional<QString> name; // none when the host knows no name for its application
    qint64 window = 0;           // the host's id of the window
};

// What became of bringing another application's window to the front.
enum class AppFocus {
    front,      // it is in front with the keyboard
    failed,     // it is gone, is Quib's, or did not come in time
    userRaises, // the desktop lets no program raise another's window: only the user can
};

// What the user's desktop session lets Quib do beyond its own window.
struct DesktopSession {
    bool wayland = false;        // other applications are Wayland ones: the desktop asks
    bool globalShortcuts = true; // Quib's two key combinations can be had
};

// What the host made of a click, a key or typing: delivered, or the code of why not:
// "NOT_ALLOWED" (no permission to synthesise input; also a plain false and no host at all),
// "NO_POINTER", "NO_KEYBOARD", "OUTSIDE_SCREEN", "UNKNOWN_KEY", "NOT_DELIVERED" or, for a click
// inside a named window, "OTHER_WINDOW" (the point is not inside it, or another window lies over it).
// Where the desktop asks the user before it lets input through: "NOT_ASKED" (not asked yet in
// this run: requestInputAccess first), and from that request "NO_DEVICES" (allowed, but with
// neither keyboard nor pointer) or "REFUSED" (the user said no).
struct InputResult {
    bool delivered = false;
    QString reason;
    // Which way a delivered click or text went: "tree" (the application's accessibility tree),
    // "pointer", "keys"; empty where the host does not say.
    QString way;
};

struct SpeechEvent {
    QString kind; // "partial", "final", "ended" or "error"
    QString text;
};

// The four host event streams. Broadcast, unbuffered (an event nobody listens to is lost) and
// asynchronous: listeners run after the host call that carried the event has been answered.
class NativeEvents : public QObject {
    Q_OBJECT
signals:
    void speech(const quib::SpeechEvent& event);
    void hotkey(int id);
    // The wake combination was let go (only where the desktop tells it).
    void hotkeyReleased(int id);
    // The system's sound inputs changed (a device came or went); the whole list.
    void audioInputs(const std::vector<quib::AudioInput>& inputs);
    // The loudness of the input the level meter listens to, 0 (silence) … 1.
    void inputLevel(double level);
    void reopen();
    void menu(const QString& id);
};

// The app's side of the "velmora_quib/native" channel. Every host failure (an error reply, a
// missing method, no host at all) comes back as the wrapper's failure result: false, "denied"
// or nothing. A reply of an unexpected type throws QuibError.
class Native {
public:
    static inline const QString kChannelName = QStringLiteral("velmora_quib/native");

    // Connects to the host end of the messenger. Until then every call fails softly.
    static void attach(channel::BinaryMessenger& messenger);
    static void detach();
    // Installs the handler for the host's events.
    static void init();
    static NativeEvents& events();

    static QCoro::Task<> setOverlay(bool on);
    static QCoro::Task<> playSound(const QString& name);
    static QCoro::Task<bool> playFile(const QString& path, double volume);
    // Listens through the input `device` (an AudioInput id; empty: the system's default).
    static QCoro::Task<> startSpeech(const QString& device = {});
    static QCoro::Task<> stopSpeech();
    // Lets the host's voice get ready to speak (it is made on first use otherwise).
    static QCoro::Task<> prepareQuibVoice();
    static QCoro::Task<bool> speakQuib(const QString& text, const QString& locale, const std::optional<QString>& voice,
                                       double cents, double rate);
    // Quib's voice stops at once, mid-sentence.
    static QCoro::Task<> stopQuibVoice();
    // Typing that is under way stops before its next chunk; texts still waiting are dropped.
    static QCoro::Task<> stopInput();
    static QCoro::Task<InputResult> pressKey(const QString& key, const QStringList& mods);
    static QCoro::Task<InputResult> typeText(const QString& text);
    // With `window` (an id from lastAppWindow), the host clicks only inside that window, where
    // no other application's window lies over the point.
    // With `placed` false, (x, y) is relative to the window of the last unplaced reading: the host
    // presses the thing there by its own action only, or answers "NOT_PRESSED".
    static QCoro::Task<InputResult> click(double x, double y, qint64 window = 0, bool placed = true);
    // Asks the desktop to let input through (it may show its dialog); delivered once it does.
    static QCoro::Task<InputResult> requestInputAccess();
    // Nothing for an error or null reply; a host without the method throws QuibError. With
    // `window`, only that window's area is read, where the host knows it. With `holdQuestion`,
    // a reading that would bring up the desktop's first-time question about the screen comes
    // back as `notAsked` instead.
    static QCoro::Task<std::optional<OcrResult>> ocrScreen(ScreenTextUse use = ScreenTextUse::Telling,
                                                           qint64 window = 0, bool holdQuestion = false);
    static QCoro::Task<std::optional<QString>> lastApp();
    static QCoro::Task<QString> permission(const QString& kind);
    static QCoro::Task<QString> requestPermission(const QString& kind);
    static QCoro::Task<> openSettings(const QString& kind);
    static QCoro::Task<bool> registerHotkeys();
    static QCoro::Task<std::optional<QString>> pickFolder();
    static QCoro::Task<> activate();
    static QCoro::Task<> quit();
    // Nothing before any other application was in front.
    static QCoro::Task<std::optional<AppWindow>> lastAppWindow();
    // Brings that window to the front and waits until it has the keyboard (at most about a
    // second). Where the desktop lets no program raise another's window, a window not in
    // front is `userRaises` at once.
    static QCoro::Task<AppFocus> focusApp(qint64 window);
    // Frames `boxPt` on top of everything for a moment: true once it was shown to its end,
    // false when the user cancelled it (Escape, or hideClickFrame); nothing when the host
    // cannot show it.
    static QCoro::Task<std::optional<bool>> showClickFrame(const QRectF& boxPt);
    // Ends a frame that is showing as cancelled; nothing when none is.
    static QCoro::Task<> hideClickFrame();
    // The desktop session; nothing from a host that does not tell (an X11 session then).
    static QCoro::Task<std::optional<DesktopSession>> desktopSession();
    // The system's sound inputs; nothing from a host that cannot tell.
    static QCoro::Task<std::optional<std::vector<AudioInput>>> audioInputs();
    // The level meter: "inputLevel" events for `device` (empty: the default) until stopped.
    static QCoro::Task<> startInputLevel(const QString& device);
    static QCoro::Task<> stopInputLevel();
    // Whether Quib listens, for the tray menu's item that pauses and resumes it.
    static QCoro::Task<> showListening(bool on);

private:
    // Success value, or null for an error / not-implemented reply or no channel.
    static QCoro::Task<channel::Value> _call(const QString& method, const channel::Value& arguments);
    static QCoro::Task<InputResult> _input(const QString& method, const channel::Value& arguments);
};

} // namespace quib

Q_DECLARE_METATYPE(quib::SpeechEvent)
