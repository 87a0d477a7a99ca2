/*
 * Builds a private home with settings, a model file and a link to the scripted server, loads the
 * app into this process, and then plays the user against it. The constructor must finish its files
 * and environment variables before start() loads the app. Lookups walk the application's widgets
 * afresh on each call, and the waits poll them while Qt's event loop runs, so the app keeps
 * working meanwhile. Clicks and keys leave through `hand_` and come back as ordinary X events,
 * which is why actions are followed by a wait for their visible effect. What the model was asked
 * is read back from a log file in the same home.
 */
#include "tests/e2e/desktop_session.h"

#include "app/components/bubble_text.h"
#include "host/x11/active_window_tracker.h"
#include "host/x11/input_synth.h"
#include "host/x11/x11_window_props.h"
#include "host/x11/x_connection.h"
#include "tests/support/input_wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quib::test {

namespace {

// The catalog's lighter model: its file, and the size the app checks before it starts it.
constexpr const char* kModelId = "lite";
constexpr const char* kModelFile = "qwen2.5-1.5b-instruct-q4_k_m.gguf";
constexpr qint64 kModelBytes = 1117320736;
constexpr const char* kEngineTag = "b12651";

// The window title is what tells Quib's widgets from others in the process; a changed title would
// make every lookup here come back empty.
bool isQuibs(const QWidget* widget)
{
    return widget->isVisible() && widget->window() != nullptr
           && widget->window()->windowTitle() == QLatin1String("Velmora Quib");
}

} // namespace

DesktopSession::DesktopSession(const QByteArray& replies, const QMap<QString, QVariant>& settings)
{
    // Both names become folders in AppDataLocation, so they have to be set before that path is
    // asked for below.
    QCoreApplication::setOrganizationName(QStringLiteral("VelmoraQuib"));
    QCoreApplication::setApplicationName(QStringLiteral("VelmoraQuib"));
    const QDir home(home_.path());
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath("state").toUtf8());

    // The path follows XDG_CONFIG_HOME and the two names set above; storedSetting() reads the same
    // file.
    QSettings file(home.filePath("config/VelmoraQuib/VelmoraQuib.ini"), QSettings::IniFormat);
    file.setValue("name", "Ana");
    file.setValue("onboarded", true);
    file.setValue("modelId", kModelId);
    file.setValue("voiceV", 2);
    // Quiet and still: lines take their estimated time, no microphone, no walks.
    file.setValue("speak", false);
    file.setValue("listen", false);
    file.setValue("wander", false);
    // Written after the defaults, so a caller's key wins: passing "speak" as true replaces the
    // false above.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        file.setValue(it.key(), it.value());
    file.sync();

    // The engine as setup leaves it: the model file (sparse) and the server in their folders.
    const QString ai = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ai";
    QDir().mkpath(ai + "/models");
    QFile model(ai + "/models/" + kModelFile);
    model.open(QIODevice::WriteOnly);
    model.resize(kModelBytes);
    model.close();
    const QString engine = ai + "/engine-" + kEngineTag + "/llama-" + kEngineTag;
    QDir().mkpath(engine);
    // The first argument is the existing program, the second the link to create, whose folder must
    // already be there.
    QFile::link(qEnvironmentVariable("QUIB_STANDIN_SERVER"), engine + "/llama-server");

    QFile script(home.filePath("replies.json"));
    script.open(QIODevice::WriteOnly);
    script.write(replies);
    script.close();
    // Child processes inherit the environment as it is when they start, so both variables are set
    // here, ahead of start().
    qputenv("QUIB_STANDIN_REPLIES", script.fileName().toUtf8());
    qputenv("QUIB_STANDIN_REQUEST_LOG", home.filePath("requests.log").toUtf8());

    hand_ = makeX11InputSynth();
}

DesktopSession::~DesktopSession()
{
    // Closed while the delegate and the home still exist, with a moment for pending events;
    // members are destroyed after this body, the temporary home last.
    window_.close();
    QTest::qWait(50);
}

bool DesktopSession::start()
{
    delegate_.attach();
    QString error;
    if (!delegate_.loadApp(qEnvironmentVariable("QUIB_APP_FOLDER"), &error)) {
        qWarning("the app did not load: %s", qPrintable(error));
        return false;
    }
    // Ready once the input row can be opened and the greeting is over (speaking is off: it
    // takes its estimated time, then the bubble clears).
    const bool ready = waitForText(QStringLiteral("¡Hola"), 30000);
    if (!ready) {
        // Lists visible widgets of any window with their titles, so a widget that isQuibs() turned
        // down for its title still shows up in the message.
        QStringList all;
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->isVisible())
                all << QString::fromLatin1(widget->metaObject()->className()) + "@" + widget->window()->windowTitle();
        qWarning("Quib did not greet; it shows: %s; widgets: %s", qPrintable(texts().join(" | ")),
                 qPrintable(all.join(", ")));
        return false;
    }
    // Quiet means that no visible label or bubble holds text; a single lasting label would keep
    // this waiting for the full 30 seconds.
    if (QTest::qWaitFor([&] { return texts().isEmpty(); }, 30000))
        return true;
    qWarning("Quib did not fall quiet; it shows: %s", qPrintable(texts().join(" | ")));
    return false;
}

QVariant DesktopSession::storedSetting(const QString& key) const
{
    QSettings file(QDir(home_.path()).filePath("config/VelmoraQuib/VelmoraQuib.ini"), QSettings::IniFormat);
    return file.value(key);
}

QList<QByteArray> DesktopSession::modelRequests() const
{
    QFile log(QDir(home_.path()).filePath("requests.log"));
    // With no log file to open, the answer is an empty list, so check the size before using
    // last().
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = log.readAll().split('\n');
    // A closing newline leaves an empty piece: "a\nb\n" splits into "a", "b" and "", and two
    // requests remain.
    lines.removeAll(QByteArray());
    return lines;
}

// The label must match in full. The pointer stays the app's and may die once events run, so look
// the button up again after a wait.
QAbstractButton* DesktopSession::button(const QString& label) const
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* b = qobject_cast<QAbstractButton*>(widget); b && isQuibs(b) && b->text() == label)
            return b;
    return nullptr;
}

QStringList DesktopSession::texts() const
{
    QStringList out;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!isQuibs(widget))
            continue;
        QString text;
        // inherits() compares class names, namespace included, whereas qobject_cast compares
        // meta-object addresses, which can differ between loaded modules.
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (widget->inherits("quib::BubbleText"))   // the speech bubble's own text widget
            text = static_cast<BubbleText*>(widget)->text();
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

bool DesktopSession::waitForText(const QString& text, int timeoutMs) const
{
    auto shows = [&] {
        for (const QString& t : texts())
            if (t.startsWith(text))
                return true;
        return false;
    };
    // Zero asks about this instant: no events are run, and a miss leaves neither a warning nor a
    // picture.
    if (timeoutMs == 0)
        return shows();
    const bool shown = QTest::qWaitFor(shows, timeoutMs);
    if (!shown) {
        qWarning("waiting for \"%s\", Quib shows: %s", qPrintable(text), qPrintable(texts().join(" | ")));
        shoot(QStringLiteral("waiting"));
    }
    return shown;
}

bool DesktopSession::waitCardGone(int timeoutMs) const
{
    // The card is recognised by its refusal button, so this depends on that exact label.
    return QTest::qWaitFor([&] { return !button(QStringLiteral("No ahora")); }, timeoutMs);
}

void DesktopSession::click(QWidget* widget)
{
    // For a 100 by 40 button at (200, 300), rect().center() is (49, 19) and the click lands on
    // (249, 319).
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    // The `test::` prefix is needed because the member of the same name hides the free function.
    test::clickAt(*hand_, centre.x(), centre.y(), ClickKind::Single);
}

void DesktopSession::clickAt(const QPoint& globalPt)
{
    test::clickAt(*hand_, globalPt.x(), globalPt.y(), ClickKind::Single);
}

bool DesktopSession::answer(const QString& label, int timeoutMs)
{
    // The card's question, to see the click take effect: the card goes, or asks something else.
    auto question = [&] {
        for (const QString& t : texts())
            if (t.startsWith(QStringLiteral("¿Me das permiso")))
                return t;
        return QString();
    };
    if (!QTest::qWaitFor([&] { return button(label) != nullptr; }, timeoutMs))
        return false;
    // Taken before the first click, since success is judged by this text changing; it becomes
    // empty when the card goes.
    const QString asked = question();
    for (int attempt = 0; attempt < 3; ++attempt) {
        QTest::qWait(150);   // laid out where it will stay
        // Looked up anew on each try: if the card went in the meantime, nothing is clicked and
        // only the question is checked. Three tries take at most about 6.5 seconds.
        if (QAbstractButton* target = button(label))
            click(target);
        if (QTest::qWaitFor([&] { return question() != asked; }, 2000))
            return true;
    }
    return false;
}

void DesktopSession::type(const QString& text)
{
    bool done = false;
    // The callback reports the end of typing, and the wait below runs the event loop until it
    // does.
    hand_->typeText(text, [&](const InputOutcome&) { done = true; });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("typing did not end");
}

void DesktopSession::pressReturn()
{
    pressKey(QStringLiteral("return"));
}

void DesktopSession::pressKey(const QString& key)
{
    test::pressKey(*hand_, key, {});
}

QLineEdit* DesktopSession::inputField() const
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && isQuibs(edit))
            return edit;
    return nullptr;
}

void DesktopSession::tapQuib()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->inherits("quib::CharacterArea") && isQuibs(widget)) {
            click(widget);
            return;
        }
}

bool DesktopSession::ask(const QString& text)
{
    QLineEdit* field = nullptr;
    // Assigns `field` as it tests it, so the loop and the wait both leave the latest result there.
    // A row already open is used without a tap.
    auto findField = [&] { return (field = inputField()) != nullptr; };
    // A tap on the character opens the input row; one that came as Quib was still settling
    // after its start is tapped again, as a user would.
    for (int tap = 0; tap < 2 && !findField(); ++tap) {
        tapQuib();
        QTest::qWaitFor(findField, 5000);
    }
    if (!field) {
        qWarning("ask: the input row did not open");
        return false;
    }
    // Typed into Quib's own field: its window has the keyboard now.
    if (!QTest::qWaitFor([&] { return activeWindow() == quibWindow(); }, 5000)) {
        qWarning("ask: Quib's field has no keyboard (active %lx, Quib %lx, focus %d)", activeWindow(), quibWindow(),
                 field->hasFocus());
        return false;
    }
    type(text);
    // Sent keys arrive later as events, so Return waits until the whole text is in. The comparison
    // is exact: text already in the field makes this fail.
    if (!QTest::qWaitFor([&] { return field->text() == text; }, 5000)) {
        qWarning("ask: the field holds \"%s\"", qPrintable(field->text()));
        return false;
    }
    pressReturn();
    // True means that Return was pressed, not that the model has been asked; wait on
    // modelRequests() or waitForText() for that.
    return true;
}

void DesktopSession::shoot(const QString& name) const
{
    const QString folder = qEnvironmentVariable("QUIB_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Shared by all sessions in the process, so pictures sort in the order taken: the first
    // "waiting" is saved as 01-waiting.png.
    static int count = 0;
    // Every monitor, each where it lies on the desktop.
    const QRect whole = QGuiApplication::primaryScreen()->virtualGeometry();
    QImage desktop(whole.size(), QImage::Format_RGB32);
    // Monitors of unequal size leave gaps in the bounding rectangle, and a new QImage is
    // uninitialised.
    desktop.fill(Qt::black);
    // The desktop's origin may be negative: with its left edge at -1920, a monitor at x = 0 is
    // painted at 1920.
    QPainter painter(&desktop);
    for (QScreen* screen : QGuiApplication::screens())
        painter.drawPixmap(screen->geometry().topLeft() - whole.topLeft(), screen->grabWindow(0));
    painter.end();
    desktop.save(QStringLiteral("%1/%2-%3.png").arg(folder).arg(++count, 2, 10, QLatin1Char('0')).arg(name));
}

unsigned long DesktopSession::activeWindow() const
{
    XConnection x;
    const Atom active = XInternAtom(x.display(), "_NET_ACTIVE_WINDOW", False);
    // The window manager keeps this property on the root window; 0 stands for a value that could
    // not be read.
    return cardinalProperty(x.display(), x.root(), active, XA_WINDOW).value_or(0);
}

bool DesktopSession::waitInFront(unsigned long window, int timeoutMs) const
{
    return QTest::qWaitFor([&] {
        const auto seen = delegate_.activeWindows().lastExternalWindow();
        return activeWindow() == window && seen && seen->window == window;
    }, timeoutMs);
}

unsigned long DesktopSession::quibWindow() const
{
    // windowHandle() is null until the native window has been created, and 0 is returned then.
    return window_.windowHandle() ? window_.windowHandle()->winId() : 0;
}

} // namespace quib::test
