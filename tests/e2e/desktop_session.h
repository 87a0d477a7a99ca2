#pragma once

#include "host/app_delegate.h"
#include "host/main_window.h"
#include "tests/app/agent/fake_desktop.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace quib {
class InputSynth;
}

namespace quib::test {

// Velmora Quib as the user has it, in this process: the real host window and services, the
// real app library loaded into it, on the desktop the test runs in (Xvfb + openbox). It has a
// private home whose settings say the setup is done, the stand-in inference server installed
// as the engine with the model replies given, and fake `xdg-open`/`gio` that record what
// would have been opened. Quib's widgets are found by what they show; everything the user
// does goes through the X server (XTest).
class DesktopSession {
public:
    // `replies`: the stand-in model's replies, as its QUIB_STANDIN_REPLIES file holds them.
    // `settings`: further keys of the settings file (e.g. "consents").
    explicit DesktopSession(const QByteArray& replies, const QMap<QString, QVariant>& settings = {});
    ~DesktopSession();

    // Loads the app and waits until Quib is on screen, ready and quiet (its greeting over).
    bool start();

    host::MainWindow& window() { return window_; }
    const FakeDesktop& desktop() const { return desktop_; }
    // The settings file as it is on disk now.
    QVariant storedSetting(const QString& key) const;
    // Every chat request body the model received, oldest first.
    QList<QByteArray> modelRequests() const;

    // A visible button of Quib's, by its label; nullptr when none shows.
    QAbstractButton* button(const QString& label) const;
    // The visible texts of Quib's labels.
    QStringList texts() const;
    // Waits until a visible label of Quib's starts with `text`.
    bool waitForText(const QString& text, int timeoutMs = 45000) const;
    // Waits until no consent card shows.
    bool waitCardGone(int timeoutMs = 45000) const;
    // Waits for the answer button `label` of a card and clicks it.
    bool answer(const QString& label, int timeoutMs = 45000);

    // The user's hand, through the X server: a click at the centre of `widget`, a typed text.
    void click(QWidget* widget);
    void clickAt(const QPoint& globalPt);
    void type(const QString& text);
    void pressReturn();
    void pressKey(const QString& key);
    // Taps Quib, types `text` into its input row and sends it: Quib's window is active then.
    bool ask(const QString& text);
    // An event from the host's services to the app, as they send it (what the recogniser heard).
    void hostEvent(const QString& method, const channel::Value& arguments) { delegate_.sendEvent(method, arguments); }
    // A picture of the whole screen into $QUIB_SHOTS (nothing when it is not set).
    void shoot(const QString& name) const;
    // The window the window manager says is active.
    unsigned long activeWindow() const;
    // Waits until `window` is active and Quib has seen it come to the front (on a busy machine
    // its notice can come after the window manager's; a tap on Quib meanwhile would hide it).
    bool waitInFront(unsigned long window, int timeoutMs = 5000) const;
    unsigned long quibWindow() const;

private:
    QTemporaryDir home_;
    FakeDesktop desktop_;
    host::MainWindow window_;
    host::AppDelegate delegate_{window_};
    std::unique_ptr<InputSynth> hand_;
};

} // namespace quib::test
