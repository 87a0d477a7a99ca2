// A desktop portal for tests, on the session bus it is started on: Screenshot, ScreenCast,
// RemoteDesktop and GlobalShortcuts as a desktop would offer them, answering every request at
// once. Each call is printed on a line of its own ("Method arg arg ..."); lines on standard
// input play the desktop's side:
//   activate ID     a GlobalShortcuts Activated signal for the shortcut ID
//   close           the last session is closed by the desktop
//   quit
//   test_portal [--without INTERFACE]... [--picture FILE] [--answer METHOD=CODE]...
// --picture: the Screenshot answer is a copy of FILE; --answer: METHOD answers CODE instead of 0.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

struct Size {
    int w = 0;
    int h = 0;
};
struct Stream {
    uint node = 0;
    QVariantMap properties;
};
struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& a, const Size& s) { a.beginStructure(); a << s.w << s.h; a.endStructure(); return a; }
const QDBusArgument& operator>>(const QDBusArgument& a, Size& s) { a.beginStructure(); a >> s.w >> s.h; a.endStructure(); return a; }
QDBusArgument& operator<<(QDBusArgument& a, const Stream& s) { a.beginStructure(); a << s.node << s.properties; a.endStructure(); return a; }
const QDBusArgument& operator>>(const QDBusArgument& a, Stream& s) { a.beginStructure(); a >> s.node >> s.properties; a.endStructure(); return a; }
QDBusArgument& operator<<(QDBusArgument& a, const Shortcut& s) { a.beginStructure(); a << s.id << s.properties; a.endStructure(); return a; }
const QDBusArgument& operator>>(const QDBusArgument& a, Shortcut& s) { a.beginStructure(); a >> s.id >> s.properties; a.endStructure(); return a; }

} // namespace

Q_DECLARE_METATYPE(Size)
Q_DECLARE_METATYPE(Stream)
Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(QList<Stream>)
Q_DECLARE_METATYPE(QList<Shortcut>)

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

void record(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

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

class Desktop : public QObject {
public:
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString picture;
    QHash<QString, uint> answers;
    QString lastSession;
    int sessions = 0;

    // The request object the caller expects, answered once the call has returned.
    QDBusObjectPath respond(const QDBusMessage& call, const QString& method, const QVariantMap& options,
                            QVariantMap results)
    {
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/')
            + options.value(QStringLiteral("handle_token")).toString();
        const uint code = answers.value(method, 0);
        QTimer::singleShot(0, this, [this, path, code, results] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << code << (code == 0 ? results : QVariantMap());
            bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

    QString newSession(const QDBusMessage& call, const QVariantMap& options)
    {
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        lastSession = kPath + QStringLiteral("/session/") + sender + QLatin1Char('/')
            + options.value(QStringLiteral("session_handle_token")).toString();
        ++sessions;
        return lastSession;
    }
};

Desktop* desktop = nullptr;

class ScreenshotPortal : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version CONSTANT)
public:
    explicit ScreenshotPortal(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 1; }
public slots:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options, const QDBusMessage& call)
    {
        record(QStringLiteral("Screenshot ") + optionsText(options));
        // A fresh copy each time, as a desktop saves a new file for every shot.
        const QString saved = QDir::temp().filePath(QStringLiteral("test-portal-shot-%1.png").arg(++shots_));
        QFile::remove(saved);
        QFile::copy(desktop->picture, saved);
        return desktop->respond(call, QStringLiteral("Screenshot"), options,
                                {{QStringLiteral("uri"), QStringLiteral("file://") + saved}});
    }

private:
    int shots_ = 0;
};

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

class RemoteDesktopPortal : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version CONSTANT)
public:
    explicit RemoteDesktopPortal(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 1; }
public slots:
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
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options, const QDBusMessage& call)
    {
        record(QStringLiteral("Start"));
        Stream stream{42, {{QStringLiteral("size"), QVariant::fromValue(Size{2880, 1800})}}};
        return desktop->respond(call, QStringLiteral("Start"), options,
                                {{QStringLiteral("devices"), uint(3)},
                                 {QStringLiteral("restore_token"), QStringLiteral("token-%1").arg(desktop->sessions)},
                                 {QStringLiteral("streams"), QVariant::fromValue(QList<Stream>{stream})}});
    }
    void NotifyPointerMotionAbsolute(const QDBusObjectPath&, const QVariantMap&, uint stream, double x, double y)
    {
        record(QStringLiteral("Motion %1 %2 %3").arg(stream).arg(x).arg(y));
    }
    void NotifyPointerButton(const QDBusObjectPath&, const QVariantMap&, int button, uint state)
    {
        record(QStringLiteral("Button %1 %2").arg(button).arg(state));
    }
    void NotifyKeyboardKeysym(const QDBusObjectPath&, const QVariantMap&, int keysym, uint state)
    {
        record(QStringLiteral("Keysym %1 %2").arg(keysym, 0, 16).arg(state));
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
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& call)
    {
        const QString session = desktop->newSession(call, options);
        record(QStringLiteral("ShortcutsSession"));
        return desktop->respond(call, QStringLiteral("ShortcutsSession"), options,
                                {{QStringLiteral("session_handle"), session}});
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath&, const QList<Shortcut>& shortcuts, const QString&,
                                  const QVariantMap& options, const QDBusMessage& call)
    {
        QStringList parts;
        for (const Shortcut& s : shortcuts)
            parts << s.id + QLatin1Char('=') + s.properties.value(QStringLiteral("preferred_trigger")).toString()
                    + QLatin1Char('=') + s.properties.value(QStringLiteral("description")).toString();
        record(QStringLiteral("BindShortcuts ") + parts.join(QLatin1Char(';')));
        return desktop->respond(call, QStringLiteral("BindShortcuts"), options,
                                {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}});
    }
signals:
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Size>();
    qDBusRegisterMetaType<Stream>();
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Stream>>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    Desktop state;
    desktop = &state;
    QStringList without;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--without"))
            without << args[i + 1];
        else if (args[i] == QLatin1String("--picture"))
            state.picture = args[i + 1];
        else if (args[i] == QLatin1String("--answer"))
            state.answers.insert(args[i + 1].section(QLatin1Char('='), 0, 0), args[i + 1].section(QLatin1Char('='), 1).toUInt());
    }
    QObject root;
    if (!without.contains(QLatin1String("Screenshot")))
        new ScreenshotPortal(&root);
    if (!without.contains(QLatin1String("ScreenCast")))
        new ScreenCastPortal(&root);
    if (!without.contains(QLatin1String("RemoteDesktop")))
        new RemoteDesktopPortal(&root);
    GlobalShortcutsPortal* shortcuts = nullptr;
    if (!without.contains(QLatin1String("GlobalShortcuts")))
        shortcuts = new GlobalShortcutsPortal(&root);
    if (!state.bus.registerObject(kPath, &root, QDBusConnection::ExportAdaptors)
        || !state.bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        return 1;

    QSocketNotifier input(0, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QString command = QString::fromUtf8(pending.left(end));
            if (command == QLatin1String("quit")) {
                app.quit();
            } else if (command.startsWith(QLatin1String("activate ")) && shortcuts) {
                emit shortcuts->Activated(QDBusObjectPath(state.lastSession), command.mid(9), 0, {});
            } else if (command == QLatin1String("close")) {
                QDBusMessage closed = QDBusMessage::createSignal(state.lastSession, QStringLiteral("org.freedesktop.portal.Session"),
                                                                 QStringLiteral("Closed"));
                closed << QVariantMap();
                state.bus.send(closed);
            }
        }
    });
    record(QStringLiteral("ready"));
    return app.exec();
}

#include "test_portal.moc"
