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
#include <memory>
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
// Where the portal keeps sessions ("persist_mode" 2, RemoteDesktop version 2) the restore token
// goes to `tokens`, so the desktop asks the user once; elsewhere it asks once per run. Keys are
// sent as keysyms, so any character can be typed. Main thread only.
//
// Nothing is asked until it is needed: trusted() is false until the desktop has started the
// session. Without it, an operation fails as NotAsked (the caller tells the user that a dialog
// is coming, then calls requestInput), except where a kept token lets the session come back
// without a dialog: then it starts and the operation follows. An operation is delivered once the
// portal has taken each of its events; a refused event fails it (NotDelivered, with the portal's
// words). Clicks fail without the pointer (NoPointer) or without a stream the point lies in
// (OutsideScreen); keys and typing without the keyboard (NoKeyboard).
class PortalInputSynth final : public QObject, public InputSynth {
    Q_OBJECT
public:
    PortalInputSynth(QDBusConnection bus, RestoreTokenStore tokens);
    ~PortalInputSynth() override;

    bool trusted() const override { return started_; }
    void click(double xPt, double yPt, ClickKind kind, InputDone done) override;
    void typeText(const QString& text, InputDone done) override;
    void stopTyping() override { typing_.cancel(); }
    void pressKey(const QString& key, const QStringList& mods, InputDone done) override;

    // Asks the desktop for the session (it may show its dialog). Requests while one is pending
    // share its answer; a session that is running answers at once.
    void requestInput(InputDone done) override;
    void requestAccess(std::function<void(bool, QString)> done) override;

private slots:
    void onSessionClosed();

private:
    // The events of one operation: done once every one has been answered (sealed: no more come).
    struct Delivery {
        InputDone done;
        int unanswered = 0;
        bool sealed = false;
        std::optional<InputOutcome> failure;
    };
    struct Outgoing {
        QDBusMessage call;
        std::shared_ptr<Delivery> delivery;
    };

    void step(const QString& method, const QVariantList& arguments, std::function<void(const QVariantMap&)> next);
    void fail(InputFailure why, const QString& message);
    // Runs `operation` once the session is there: at once, after a silent start with a kept
    // token, or never (done gets why not).
    void withSession(InputDone done, std::function<void(InputDone)> operation);
    void sessionStarted(const QVariantMap& results);
    void send(const QString& method, QVariantList arguments, const std::shared_ptr<Delivery>& delivery);
    void sendNext();
    void key(unsigned long keysym, bool pressed, const std::shared_ptr<Delivery>& delivery);
    static void seal(const std::shared_ptr<Delivery>& delivery);
    static void finishIfAnswered(Delivery& delivery);

    QDBusConnection bus_;
    RestoreTokenStore tokens_;
    QDBusObjectPath session_;
    std::optional<uint> stream_;
    QSizeF streamSize_;
    uint devices_ = 0;
    bool started_ = false;
    bool starting_ = false;
    std::vector<InputDone> waiting_;
    TypingQueue typing_;
    // The deliveries of the texts in typing_, in the same order.
    std::deque<std::shared_ptr<Delivery>> typingDeliveries_;
    // Input events not sent yet: one at a time, each once the portal has taken the one before.
    std::deque<Outgoing> outbox_;
    std::shared_ptr<Delivery> inFlight_;
    bool sending_ = false;
};

} // namespace quib
