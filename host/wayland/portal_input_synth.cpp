/*
 * Drives the pointer and keyboard through one RemoteDesktop portal session. An operation that
 * finds no running session goes through withSession(), which may start one and then runs the
 * operation again. Starting is a chain of portal requests ending in sessionStarted() or fail(),
 * and either one answers all callers collected in waiting_. Input events then pass through a
 * single outbox, sent one at a time, while a shared Delivery counts the unanswered events of each
 * operation. Its callback runs once the operation is sealed and that count is back to zero.
 */
#include "host/wayland/portal_input_synth.h"

#include "host/wayland/portal_request.h"
#include "host/x11/key_symbols.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <set>
#include <utility>

namespace quib {

namespace {

const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// Device types are bits: asking for both sends 1 | 2 = 3, and devices_ is later tested with the
// same masks. kMonitor belongs to ScreenCast's own set of source types and is not mixed with
// these.
constexpr uint kKeyboard = 1;
constexpr uint kPointer = 2;
constexpr uint kMonitor = 1;
// Kept until the user takes it back in the desktop's settings.
constexpr uint kPersistUntilRevoked = 2;
constexpr int kLeftButton = 0x110; // BTN_LEFT of the Linux input codes
// The desktop's dialog waits for the user.
constexpr std::chrono::milliseconds kAnswerLimit{120000};

// The first stream of a Start answer: its PipeWire node and its size in points.
std::optional<std::pair<uint, QSizeF>> firstStream(const QVariant& streams)
{
    // A missing or differently typed value means no stream, which the caller accepts.
    if (!streams.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = streams.value<QDBusArgument>();
    std::optional<std::pair<uint, QSizeF>> first;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        // Later streams are still read, so that the loop reaches the end of the array, but their
        // contents are dropped.
        if (first)
            continue;
        // A default QSizeF counts as empty. A stream without a size is therefore still returned,
        // and click() then neither scales nor checks the far edges.
        QSizeF size;
        const QVariant sizeValue = properties.value(QStringLiteral("size"));
        if (sizeValue.canConvert<QDBusArgument>()) {
            const QDBusArgument pair = sizeValue.value<QDBusArgument>();
            int w = 0, h = 0;
            pair.beginStructure();
            pair >> w >> h;
            pair.endStructure();
            size = QSizeF(w, h);
        }
        first = std::pair(node, size);
    }
    argument.endArray();
    return first;
}

} // namespace

PortalInputSynth::PortalInputSynth(QDBusConnection bus, RestoreTokenStore tokens)
    : bus_(std::move(bus)), tokens_(std::move(tokens)), typing_([this](const std::vector<char32_t>& chunk, bool) {
          // A chunk does not say which text it belongs to. The front of typingDeliveries_ is the
          // text being typed, because both queues are filled in the same order.
          const std::shared_ptr<Delivery> delivery = typingDeliveries_.empty() ? nullptr : typingDeliveries_.front();
          for (char32_t codePoint : chunk) {
              // A character without a keysym is skipped and does not fail the text.
              if (const unsigned long keysym = keysymOfCodePoint(codePoint)) {
                  key(keysym, true, delivery);
                  key(keysym, false, delivery);
              }
          }
      })
{
}

PortalInputSynth::~PortalInputSynth()
{
    if (!session_.path().isEmpty())
        bus_.send(QDBusMessage::createMethodCall(kPortalService, session_.path(), kSession, QStringLiteral("Close")));
}

void PortalInputSynth::requestAccess(std::function<void(bool, QString)> done)
{
    // Flattens the outcome into a yes or no plus the detail text, for callers that do not deal in
    // InputOutcome.
    requestInput([done = std::move(done)](const InputOutcome& outcome) { done(bool(outcome), outcome.detail); });
}

void PortalInputSynth::withSession(InputDone done, std::function<void(InputDone)> operation)
{
    // The operations passed in are the public methods calling themselves again; on that second
    // pass started_ is true and they go on to send.
    if (started_)
        return operation(std::move(done));
    // Allowed in an earlier run: the session comes back without a dialog.
    const bool kept = tokens_.load && !tokens_.load().isEmpty();
    // With no kept token a start could raise a dialog the user was not told about, so it is
    // refused here. If a start is already under way the operation joins it instead.
    if (!kept && !starting_)
        return done(InputOutcome::failed(InputFailure::NotAsked));
    requestInput([done = std::move(done), operation = std::move(operation)](const InputOutcome& outcome) mutable {
        if (!outcome)
            return done(outcome);
        operation(std::move(done));
    });
}

void PortalInputSynth::requestInput(InputDone done)
{
    // A running session answers before this function returns, so callers must be ready for done to
    // be called from inside it.
    if (started_)
        return done(InputOutcome::delivered());
    // Queued before the first step, since PortalRequest::start reports a disconnected bus at once
    // and fail() must find this caller in the list. Later callers are just added while starting_
    // holds.
    waiting_.push_back(std::move(done));
    if (starting_)
        return;
    starting_ = true;
    const QVariantMap create{{QStringLiteral("session_handle_token"), PortalRequest::freshToken()}};
    // The handlers in this chain can capture a bare this because step() checks that the object
    // still exists before calling them.
    step(QStringLiteral("CreateSession"), {create}, [this](const QVariantMap& created) {
        session_ = QDBusObjectPath(created.value(QStringLiteral("session_handle")).toString());
        if (session_.path().isEmpty())
            return fail(InputFailure::NotAllowed, QStringLiteral("El escritorio no abrió la sesión de control"));
        // Subscribed on this session's own path, so the slot needs no argument to know which
        // session ended.
        bus_.connect(kPortalService, session_.path(), kSession, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed()));
        QVariantMap devices{{QStringLiteral("types"), kKeyboard | kPointer},
                            {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
        // The token goes along only when there is one; the option is otherwise left out, not sent
        // empty.
        const QString token = tokens_.load ? tokens_.load() : QString();
        if (!token.isEmpty())
            devices.insert(QStringLiteral("restore_token"), token);
        step(QStringLiteral("SelectDevices"), {QVariant::fromValue(session_), devices}, [this](const QVariantMap&) {
            const QVariantMap sources{{QStringLiteral("types"), kMonitor}, {QStringLiteral("multiple"), false}};
            // Runs whatever SelectSources answered. That request bypasses step() on purpose, as
            // step() would turn a refusal into fail() and lose the keyboard too. If Start then
            // brings no stream, click() answers OutsideScreen.
            const auto start = [this](const QVariantMap&) {
                step(QStringLiteral("Start"), {QVariant::fromValue(session_), QString(), QVariantMap()},
                     [this](const QVariantMap& results) { sessionStarted(results); });
            };
            // Without a stream the pointer cannot be aimed, but keys still work.
            PortalRequest::start(bus_, kScreenCast, QStringLiteral("SelectSources"),
                                 {QVariant::fromValue(session_), sources}, kAnswerLimit,
                                 [self = QPointer(this), start](const PortalAnswer&) {
                                     if (self)
                                         start({});
                                 });
        });
    });
}

// Sends one RemoteDesktop request and goes on to next only when it was granted. The two ways of
// failing differ in effect: a cancelled dialog becomes Refused, which makes fail() erase the kept
// token, while anything else, such as a timeout, becomes NotAllowed and keeps it.
void PortalInputSynth::step(const QString& method, const QVariantList& arguments,
                            std::function<void(const QVariantMap&)> next)
{
    PortalRequest::start(
        bus_, kRemoteDesktop, method, arguments, kAnswerLimit,
        [self = QPointer(this), next = std::move(next)](const PortalAnswer& answer) {
            if (!self)
                return;
            if (answer.response == PortalAnswer::kGranted)
                return next(answer.results);
            if (answer.response == PortalAnswer::kCancelled)
                return self->fail(InputFailure::Refused, QStringLiteral("Has dicho que no en el aviso del escritorio"));
            self->fail(InputFailure::NotAllowed,
                       answer.error.isEmpty()
                           ? QStringLiteral("El escritorio no permite controlar el teclado y el ratón")
                           : QStringLiteral("El escritorio no ofrece el control remoto: ") + answer.error);
        });
}

void PortalInputSynth::sessionStarted(const QVariantMap& results)
{
    // Each operation checks for its own device: a session with only one of them still serves.
    devices_ = results.value(QStringLiteral("devices")).toUInt();
    // One device is enough. With devices_ = 1, 1 & 3 is not zero and the session starts: typing
    // works, while click() answers NoPointer because 1 & 2 is 0.
    if (!(devices_ & (kKeyboard | kPointer)))
        return fail(InputFailure::NoDevices, QStringLiteral("El escritorio no ha dado acceso al teclado ni al ratón"));
    if (const auto stream = firstStream(results.value(QStringLiteral("streams")))) {
        stream_ = stream->first;
        streamSize_ = stream->second;
    }
    // Saved after each start that brings one, replacing the token used to get here.
    const QString token = results.value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty() && tokens_.save)
        tokens_.save(token);
    // Both flags change before the callbacks run, because operations waiting in withSession()
    // start again from those callbacks and test started_.
    started_ = true;
    starting_ = false;
    // The list is moved out first: a callback may call requestInput() again, which must not alter
    // the vector being walked.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& done : waiting)
        done(InputOutcome::delivered());
}

void PortalInputSynth::fail(InputFailure why, const QString& message)
{
    // A session the user turned down is not brought back quietly by an older answer.
    if (why != InputFailure::NotAllowed && tokens_.save && tokens_.load && !tokens_.load().isEmpty())
        tokens_.save(QString());
    // Empty when CreateSession itself failed; there is nothing to close then.
    if (!session_.path().isEmpty()) {
        bus_.send(QDBusMessage::createMethodCall(kPortalService, session_.path(), kSession, QStringLiteral("Close")));
        session_ = QDBusObjectPath();
    }
    started_ = false;
    // Cleared before the callbacks, so that one of them can ask for a new session and have it
    // really start.
    starting_ = false;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& done : waiting)
        done(InputOutcome::failed(why, message));
}

void PortalInputSynth::onSessionClosed()
{
    // The user ended it from the desktop (or the desktop did): nothing reaches it any more, and
    // a kept answer does not bring it back behind their back.
    started_ = false;
    if (tokens_.save)
        tokens_.save(QString());
    session_ = QDBusObjectPath();
    stream_.reset();
    const InputOutcome ended =
        InputOutcome::failed(InputFailure::NotAllowed, QStringLiteral("El escritorio terminó la sesión de control"));
    // Takes over the events not sent yet. Each one was counted by send(), so each is counted down
    // here; a sealed click with three events left goes 3, 2, 1, 0 and reports its failure once, at
    // 0.
    auto unsent = std::move(outbox_);
    outbox_.clear();
    for (Outgoing& waiting : unsent) {
        if (!waiting.delivery)
            continue;
        waiting.delivery->failure = ended;
        --waiting.delivery->unanswered;
        finishIfAnswered(*waiting.delivery);
    }
    // The event already sent is only marked: its reply handler still runs, counts it down and
    // finishes the operation. Counting it here as well would take it off twice.
    if (inFlight_)
        inFlight_->failure = ended;
    typing_.cancel();
}

void PortalInputSynth::send(const QString& method, QVariantList arguments, const std::shared_ptr<Delivery>& delivery)
{
    // Prepending twice puts the session first and the options second, so {keysym, state} becomes
    // {session, options, keysym, state}, the order the Notify methods expect.
    arguments.prepend(QVariantMap());
    arguments.prepend(QVariant::fromValue(session_));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kRemoteDesktop, method);
    call.setArguments(arguments);
    // Counted when queued, not when sent, so an operation cannot look finished while some of its
    // events still wait in the outbox.
    if (delivery)
        ++delivery->unanswered;
    // The portal may handle calls side by side (xdg-desktop-portal does, in threads), so a
    // release sent right behind its press can reach the desktop first: wait for each reply.
    outbox_.push_back({std::move(call), delivery});
    // While an event is in flight its reply handler calls sendNext(), so queueing is enough.
    if (!sending_)
        sendNext();
}

void PortalInputSynth::sendNext()
{
    // Stays true until the outbox is found empty. A callback that sends new input from within
    // finishIfAnswered() therefore only queues it and does not start a second sender.
    sending_ = !outbox_.empty();
    if (!sending_)
        return;
    Outgoing next = std::move(outbox_.front());
    outbox_.pop_front();
    // Once one event of an operation is refused, the rest of it is not sent.
    if (next.delivery && next.delivery->failure) {
        --next.delivery->unanswered;
        finishIfAnswered(*next.delivery);
        return sendNext();
    }
    // Kept so that onSessionClosed() can mark the operation whose event is with the portal. It may
    // be null, for an event that has no delivery.
    inFlight_ = next.delivery;
    auto* reply = new QDBusPendingCallWatcher(bus_.asyncCall(next.call), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        if (const std::shared_ptr<Delivery> delivery = std::exchange(inFlight_, nullptr)) {
            // The first failure is kept: if the session closed meanwhile, that reason is not
            // replaced by the error of this call.
            if (watcher->isError() && !delivery->failure)
                delivery->failure = InputOutcome::failed(InputFailure::NotDelivered, watcher->error().message());
            --delivery->unanswered;
            finishIfAnswered(*delivery);
        }
        sendNext();
    });
}

// Tells that no more events will be added. It may also finish the operation on the spot, for
// instance for a text in which no character had a keysym and nothing was sent.
void PortalInputSynth::seal(const std::shared_ptr<Delivery>& delivery)
{
    delivery->sealed = true;
    finishIfAnswered(*delivery);
}

void PortalInputSynth::finishIfAnswered(Delivery& delivery)
{
    // The sealed test matters for typed text, which is queued in chunks: the count can fall to 0
    // between two chunks although the text is not done.
    if (!delivery.sealed || delivery.unanswered > 0 || !delivery.done)
        return;
    // Taken out before it is called, so that done runs once even if it leads back here.
    const InputDone done = std::exchange(delivery.done, nullptr);
    done(delivery.failure.value_or(InputOutcome::delivered()));
}

void PortalInputSynth::key(unsigned long keysym, bool pressed, const std::shared_ptr<Delivery>& delivery)
{
    // The casts choose the D-Bus types, a signed keysym and an unsigned state; the method's
    // signature does not accept others.
    send(QStringLiteral("NotifyKeyboardKeysym"), {int(keysym), uint(pressed ? 1 : 0)}, delivery);
}

void PortalInputSynth::click(double xPt, double yPt, ClickKind kind, InputDone done)
{
    if (!started_)
        return withSession(std::move(done),
                           [this, xPt, yPt, kind](InputDone then) { click(xPt, yPt, kind, std::move(then)); });
    if (!(devices_ & kPointer))
        return done(InputOutcome::failed(InputFailure::NoPointer));
    if (!stream_)
        return done(InputOutcome::failed(InputFailure::OutsideScreen,
                                         QStringLiteral("El escritorio no ha compartido ninguna pantalla")));
    // Stream positions are in the monitor's own size; ours are points of the main display.
    double x = xPt, y = yPt;
    // For a 1280x720 screen and a 1920x1080 stream both factors are 1.5, so the point (640, 360)
    // becomes (960, 540). If either size is unknown the point is used as it is.
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen && !streamSize_.isEmpty()) {
        x *= streamSize_.width() / screen->size().width();
        y *= streamSize_.height() / screen->size().height();
    }
    // The far edges are excluded: on a stream 1920 wide, x = 1919.5 is inside and x = 1920 is not.
    // With no stream size only negative values are turned away.
    const bool inside =
        x >= 0 && y >= 0 && (streamSize_.isEmpty() || (x < streamSize_.width() && y < streamSize_.height()));
    if (!inside)
        return done(InputOutcome::failed(InputFailure::OutsideScreen));
    auto delivery = std::make_shared<Delivery>();
    delivery->done = std::move(done);
    // The motion goes into the same outbox ahead of the buttons, so the pointer is in place before
    // the press. A single click makes 3 events, a double click 5.
    send(QStringLiteral("NotifyPointerMotionAbsolute"), {*stream_, x, y}, delivery);
    const int clicks = kind == ClickKind::Double ? 2 : 1;
    for (int i = 0; i < clicks; ++i) {
        send(QStringLiteral("NotifyPointerButton"), {kLeftButton, uint(1)}, delivery);
        send(QStringLiteral("NotifyPointerButton"), {kLeftButton, uint(0)}, delivery);
    }
    seal(delivery);
}

void PortalInputSynth::typeText(const QString& text, InputDone done)
{
    if (!started_)
        return withSession(std::move(done), [this, text](InputDone then) { typeText(text, std::move(then)); });
    if (!(devices_ & kKeyboard))
        return done(InputOutcome::failed(InputFailure::NoKeyboard));
    if (text.isEmpty())
        return done(InputOutcome::delivered());
    auto delivery = std::make_shared<Delivery>();
    delivery->done = std::move(done);
    // Pushed before add(), so that the delivery is already in place for the first chunk, whenever
    // that comes.
    typingDeliveries_.push_back(delivery);
    typing_.add(text, [this, delivery](bool typed) {
        // Removed when the queue is through with the text, so that the next text's delivery moves
        // to the front and gets its own chunks.
        if (!typingDeliveries_.empty() && typingDeliveries_.front() == delivery)
            typingDeliveries_.pop_front();
        if (!typed && !delivery->failure)
            delivery->failure = InputOutcome::failed(InputFailure::NotAllowed,
                                                     QStringLiteral("El escritorio terminó la sesión de control"));
        // Sealing here does not yet mean done: events of the last chunk may still be in the
        // outbox, and the callback waits for their replies.
        seal(delivery);
    });
}

void PortalInputSynth::pressKey(const QString& name, const QStringList& mods, InputDone done)
{
    if (!started_)
        return withSession(std::move(done),
                           [this, name, mods](InputDone then) { pressKey(name, mods, std::move(then)); });
    if (!(devices_ & kKeyboard))
        return done(InputOutcome::failed(InputFailure::NoKeyboard));
    // Resolved before anything is sent, so an unknown key does not leave modifiers pressed.
    const std::optional<unsigned long> keysym = keysymOfKeyName(name);
    if (!keysym)
        return done(InputOutcome::failed(InputFailure::UnknownKey));
    std::vector<unsigned long> modifiers;
    std::set<unsigned long> seen;
    for (const QString& mod : mods) {
        // An unknown modifier is ignored, not reported. Two names with the same keysym count once,
        // so it is pressed and released a single time.
        if (const auto modifier = keysymOfModifier(mod); modifier && seen.insert(*modifier).second)
            modifiers.push_back(*modifier);
    }
    auto delivery = std::make_shared<Delivery>();
    delivery->done = std::move(done);
    for (unsigned long modifier : modifiers)
        key(modifier, true, delivery);
    key(*keysym, true, delivery);
    key(*keysym, false, delivery);
    // Released in reverse, as on a real keyboard: with modifiers A and B the order is A down, B
    // down, key down, key up, B up, A up.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        key(*it, false, delivery);
    seal(delivery);
}

} // namespace quib
