#pragma once

#include "host/x11/input_synth.h"
#include "host/x11/typing_queue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QSizeF>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace quib {

// Where the desktop's answer to "may Quib use the keyboard and pointer" is kept between runs.
struct RestoreTokenStore {
    std::function<QString()> load;
    std::function<void(const QString&)> save;
};

// Input on a Wayland desktop through the RemoteDesktop portal: one session with a keyboard and a
// pointer, plus a ScreenCast stream of the monitor so the pointer can be put at a position.
// The session is kept across runs ("persist_mode" 2 and the restore token in `tokens`), so the
// desktop asks the user once. Keys are sent as keysyms, so any character can be typed. Main
// thread only.
//
// trusted() is false until the desktop has started the session; while it is false every
// operation answers false. click() also answers false without a stream to aim in.
class PortalInputSynth final : public QObject, public InputSynth {
    Q_OBJECT
public:
    PortalInputSynth(QDBusConnection bus, RestoreTokenStore tokens);
    ~PortalInputSynth() override;

    bool trusted() const override { return started_; }
    bool click(double xPt, double yPt, ClickKind kind) override;
    void typeText(const QString& text, std::function<void(bool)> done) override;
    void stopTyping() override { typing_.cancel(); }
    bool pressKey(const QString& key, const QStringList& mods) override;

    // Asks the desktop for the session (it may show its dialog). Requests while one is pending
    // share its answer.
    void requestAccess(std::function<void(bool, QString)> done) override;

private slots:
    void onSessionClosed();

private:
    void step(const QString& method, const QVariantList& arguments, std::function<void(const QVariantMap&)> next);
    void fail(const QString& message);
    void sessionStarted(const QVariantMap& results);
    void send(const QString& method, QVariantList arguments);
    void sendNext();
    void key(unsigned long keysym, bool pressed);

    QDBusConnection bus_;
    RestoreTokenStore tokens_;
    QDBusObjectPath session_;
    std::optional<uint> stream_;
    QSizeF streamSize_;
    bool started_ = false;
    bool starting_ = false;
    std::vector<std::function<void(bool, QString)>> waiting_;
    TypingQueue typing_;
    // Input events not sent yet: one at a time, each once the portal has taken the one before.
    std::deque<QDBusMessage> outbox_;
    bool sending_ = false;
};

} // namespace quib
