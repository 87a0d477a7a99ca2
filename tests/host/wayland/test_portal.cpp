// A desktop portal for tests, on the session bus it is started on: Screenshot, ScreenCast,
// RemoteDesktop and GlobalShortcuts as a desktop would offer them, answering every request at
// once. It speaks either the interfaces applications call (it is the whole portal) or, with
// --backend NAME, the ones xdg-desktop-portal forwards to a desktop's backend, under bus name
// NAME. Each call is printed on a line of its own ("Method arg arg ...", the same in both
// roles); lines on standard input play the desktop's side:
//   activate ID     a GlobalShortcuts Activated signal for the shortcut ID
//   deactivate ID   its Deactivated signal (the keys let go)
//   close           the last session is closed by the desktop
//   quit
//   test_portal [--backend NAME] [--without INTERFACE]... [--picture FILE] [--answer
//   METHOD=CODE]...
//               [--binds none] [--devices N] [--streams none] [--input refused]
// --picture: each Screenshot answer is FILE saved anew as $TMPDIR/test-portal-shot-PID-N.png;
// --answer: METHOD answers CODE instead of 0;
// --binds none: BindShortcuts grants but binds no shortcut (as some desktops answer);
// --devices N: a started remote desktop session has the devices N (1 keyboard, 2 pointer; 3 unless
// told); --streams none: it shares no screen; --input refused: every input event is answered with
// an error, as a portal answers events its session may not send.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// Sent inside a Stream's properties under "size", so it has to be a registered D-Bus type of its
// own; a plain map of two numbers would have another signature.
struct Size {
    int w = 0;
    int h = 0;
};
// One entry of the "streams" list in a Start answer: a node number and a map of details, here just
// the size.
struct Stream {
    uint node = 0;
    QVariantMap properties;
};
// Read from a BindShortcuts call and sent back unchanged in its answer. The details sit in
// properties; shortcutsText() looks up "preferred_trigger" and "description" there.
struct Shortcut {
    QString id;
    QVariantMap properties;
};
// What a backend asks the portal to keep for restoring a session: (vendor, version, data).
struct RestoreData {
    QString vendor;
    uint version = 0;
    QDBusVariant data;
};

// Each pair of operators below writes and reads one D-Bus structure. The order of the fields is
// the wire format: Size is (ii), Stream (ua{sv}), Shortcut (sa{sv}) and RestoreData (suv). A field
// moved in one operator must move in its partner too, and without beginStructure/endStructure the
// fields would be sent as separate values.
QDBusArgument& operator<<(QDBusArgument& a, const Size& s) { a.beginStructure(); a << s.w << s.h; a.endStructure(); return a; }
const QDBusArgument& operator>>(const QDBusArgument& a, Size& s) { a.beginStructure(); a >> s.w >> s.h; a.endStructure(); return a; }
QDBusArgument& operator<<(QDBusArgument& a, const Stream& s) { a.beginStructure(); a << s.node << s.properties; a.endStructure(); return a; }
const QDBusArgument& operator>>(const QDBusArgument& a, Stream& s) { a.beginStructure(); a >> s.node >> s.properties; a.endStructure(); return a; }
QDBusArgument& operator<<(QDBusArgument& a, const Shortcut& s) { a.beginStructure(); a << s.id << s.properties; a.endStructure(); return a; }
const QDBusArgument& operator>>(const QDBusArgument& a, Shortcut& s) { a.beginStructure(); a >> s.id >> s.properties; a.endStructure(); return a; }
QDBusArgument& operator<<(QDBusArgument& a, const RestoreData& r) { a.beginStructure(); a << r.vendor << r.version << r.data; a.endStructure(); return a; }
const QDBusArgument& operator>>(const QDBusArgument& a, RestoreData& r) { a.beginStructure(); a >> r.vendor >> r.version >> r.data; a.endStructure(); return a; }

} // namespace

// The macro specialises a Qt template and so must stand at global scope, which is why the unnamed
// namespace is closed here and opened again below. The lists are declared as well as their
// elements because they travel inside a QVariant or as slot parameters.
Q_DECLARE_METATYPE(Size)
Q_DECLARE_METATYPE(Stream)
Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(RestoreData)
Q_DECLARE_METATYPE(QList<Stream>)
Q_DECLARE_METATYPE(QList<Shortcut>)

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Flushed line by line because stdout is block-buffered when it is a pipe: a test waiting for the
// line would otherwise not see it until the buffer filled or the process ended.
void record(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Turns options into "key=value,key=value" for the log. The two tokens are left out because the
// caller picks them for its own bookkeeping and they would make the line differ between runs and
// roles. QVariantMap iterates in key order, so {types: 1, multiple: false} gives
// "multiple=false,types=1" however it was sent. A value that has no string form leaves nothing
// after its "=".
QString optionsText(const QVariantMap& options)
{
    QStringList parts;
    for (auto it = options.begin(); it != options.end(); ++it) {
        if (it.key() == QLatin1String("handle_token") || it.key() == QLatin1String("session_handle_token"))
            continue;
        parts << it.key() + QLatin1Char('=') + it.value().toString();
    }
    return parts.join(QLatin1Char(','));
}

// The state behind all the adaptors, and what both roles share: the settings from the command
// line, the newest session, and the builders of the answers. Adaptors reach it through the global
// pointer `desktop`; main() owns it.
class Desktop : public QObject {
public:
    // A handle to the process-wide session connection. The object and the bus name are registered
    // on this same connection, so the signals sent by hand below come from the owner of that name.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool backend = false;
    QString picture;
    // Response code by method, keyed by the name the log prints. The CreateSession of
    // GlobalShortcuts goes by "ShortcutsSession" here, so it can be refused while that of
    // RemoteDesktop still succeeds.
    QHash<QString, uint> answers;
    bool bindsNothing = false;
    uint devices = 3;
    bool noStreams = false;
    bool refusesInput = false;
    // Path of the session opened most recently, whichever interface opened it. Shortcut signals
    // and the "close" command refer to this one.
    QString lastSession;
    // Counts sessions of both kinds and is not reset; started() builds its token from it.
    int sessions = 0;

    // 0 means success and is the default for a method that --answer did not name.
    uint answerTo(const QString& method) const { return answers.value(method, 0); }
    // With bindsNothing the answer still carries a "shortcuts" list, just an empty one, so the
    // caller sees a success that bound nothing.
    QList<Shortcut> bound(const QList<Shortcut>& asked) const { return bindsNothing ? QList<Shortcut>() : asked; }

    // The request object the caller expects, answered once the call has returned.
    QDBusObjectPath respond(const QDBusMessage& call, const QString& method, const QVariantMap& options,
                            QVariantMap results)
    {
        // The path is made from the caller's bus name and its handle_token, so the caller can work
        // it out and subscribe before it calls. Sender ":1.42" with token "t7" gives
        // /org/freedesktop/portal/desktop/request/1_42/t7.
        const QString path = kPath + QStringLiteral("/request/") + senderPart(call) + QLatin1Char('/')
            + options.value(QStringLiteral("handle_token")).toString();
        const uint code = answerTo(method);
        // The zero timer fires from the event loop, after the slot has returned and Qt has sent
        // the path as the reply; sent directly, the Response would overtake that reply. The lambda
        // copies path, code and results because the locals are gone by then.
        QTimer::singleShot(0, this, [this, path, code, results] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            // A refusal still sends a map, an empty one, since the signal's signature has both
            // arguments whatever the code is.
            signal << code << (code == 0 ? results : QVariantMap());
            bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

    // Builds the path under which the application expects its session, in the same way as
    // respond() does but from session_handle_token. Nothing is registered at that path: in this
    // role a session is just its name.
    QString newSession(const QDBusMessage& call, const QVariantMap& options)
    {
        return sessionStarted(kPath + QStringLiteral("/session/") + senderPart(call) + QLatin1Char('/')
                              + options.value(QStringLiteral("session_handle_token")).toString());
    }
    // Where both roles meet: the portal role passes a path it made itself, the backend role the
    // path it was given.
    QString sessionStarted(const QString& path)
    {
        lastSession = path;
        ++sessions;
        return path;
    }

    // A new PNG each time, as a desktop encodes and saves a file for every shot.
    QVariantMap shot()
    {
        // A refused shot writes no file and uses up no number; respond() and reply() would drop
        // its results anyway.
        if (answerTo(QStringLiteral("Screenshot")) != 0)
            return {};
        // The picture is decoded on the first shot and kept, so later shots cost an encode and a
        // write but no load.
        if (screen_.isNull())
            screen_.load(picture);
        // The process ID keeps portals running side by side apart, and the counter keeps the shots
        // of one portal apart. It is raised before use, so process 812 names its first file
        // test-portal-shot-812-1.png.
        const QString saved = QDir::temp().filePath(
            QStringLiteral("test-portal-shot-%1-%2.png").arg(QCoreApplication::applicationPid()).arg(++shots_));
        // An earlier process with the same ID may have left a file of this name. With it removed
        // first, a file found here afterwards belongs to this shot.
        QFile::remove(saved);
        screen_.save(saved);
        return {{QStringLiteral("uri"), QStringLiteral("file://") + saved}};
    }

    // One monitor of 2880 × 1800 pixels, keyboard and pointer, and a token to start without asking
    // next time (a backend hands the portal data to keep; the portal turns it into the token).
    QVariantMap started() const
    {
        // The size goes in as a Size wrapped in a QVariant, which Qt can marshal because main()
        // registered the type.
        Stream stream{42, {{QStringLiteral("size"), QVariant::fromValue(Size{2880, 1800})}}};
        QVariantMap results{{QStringLiteral("devices"), devices}};
        // Without streams the key is missing altogether; no empty list is sent.
        if (!noStreams)
            results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<Stream>{stream}));
        // Derived from the session count, so starting after the first session gives "token-1" and
        // after a second one "token-2". A test can tell from it which session a token came from.
        // Shortcut sessions raise the count too.
        const QString token = QStringLiteral("token-%1").arg(sessions);
        // A backend's data is wrapped twice: the inner QDBusVariant is the third field of the
        // (suv) structure, the outer one makes the entry itself a variant holding that structure.
        // An application gets the bare token string instead.
        if (backend)
            results.insert(QStringLiteral("restore_data"),
                           QVariant::fromValue(QDBusVariant(QVariant::fromValue(RestoreData{QStringLiteral("quib-test"), 1,
                                                                                            QDBusVariant(token)}))));
        else
            results.insert(QStringLiteral("restore_token"), token);
        return results;
    }

    // Sends the Closed signal from the session's own path. The interface name depends on the role,
    // and so do the arguments.
    void closeLastSession()
    {
        QDBusMessage closed = QDBusMessage::createSignal(
            lastSession, backend ? QStringLiteral("org.freedesktop.impl.portal.Session") : QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Closed"));
        // The signal that applications receive carries a map of details, the one from a backend
        // has no arguments.
        if (!backend)
            closed << QVariantMap();
        bus.send(closed);
    }

private:
    // Number of the last shot saved; 0 before the first.
    int shots_ = 0;
    QImage screen_;

    // Gives the form a sender takes inside an object path: the leading colon is cut off and dots
    // become underscores, as neither may appear there. ":1.42" becomes "1_42".
    static QString senderPart(const QDBusMessage& call)
    {
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return sender;
    }
};

// Set in main() before an adaptor is created. It points at a local of main() that lives until the
// event loop has ended, so slots may use it without a check.
Desktop* desktop = nullptr;

// Writes "id=trigger=description" for each shortcut, joined by semicolons. A property the caller
// left out shows as empty: an entry with just the ID "talk" prints as "talk==".
QString shortcutsText(const QList<Shortcut>& shortcuts)
{
    QStringList parts;
    for (const Shortcut& s : shortcuts)
        parts << s.id + QLatin1Char('=') + s.properties.value(QStringLiteral("preferred_trigger")).toString()
                + QLatin1Char('=') + s.properties.value(QStringLiteral("description")).toString();
    return parts.join(QLatin1Char(';'));
}

// The input events of a remote desktop session, the same from applications and from the portal.
class InputEvents : public QDBusAbstractAdaptor {
    Q_OBJECT
public:
    using QDBusAbstractAdaptor::QDBusAbstractAdaptor;
public slots:
    // The trailing QDBusMessage is filled in by Qt with the call itself and is not part of the
    // D-Bus signature. The interface name comes from the subclass, so the same slots serve both
    // roles. Coordinates are printed with up to six significant digits: x = 1440.25 shows as
    // 1440.25, but 1440.1234 as 1440.12.
    void NotifyPointerMotionAbsolute(const QDBusObjectPath&, const QVariantMap&, uint stream, double x, double y,
                                     const QDBusMessage& call)
    {
        take(call, QStringLiteral("Motion %1 %2 %3").arg(stream).arg(x).arg(y));
    }
    void NotifyPointerButton(const QDBusObjectPath&, const QVariantMap&, int button, uint state,
                             const QDBusMessage& call)
    {
        take(call, QStringLiteral("Button %1 %2").arg(button).arg(state));
    }
    // The keysym is printed in hexadecimal without a prefix: Return, 65293, pressed gives "Keysym
    // ff0d 1".
    void NotifyKeyboardKeysym(const QDBusObjectPath&, const QVariantMap&, int keysym, uint state,
                              const QDBusMessage& call)
    {
        take(call, QStringLiteral("Keysym %1 %2").arg(keysym, 0, 16).arg(state));
    }

private:
    // Common end of the three slots. An accepted event is logged, and Qt sends the empty reply
    // once the slot returns. A refused one is logged with "Refused " in front, so a test can still
    // see that it arrived.
    static void take(const QDBusMessage& call, const QString& event)
    {
        if (!desktop->refusesInput)
            return record(event);
        record(QStringLiteral("Refused ") + event);
        // Tells Qt not to send its own reply when the slot returns. Without it the caller would be
        // sent a success as well as the error below.
        call.setDelayedReply(true);
        desktop->bus.send(
            call.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Session is not allowed to send input")));
    }
};

// The interfaces applications call.

class ScreenshotPortal : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version CONSTANT)
public:
    explicit ScreenshotPortal(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 1; }
public slots:
    // shot() runs while the arguments are put together, so the file is complete before the
    // Response naming it is even queued.
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options, const QDBusMessage& call)
    {
        record(QStringLiteral("Screenshot ") + optionsText(options));
        return desktop->respond(call, QStringLiteral("Screenshot"), options, desktop->shot());
    }
};

// Offers source selection alone: the session is created and started through RemoteDesktop, whose
// Start answer also carries the streams.
class ScreenCastPortal : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint version READ version CONSTANT)
public:
    explicit ScreenCastPortal(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 1; }
public slots:
    QDBusObjectPath SelectSources(const QDBusObjectPath&, const QVariantMap& options, const QDBusMessage& call)
    {
        record(QStringLiteral("SelectSources ") + optionsText(options));
        return desktop->respond(call, QStringLiteral("SelectSources"), options, {});
    }
};

class RemoteDesktopPortal : public InputEvents {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version CONSTANT)
public:
    explicit RemoteDesktopPortal(QObject* parent) : InputEvents(parent) {}
    uint version() const { return 1; }
public slots:
    // The session is named and counted even when --answer refuses the call; respond() then leaves
    // the handle out. The handle is sent as a string, not as an object path.
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& call)
    {
        const QString session = desktop->newSession(call, options);
        record(QStringLiteral("CreateSession"));
        return desktop->respond(call, QStringLiteral("CreateSession"), options,
                                {{QStringLiteral("session_handle"), session}});
    }
    QDBusObjectPath SelectDevices(const QDBusObjectPath&, const QVariantMap& options, const QDBusMessage& call)
    {
        record(QStringLiteral("SelectDevices ") + optionsText(options));
        return desktop->respond(call, QStringLiteral("SelectDevices"), options, {});
    }
    // The answer is built from the state at this moment, so its token belongs to the sessions
    // opened so far.
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options, const QDBusMessage& call)
    {
        record(QStringLiteral("Start"));
        return desktop->respond(call, QStringLiteral("Start"), options, desktop->started());
    }
};

class GlobalShortcutsPortal : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version CONSTANT)
public:
    explicit GlobalShortcutsPortal(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 1; }
public slots:
    // Logged as "ShortcutsSession" to keep it apart from the CreateSession of RemoteDesktop, both
    // in the output and as a key for --answer.
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& call)
    {
        const QString session = desktop->newSession(call, options);
        record(QStringLiteral("ShortcutsSession"));
        return desktop->respond(call, QStringLiteral("ShortcutsSession"), options,
                                {{QStringLiteral("session_handle"), session}});
    }
    // The answer echoes the shortcuts asked for, properties included, unless --binds none empties
    // the list.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath&, const QList<Shortcut>& shortcuts, const QString&,
                                  const QVariantMap& options, const QDBusMessage& call)
    {
        record(QStringLiteral("BindShortcuts ") + shortcutsText(shortcuts));
        return desktop->respond(call, QStringLiteral("BindShortcuts"), options,
                                {{QStringLiteral("shortcuts"), QVariant::fromValue(desktop->bound(shortcuts))}});
    }
signals:
    // Emitted from main() for the "activate" and "deactivate" commands. Qt relays an adaptor's
    // signals to the bus under the interface named in its class info, from the path its parent is
    // registered at.
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
    void Deactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
};

// The interfaces xdg-desktop-portal calls on a desktop's backend: the answer is the reply.

// Each session the portal opens lives at the path it names, until either side closes it.
class SessionObject : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
    Q_PROPERTY(uint version READ version CONSTANT)
public:
    explicit SessionObject(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 1; }

    // An adaptor is exported through the QObject it hangs on, so each session gets a plain object
    // of its own to stand at its path. That object belongs to `desktop` and is freed with it. Both
    // CreateSession slots call this before they reply, so the session is there by the time the
    // portal learns that the call succeeded.
    static void open(const QDBusObjectPath& path)
    {
        auto* object = new QObject(desktop);
        new SessionObject(object);
        desktop->bus.registerObject(path.path(), object, QDBusConnection::ExportAdaptors);
        desktop->sessionStarted(path.path());
    }
public slots:
    void Close()
    {
        record(QStringLiteral("SessionClose"));
        desktop->bus.unregisterObject(desktop->lastSession);
    }
};

// The backend's counterpart of Desktop::respond(). It fills the caller's results and returns the
// code, and Qt sends both in the method's reply: a slot's return value comes first, then its
// non-const reference parameters. With a code other than 0 the results are cleared.
uint reply(const QString& method, QVariantMap& results, QVariantMap given)
{
    const uint code = desktop->answerTo(method);
    results = code == 0 ? std::move(given) : QVariantMap();
    return code;
}

class ScreenshotBackend : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Screenshot")
    Q_PROPERTY(uint version READ version CONSTANT)
public:
    explicit ScreenshotBackend(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 1; }
public slots:
    // The non-const `results` is what makes it an output on the bus; as a const reference it would
    // become an input and change the method's signature.
    uint Screenshot(const QDBusObjectPath&, const QString&, const QString&, const QVariantMap& options, QVariantMap& results)
    {
        record(QStringLiteral("Screenshot ") + optionsText(options));
        return reply(QStringLiteral("Screenshot"), results, desktop->shot());
    }
};

// The portal asks it before an application's first screen picture without a dialog.
class AccessBackend : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Access")
public:
    explicit AccessBackend(QObject* parent) : QDBusAbstractAdaptor(parent) {}
public slots:
    // Answers 0, which grants access, unless told otherwise: --answer AccessDialog=1 plays a user
    // who says no. Just the title is logged.
    uint AccessDialog(const QDBusObjectPath&, const QString&, const QString&, const QString& title, const QString&,
                      const QString&, const QVariantMap&, QVariantMap& results)
    {
        record(QStringLiteral("AccessDialog ") + title);
        return reply(QStringLiteral("AccessDialog"), results, {});
    }
};

// As in the portal role, no session is opened here; RemoteDesktopBackend does that.
class ScreenCastBackend : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.ScreenCast")
    Q_PROPERTY(uint version READ version CONSTANT)
    Q_PROPERTY(uint AvailableSourceTypes READ sourceTypes CONSTANT)
    Q_PROPERTY(uint AvailableCursorModes READ cursorModes CONSTANT)
public:
    explicit ScreenCastBackend(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 4; }
    uint sourceTypes() const { return 1; }  // monitors
    uint cursorModes() const { return 1; }  // hidden
public slots:
    uint SelectSources(const QDBusObjectPath&, const QDBusObjectPath&, const QString&, const QVariantMap& options,
                       QVariantMap& results)
    {
        record(QStringLiteral("SelectSources ") + optionsText(options));
        return reply(QStringLiteral("SelectSources"), results, {});
    }
};

class RemoteDesktopBackend : public InputEvents {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version CONSTANT)
    Q_PROPERTY(uint AvailableDeviceTypes READ deviceTypes CONSTANT)
public:
    explicit RemoteDesktopBackend(QObject* parent) : InputEvents(parent) {}
    uint version() const { return 2; }
    // What the backend can offer in general. It stays 3 whatever --devices says, since that option
    // changes what Start reports as granted.
    uint deviceTypes() const { return 3; }  // keyboard and pointer
public slots:
    // The portal chooses the session path and passes it in, so no handle goes back in the results.
    // The session object is opened even if the answer is a refusal.
    uint CreateSession(const QDBusObjectPath&, const QDBusObjectPath& session, const QString&, const QVariantMap&,
                       QVariantMap& results)
    {
        SessionObject::open(session);
        record(QStringLiteral("CreateSession"));
        return reply(QStringLiteral("CreateSession"), results, {});
    }
    uint SelectDevices(const QDBusObjectPath&, const QDBusObjectPath&, const QString&, const QVariantMap& options,
                       QVariantMap& results)
    {
        record(QStringLiteral("SelectDevices ") + optionsText(options));
        return reply(QStringLiteral("SelectDevices"), results, {});
    }
    // Same content as in the portal role, except that started() puts in restore_data where an
    // application would get restore_token.
    uint Start(const QDBusObjectPath&, const QDBusObjectPath&, const QString&, const QString&, const QVariantMap&,
               QVariantMap& results)
    {
        record(QStringLiteral("Start"));
        return reply(QStringLiteral("Start"), results, desktop->started());
    }
};

class GlobalShortcutsBackend : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version CONSTANT)
public:
    explicit GlobalShortcutsBackend(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 1; }
public slots:
    // Logs and looks up its answer as "ShortcutsSession", like the portal role, so a test's
    // expectations hold for both.
    uint CreateSession(const QDBusObjectPath&, const QDBusObjectPath& session, const QString&, const QVariantMap&,
                       QVariantMap& results)
    {
        SessionObject::open(session);
        record(QStringLiteral("ShortcutsSession"));
        return reply(QStringLiteral("ShortcutsSession"), results, {});
    }
    uint BindShortcuts(const QDBusObjectPath&, const QDBusObjectPath&, const QList<Shortcut>& shortcuts, const QString&,
                       const QVariantMap&, QVariantMap& results)
    {
        record(QStringLiteral("BindShortcuts ") + shortcutsText(shortcuts));
        return reply(QStringLiteral("BindShortcuts"), results,
                     {{QStringLiteral("shortcuts"), QVariant::fromValue(desktop->bound(shortcuts))}});
    }
signals:
    // Same signature as in GlobalShortcutsPortal; the generic lambda in main() relies on that to
    // drive either class.
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
    void Deactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Has to come before the adaptors are exported and before such a value is marshalled: Qt
    // derives the D-Bus signatures from these registrations and cannot pass an unregistered type
    // over the bus.
    qDBusRegisterMetaType<Size>();
    qDBusRegisterMetaType<Stream>();
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<RestoreData>();
    qDBusRegisterMetaType<QList<Stream>>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    // Created after the application object, which Qt needs before the session bus is used, and
    // before `root`, so the adaptors are destroyed while the state they refer to still exists.
    Desktop state;
    desktop = &state;
    QStringList without;
    QString name = QStringLiteral("org.freedesktop.portal.Desktop");
    const QStringList args = app.arguments();
    // Interfaces are named by their last part, so it is "--without ScreenCast", not the full D-Bus
    // name.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--without"))
            without << args[i + 1];
        else if (args[i] == QLatin1String("--picture"))
            state.picture = args[i + 1];
        else if (args[i] == QLatin1String("--devices"))
            state.devices = args[i + 1].toUInt();
        else if (args[i] == QLatin1String("--streams"))
            state.noStreams = args[i + 1] == QLatin1String("none");
        else if (args[i] == QLatin1String("--input"))
            state.refusesInput = args[i + 1] == QLatin1String("refused");
        else if (args[i] == QLatin1String("--binds"))
            state.bindsNothing = args[i + 1] == QLatin1String("none");
        else if (args[i] == QLatin1String("--answer"))
            state.answers.insert(args[i + 1].section(QLatin1Char('='), 0, 0), args[i + 1].section(QLatin1Char('='), 1).toUInt());
        else if (args[i] == QLatin1String("--backend")) {
            state.backend = true;
            name = args[i + 1];
        }
    }
    const auto offered = [&](const char* interface) { return !without.contains(QLatin1String(interface)); };
    // Owns the adaptors created below. It has no methods of its own to offer; ExportAdaptors
    // publishes its adaptor children at the portal's path.
    QObject root;
    // These do nothing until a shortcuts adaptor exists. With --without GlobalShortcuts the
    // commands are then ignored, where calling an empty std::function would throw.
    std::function<void(const QString&)> activate = [](const QString&) {};
    std::function<void(const QString&)> deactivate = [](const QString&) {};
    // Generic because the two shortcuts classes share no base that declares the signals. The
    // lambdas read lastSession when they run, not when they are made: no session exists yet at
    // this point.
    const auto shortcutsActivate = [&](auto* shortcuts) {
        activate = [&state, shortcuts](const QString& id) {
            emit shortcuts->Activated(QDBusObjectPath(state.lastSession), id, 0, {});
        };
        deactivate = [&state, shortcuts](const QString& id) {
            emit shortcuts->Deactivated(QDBusObjectPath(state.lastSession), id, 0, {});
        };
    };
    if (state.backend) {
        // Created whatever --without says, so the portal finds someone to ask about access.
        new AccessBackend(&root);
        if (offered("Screenshot"))
            new ScreenshotBackend(&root);
        if (offered("ScreenCast"))
            new ScreenCastBackend(&root);
        if (offered("RemoteDesktop"))
            new RemoteDesktopBackend(&root);
        if (offered("GlobalShortcuts"))
            shortcutsActivate(new GlobalShortcutsBackend(&root));
    } else {
        if (offered("Screenshot"))
            new ScreenshotPortal(&root);
        if (offered("ScreenCast"))
            new ScreenCastPortal(&root);
        if (offered("RemoteDesktop"))
            new RemoteDesktopPortal(&root);
        if (offered("GlobalShortcuts"))
            shortcutsActivate(new GlobalShortcutsPortal(&root));
    }
    // The object is registered before the name: whoever waits for the name to appear then finds
    // the interfaces in place. Registering the name fails when another process holds it, and the
    // program ends with 1 instead of running unseen.
    if (!state.bus.registerObject(kPath, &root, QDBusConnection::ExportAdaptors) || !state.bus.registerService(name))
        return 1;

    QSocketNotifier input(0, QSocketNotifier::Read);
    // Holds the start of a line whose end has not been read yet, as a read may stop in the middle
    // of a command.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        // End of input stops the portal just like "quit", so it does not outlive a test that
        // closes the pipe or dies.
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, got);
        // Handles the complete lines and keeps the rest. From "activate a\ndeact" the newline is
        // found at 10, the command "activate a" runs, 11 bytes are removed and "deact" waits for
        // the next read.
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QString command = QString::fromUtf8(pending.left(end));
            if (command == QLatin1String("quit")) {
                app.quit();
            } else if (command.startsWith(QLatin1String("activate "))) {
                // 9 is the length of "activate " with its space, and 11 below that of "deactivate
                // "; the rest of the line is the ID, spaces included.
                activate(command.mid(9));
            } else if (command.startsWith(QLatin1String("deactivate "))) {
                deactivate(command.mid(11));
            } else if (command == QLatin1String("close")) {
                state.closeLastSession();
            }
        }
    });
    // Printed once the name is held and the input is watched, so a test that waits for this line
    // can make calls and send commands right away.
    record(QStringLiteral("ready"));
    return app.exec();
}

#include "test_portal.moc"
