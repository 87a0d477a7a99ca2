/*
 * Carries requests to the system host over one method channel and turns the host's own calls into
 * Qt signals. attach() fills the shared slot, init() then installs the handler on it, and detach()
 * empties it. Plain requests go through _call(), which folds a missing channel, an error and an
 * unimplemented method into a null value; the methods ignore that or read it as false, "denied" or
 * nothing. Input, screen reading and window focus use the channel directly because they need the
 * error code. A reply of the wrong shape throws QuibError wherever the reply is read.
 */
#include "app/services/native.h"

#include "app/services/errors.h"
#include "channel/method_channel.h"

#include <QTimer>

#include <algorithm>

namespace quib {

using channel::map;
using channel::MethodError;
using channel::MethodResult;
using channel::NotImplemented;
using channel::Value;
using channel::ValueList;

namespace {

// Shared by requests without arguments. It is static, so a suspended call can keep a reference to
// it.
const Value kNoArguments;

// Holds the one channel that all the static methods share. An empty slot means no host is
// attached, so code that calls through it tests it first.
std::unique_ptr<channel::MethodChannel>& channelSlot()
{
    static std::unique_ptr<channel::MethodChannel> slot;
    return slot;
}

QuibError unexpected(const QString& method)
{
    return QuibError(QStringLiteral("Respuesta inesperada del sistema a \"%1\"").arg(method));
}

// Null counts as false because that is what _call() gives when the host is absent or fails. Any
// other value that is not a boolean is a broken reply and throws.
bool toBool(const Value& v, const QString& method)
{
    if (v.isNull())
        return false;
    if (const auto b = v.toBool())
        return *b;
    throw unexpected(method);
}

// Null, which also stands for a failed call, gives nothing; a value of another type throws.
std::optional<QString> toOptionalString(const Value& v, const QString& method)
{
    if (v.isNull())
        return std::nullopt;
    if (const auto s = v.toString())
        return s;
    throw unexpected(method);
}

// A host that is absent or fails reads as "denied", so a caller cannot tell that from a real
// refusal.
QString toStatus(const Value& v, const QString& method)
{
    return toOptionalString(v, method).value_or(QStringLiteral("denied"));
}

// Unlike toBool(), this does not accept null: a missing coordinate or size makes the whole reply
// invalid.
double number(const Value& v, const QString& method)
{
    if (const auto n = v.toNumber())
        return *n;
    throw unexpected(method);
}

// [{"id", "name"}, ...]; nothing when it is not such a list (entries without an id are skipped).
std::optional<std::vector<AudioInput>> audioInputsOf(const Value& v)
{
    const auto* list = v.toList();
    if (!list)
        return std::nullopt;
    std::vector<AudioInput> inputs;
    for (const Value& item : *list) {
        const auto id = item[QStringLiteral("id")].toString();
        if (!id || id->isEmpty())
            continue;
        // An input without a name is listed under its id. An empty list is still a valid answer
        // and gives an empty vector.
        inputs.push_back({*id, item[QStringLiteral("name")].toString().value_or(*id)});
    }
    return inputs;
}

// Delivers after the current host call has been answered, to whoever listens then.
template <typename Emit> void deliverLater(Emit deliver)
{
    // The zero timer fires once control is back in the event loop, after the handler set in init()
    // has replied. The lambdas therefore carry their own copies of the data, since the call's
    // arguments may be gone by then; only the static events object is held by reference.
    QTimer::singleShot(0, &Native::events(), std::move(deliver));
}

// Checks the arguments of a host call and queues the matching signal. An unknown method or
// malformed arguments queue nothing, and the host is still answered with success.
void handleEvent(const channel::MethodCall& call)
{
    NativeEvents& events = Native::events();
    const Value& args = call.arguments;
    if (call.method == QLatin1String("speech")) {
        const auto kind = args[QStringLiteral("kind")].toString();
        const auto text = args[QStringLiteral("text")].toString();
        // These test for presence, not content: an empty text is still delivered.
        if (!args.toMap() || !kind || !text)
            return; // malformed: dropped
        deliverLater([&events, e = SpeechEvent{*kind, *text}] { emit events.speech(e); });
    } else if (call.method == QLatin1String("hotkey")) {
        if (const auto id = args[QStringLiteral("id")].toInt())
            deliverLater([&events, id = int(*id)] { emit events.hotkey(id); });
    } else if (call.method == QLatin1String("hotkeyReleased")) {
        if (const auto id = args[QStringLiteral("id")].toInt())
            deliverLater([&events, id = int(*id)] { emit events.hotkeyReleased(id); });
    } else if (call.method == QLatin1String("audioInputs")) {
        if (auto inputs = audioInputsOf(args[QStringLiteral("devices")]))
            deliverLater([&events, inputs = std::move(*inputs)] { emit events.audioInputs(inputs); });
    } else if (call.method == QLatin1String("inputLevel")) {
        // Listeners can rely on a level from 0 to 1: a reported 1.3 arrives as 1.0.
        if (const auto level = args[QStringLiteral("level")].toNumber())
            deliverLater([&events, level = std::clamp(*level, 0.0, 1.0)] { emit events.inputLevel(level); });
    } else if (call.method == QLatin1String("reopen")) {
        deliverLater([&events] { emit events.reopen(); });
    } else if (call.method == QLatin1String("menu")) {
        if (const auto id = args[QStringLiteral("id")].toString())
            deliverLater([&events, id = *id] { emit events.menu(id); });
    }
}

} // namespace

// Joins every line in the order the host sent them, including those whose `placed` is false; no
// lines give an empty string.
QString OcrResult::text() const
{
    QStringList texts;
    for (const auto& line : lines)
        texts << line.t;
    return texts.join(QLatin1Char('\n'));
}

// Replaces any channel already in the slot. The new one gets its handler from init(), which must
// therefore come afterwards.
void Native::attach(channel::BinaryMessenger& messenger)
{
    channelSlot() = std::make_unique<channel::MethodChannel>(messenger, kChannelName);
}

// From here on _call() gives null, _input() answers NOT_ALLOWED and ocrScreen() throws, until the
// next attach().
void Native::detach()
{
    channelSlot().reset();
}

// Does nothing while the slot is empty. The reply goes out after handleEvent() returns, and the
// signals follow later through deliverLater().
void Native::init()
{
    if (auto& ch = channelSlot())
        ch->setMethodCallHandler([](const channel::MethodCall& call, const channel::MethodReply& reply) {
            handleEvent(call);
            reply.success();
        });
}

NativeEvents& Native::events()
{
    static NativeEvents instance;
    return instance;
}

// Both parameters are references that must stay valid while the call is suspended, which is why
// callers keep the method name and arguments as locals in their own coroutine frames. The error
// code is lost here; a method that needs it has to invoke the channel itself, as _input() does.
QCoro::Task<Value> Native::_call(const QString& method, const Value& arguments)
{
    auto& ch = channelSlot();
    if (!ch)
        co_return Value();
    const MethodResult result = co_await ch->invokeMethod(method, arguments);
    if (const auto* value = std::get_if<Value>(&result))
        co_return *value;
    co_return Value(); // error or not implemented
}

// The reply is dropped, as in the other methods that return no value, so a failure in the host
// goes unnoticed by the caller.
QCoro::Task<> Native::setOverlay(bool on)
{
    const Value args = map({{"on", on}});
    const QString m = QStringLiteral("setOverlay");
    co_await _call(m, args);
}

QCoro::Task<> Native::playSound(const QString& name)
{
    const Value args = map({{"name", name}});
    const QString m = QStringLiteral("playSound");
    co_await _call(m, args);
}

// False covers a refusal by the host as well as a missing channel or an error.
QCoro::Task<bool> Native::playFile(const QString& path, double volume)
{
    const QString m = QStringLiteral("playFile");
    const Value args = map({{"path", path}, {"volume", volume}});
    const Value reply = co_await _call(m, args);
    co_return toBool(reply, m);
}

// Asks for Spanish speech and returns no text; what the host hears comes back through "speech"
// calls, which handleEvent() passes on.
QCoro::Task<> Native::startSpeech(const QString& device)
{
    const Value args = map({{"locale", "es-ES"}, {"device", device}});
    const QString m = QStringLiteral("startSpeech");
    co_await _call(m, args);
}

QCoro::Task<> Native::stopSpeech()
{
    const QString m = QStringLiteral("stopSpeech");
    const Value args;
    co_await _call(m, args);
}

QCoro::Task<> Native::prepareQuibVoice()
{
    const QString m = QStringLiteral("prepareQuibVoice");
    const Value args;
    co_await _call(m, args);
}

QCoro::Task<bool> Native::speakQuib(const QString& text, const QString& locale, const std::optional<QString>& voice,
                                    double cents, double rate)
{
    const QString m = QStringLiteral("speakQuib");
    // The "voice" key is sent even when no voice is chosen, with null as its value.
    const Value args = map({{"text", text},
                            {"voice", voice ? Value(*voice) : Value()},
                            {"locale", locale},
                            {"rate", rate},
                            {"cents", cents}});
    const Value reply = co_await _call(m, args);
    co_return toBool(reply, m);
}

QCoro::Task<> Native::stopQuibVoice()
{
    const QString m = QStringLiteral("stopQuibVoice");
    const Value args;
    co_await _call(m, args);
}

QCoro::Task<> Native::stopInput()
{
    const QString m = QStringLiteral("stopInput");
    const Value args;
    co_await _call(m, args);
}

// Turns each outcome into an InputResult. An error keeps the host's own code, while a missing
// channel, an unimplemented method and a reply of false or null all become NOT_ALLOWED. Success
// comes in two forms: plain true leaves the way empty, and a map must name it under "way".
QCoro::Task<InputResult> Native::_input(const QString& method, const Value& arguments)
{
    const QString notAllowedCode = QStringLiteral("NOT_ALLOWED");
    const InputResult notAllowed{false, notAllowedCode, {}};
    auto& ch = channelSlot();
    if (!ch)
        co_return notAllowed;
    const MethodResult result = co_await ch->invokeMethod(method, arguments);
    if (const auto* error = std::get_if<MethodError>(&result))
        co_return InputResult{false, error->code, {}};
    if (std::holds_alternative<NotImplemented>(result))
        co_return notAllowed;
    const Value& reply = std::get<Value>(result);
    // The map is tested first because toBool() would throw on it.
    if (reply.toMap()) {
        const std::optional<QString> way = reply[QStringLiteral("way")].toString();
        if (!way)
            throw unexpected(method);
        co_return InputResult{true, QString(), *way};
    }
    if (toBool(reply, method))
        co_return InputResult{true, QString(), QString()};
    co_return notAllowed;
}

QCoro::Task<InputResult> Native::pressKey(const QString& key, const QStringList& mods)
{
    ValueList modList;
    for (const auto& mod : mods)
        modList.emplace_back(mod);
    const QString m = QStringLiteral("pressKey");
    const Value args = map({{"key", key}, {"mods", std::move(modList)}});
    co_return co_await _input(m, args);
}

QCoro::Task<InputResult> Native::typeText(const QString& text)
{
    const QString m = QStringLiteral("typeText");
    const Value args = map({{"text", text}});
    co_return co_await _input(m, args);
}

// Optional arguments are sent only when they differ from the usual case: a window of 0 means none
// and is left out, and "placed" is sent only as false.
QCoro::Task<InputResult> Native::click(double x, double y, qint64 window, bool placed)
{
    const QString m = QStringLiteral("click");
    channel::ValueMap args = map({{"x", x}, {"y", y}, {"double", false}});
    if (window)
        args.emplace(Value(QStringLiteral("window")), Value(std::int64_t(window)));
    if (!placed)
        args.emplace(Value(QStringLiteral("placed")), Value(false));
    co_return co_await _input(m, Value(std::move(args)));
}

QCoro::Task<InputResult> Native::requestInputAccess()
{
    co_return co_await _input(QStringLiteral("requestInputAccess"), kNoArguments);
}

// Nothing means the host gave no text, through an error or a null reply; a missing channel or a
// host without this method throws instead. With `holdQuestion`, the NOT_ASKED error is an answer
// of its own and comes back as a result with `notAsked` set.
QCoro::Task<std::optional<OcrResult>> Native::ocrScreen(ScreenTextUse use, qint64 window, bool holdQuestion)
{
    const QString m = QStringLiteral("ocrScreen");
    auto& ch = channelSlot();
    if (!ch)
        throw QuibError(QStringLiteral("No hay conexión con el sistema"));
    channel::ValueMap wanted;
    // The two flags build on each other: Telling sends neither, Pressing sends both, and any other
    // use sends "placedOnly" alone.
    if (use != ScreenTextUse::Telling)
        wanted.emplace(Value(QStringLiteral("placedOnly")), Value(true));
    if (use == ScreenTextUse::Pressing)
        wanted.emplace(Value(QStringLiteral("byName")), Value(true));
    if (window)
        wanted.emplace(Value(QStringLiteral("window")), Value(std::int64_t(window)));
    if (holdQuestion)
        wanted.emplace(Value(QStringLiteral("holdQuestion")), Value(true));
    const Value args = wanted.empty() ? kNoArguments : Value(std::move(wanted));
    const MethodResult result = co_await ch->invokeMethod(m, args);
    if (const auto* error = std::get_if<MethodError>(&result)) {
        if (holdQuestion && error->code == QLatin1String("NOT_ASKED")) {
            OcrResult held;
            held.notAsked = true;
            co_return held;
        }
        co_return std::nullopt;
    }
    if (std::holds_alternative<NotImplemented>(result))
        throw QuibError(QStringLiteral("El sistema no sabe leer la pantalla"));
    const Value& reply = std::get<Value>(result);
    if (reply.isNull())
        co_return std::nullopt;
    if (!reply.toMap())
        throw unexpected(m);

    OcrResult ocr;
    // Answered before the lines are read, because a reply about a vanished window need not carry
    // any.
    if (reply[QStringLiteral("windowGone")].toBool().value_or(false)) {
        ocr.windowGone = true;
        co_return ocr;
    }
    if (const auto* lines = reply[QStringLiteral("lines")].toList()) {
        for (const Value& line : *lines) {
            // One line without text or with a missing coordinate rejects the whole reply. Only
            // "placed" may be absent, and then counts as true.
            const auto t = line[QStringLiteral("t")].toString();
            if (!line.toMap() || !t)
                throw unexpected(m);
            ocr.lines.push_back({*t, number(line[QStringLiteral("x")], m), number(line[QStringLiteral("y")], m),
                                 number(line[QStringLiteral("w")], m), number(line[QStringLiteral("h")], m),
                                 line[QStringLiteral("placed")].toBool().value_or(true)});
        }
    } else {
        throw unexpected(m);
    }
    // Called only for the check: a reply without a numeric width and height throws, but the values
    // are not kept.
    number(reply[QStringLiteral("width")], m);
    number(reply[QStringLiteral("height")], m);
    // Any other source, or none, leaves the default of OcrResult in place.
    if (reply[QStringLiteral("source")].toString() == QStringLiteral("tree"))
        ocr.source = ScreenTextSource::AccessibilityTree;
    co_return ocr;
}

// Nothing can mean that the host knows of no such app or that the call failed.
QCoro::Task<std::optional<QString>> Native::lastApp()
{
    const QString m = QStringLiteral("lastApp");
    const Value reply = co_await _call(m, kNoArguments);
    co_return toOptionalString(reply, m);
}

QCoro::Task<QString> Native::permission(const QString& kind)
{
    const QString m = QStringLiteral("permissionStatus");
    const Value args = map({{"kind", kind}});
    const Value reply = co_await _call(m, args);
    co_return toStatus(reply, m);
}

QCoro::Task<QString> Native::requestPermission(const QString& kind)
{
    const QString m = QStringLiteral("requestPermission");
    const Value args = map({{"kind", kind}});
    const Value reply = co_await _call(m, args);
    co_return toStatus(reply, m);
}

QCoro::Task<> Native::openSettings(const QString& kind)
{
    const Value args = map({{"kind", kind}});
    const QString m = QStringLiteral("openSettings");
    co_await _call(m, args);
}

// False also when the host is absent or fails. The key presses themselves arrive as "hotkey" and
// "hotkeyReleased" calls.
QCoro::Task<bool> Native::registerHotkeys()
{
    const QString m = QStringLiteral("registerHotkeys");
    const Value reply = co_await _call(m, kNoArguments);
    co_return toBool(reply, m);
}

QCoro::Task<std::optional<QString>> Native::pickFolder()
{
    const QString m = QStringLiteral("pickFolder");
    const Value reply = co_await _call(m, kNoArguments);
    co_return toOptionalString(reply, m);
}

QCoro::Task<> Native::activate()
{
    const QString m = QStringLiteral("activate");
    const Value args;
    co_await _call(m, args);
}

QCoro::Task<> Native::quit()
{
    const QString m = QStringLiteral("quit");
    const Value args;
    co_await _call(m, args);
}

QCoro::Task<std::optional<AppWindow>> Native::lastAppWindow()
{
    const QString m = QStringLiteral("lastAppWindow");
    const Value reply = co_await _call(m, kNoArguments);
    if (reply.isNull())
        co_return std::nullopt;
    const auto window = reply[QStringLiteral("window")].toInt();
    // The window number is required once there is a reply, but the name may be null and then stays
    // empty in the AppWindow.
    if (!reply.toMap() || !window)
        throw unexpected(m);
    co_return AppWindow{toOptionalString(reply[QStringLiteral("name")], m), *window};
}

// Uses the channel directly to see the USER_RAISES code, which _call() would turn into null. A
// reply of true means front; false, null, any other error and a missing channel all mean failed.
QCoro::Task<AppFocus> Native::focusApp(qint64 window)
{
    const QString m = QStringLiteral("focusApp");
    const Value args = map({{"window", std::int64_t(window)}});
    auto& ch = channelSlot();
    if (!ch)
        co_return AppFocus::failed;
    const MethodResult result = co_await ch->invokeMethod(m, args);
    if (const auto* error = std::get_if<MethodError>(&result))
        co_return error->code == QLatin1String("USER_RAISES") ? AppFocus::userRaises : AppFocus::failed;
    if (std::holds_alternative<NotImplemented>(result))
        co_return AppFocus::failed;
    co_return toBool(std::get<Value>(result), m) ? AppFocus::front : AppFocus::failed;
}

QCoro::Task<std::optional<bool>> Native::showClickFrame(const QRectF& boxPt)
{
    const QString m = QStringLiteral("showClickFrame");
    const Value args = map({{"x", boxPt.x()}, {"y", boxPt.y()}, {"w", boxPt.width()}, {"h", boxPt.height()}});
    const Value reply = co_await _call(m, args);
    // Tested before toBool(), which would turn null into false: here nothing means that no answer
    // came, and false is the host's own answer.
    if (reply.isNull())
        co_return std::nullopt;
    co_return toBool(reply, m);
}

QCoro::Task<> Native::hideClickFrame()
{
    const QString m = QStringLiteral("hideClickFrame");
    const Value args;
    co_await _call(m, args);
}

QCoro::Task<std::optional<DesktopSession>> Native::desktopSession()
{
    const QString m = QStringLiteral("desktopSession");
    const Value reply = co_await _call(m, kNoArguments);
    if (reply.isNull())
        co_return std::nullopt;
    const auto session = reply[QStringLiteral("session")].toString();
    const auto shortcuts = reply[QStringLiteral("globalShortcuts")].toBool();
    // Tests whether the fields are there, so a "globalShortcuts" of false is valid. Any session
    // name other than "wayland" gives false in the first field.
    if (!reply.toMap() || !session || !shortcuts)
        throw unexpected(m);
    co_return DesktopSession{*session == QLatin1String("wayland"), *shortcuts};
}

QCoro::Task<std::optional<std::vector<AudioInput>>> Native::audioInputs()
{
    const QString m = QStringLiteral("audioInputs");
    const Value reply = co_await _call(m, kNoArguments);
    if (reply.isNull())
        co_return std::nullopt;
    // The parser is the one used for "audioInputs" events, but a reply that is not a list throws
    // here, whereas such an event is dropped. Null gives nothing, which differs from an empty list
    // of inputs.
    auto inputs = audioInputsOf(reply);
    if (!inputs)
        throw unexpected(m);
    co_return inputs;
}

// Only starts the measuring; the levels come back as "inputLevel" calls and reach listeners
// clamped by handleEvent().
QCoro::Task<> Native::startInputLevel(const QString& device)
{
    const QString m = QStringLiteral("startInputLevel");
    const Value args = map({{"device", device}});
    co_await _call(m, args);
}

QCoro::Task<> Native::stopInputLevel()
{
    const QString m = QStringLiteral("stopInputLevel");
    co_await _call(m, kNoArguments);
}

QCoro::Task<> Native::showListening(bool on)
{
    const QString m = QStringLiteral("showListening");
    const Value args = map({{"on", on}});
    co_await _call(m, args);
}

} // namespace quib
