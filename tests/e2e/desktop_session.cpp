#include "tests/e2e/desktop_session.h"

#include "app/components/bubble_text.h"
#include "host/x11/input_synth.h"
#include "host/x11/x11_window_props.h"
#include "host/x11/x_connection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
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

bool isQuibs(const QWidget* widget)
{
    return widget->isVisible() && widget->window() != nullptr
           && widget->window()->windowTitle() == QLatin1String("Velmora Quib");
}

} // namespace

DesktopSession::DesktopSession(const QByteArray& replies, const QMap<QString, QVariant>& settings)
{
    QCoreApplication::setOrganizationName(QStringLiteral("VelmoraQuib"));
    QCoreApplication::setApplicationName(QStringLiteral("VelmoraQuib"));
    const QDir home(home_.path());
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath("state").toUtf8());

    QSettings file(home.filePath("config/VelmoraQuib/VelmoraQuib.ini"), QSettings::IniFormat);
    file.setValue("name", "Ana");
    file.setValue("onboarded", true);
    file.setValue("modelId", kModelId);
    file.setValue("voiceV", 2);
    // Quiet and still: lines take their estimated time, no microphone, no walks.
    file.setValue("speak", false);
    file.setValue("listen", false);
    file.setValue("wander", false);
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
    QFile::link(qEnvironmentVariable("QUIB_STANDIN_SERVER"), engine + "/llama-server");

    QFile script(home.filePath("replies.json"));
    script.open(QIODevice::WriteOnly);
    script.write(replies);
    script.close();
    qputenv("QUIB_STANDIN_REPLIES", script.fileName().toUtf8());
    qputenv("QUIB_STANDIN_REQUEST_LOG", home.filePath("requests.log").toUtf8());

    hand_ = makeX11InputSynth();
}

DesktopSession::~DesktopSession()
{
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
    const bool ready = waitForText(QStringLiteral("¡Hola! Bienvenido, Ana."), 30000);
    if (!ready) {
        qWarning("Quib did not greet; it shows: %s", qPrintable(texts().join(" | ")));
        return false;
    }
    return QTest::qWaitFor([&] { return texts().isEmpty(); }, 30000);
}

QVariant DesktopSession::storedSetting(const QString& key) const
{
    QSettings file(QDir(home_.path()).filePath("config/VelmoraQuib/VelmoraQuib.ini"), QSettings::IniFormat);
    return file.value(key);
}

QList<QByteArray> DesktopSession::modelRequests() const
{
    QFile log(QDir(home_.path()).filePath("requests.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = log.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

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
    return timeoutMs == 0 ? shows() : QTest::qWaitFor(shows, timeoutMs);
}

bool DesktopSession::waitCardGone(int timeoutMs) const
{
    return QTest::qWaitFor([&] { return !button(QStringLiteral("No ahora")); }, timeoutMs);
}

void DesktopSession::click(QWidget* widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    hand_->click(centre.x(), centre.y(), ClickKind::Single);
}

void DesktopSession::clickAt(const QPoint& globalPt)
{
    hand_->click(globalPt.x(), globalPt.y(), ClickKind::Single);
}

bool DesktopSession::answer(const QString& label, int timeoutMs)
{
    QAbstractButton* target = nullptr;
    if (!QTest::qWaitFor([&] { return (target = button(label)) != nullptr; }, timeoutMs))
        return false;
    QTest::qWait(50);   // laid out where it will stay
    click(button(label));
    return true;
}

void DesktopSession::type(const QString& text)
{
    bool done = false;
    hand_->typeText(text, [&](bool) { done = true; });
    QTest::qWaitFor([&] { return done; }, 10000);
}

void DesktopSession::pressReturn()
{
    hand_->pressKey(QStringLiteral("return"), {});
}

bool DesktopSession::ask(const QString& text)
{
    QLineEdit* field = nullptr;
    auto findField = [&] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && isQuibs(edit))
                field = edit;
        return field != nullptr;
    };
    if (!findField()) {
        // A tap on the character opens the input row.
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->inherits("quib::CharacterArea") && isQuibs(widget)) {
                click(widget);
                break;
            }
        if (!QTest::qWaitFor(findField, 5000))
            return false;
    }
    // Typed into Quib's own field: its window has the keyboard now.
    if (!QTest::qWaitFor([&] { return activeWindow() == quibWindow() && field->hasFocus(); }, 5000))
        return false;
    type(text);
    if (!QTest::qWaitFor([&] { return field->text() == text; }, 5000))
        return false;
    pressReturn();
    return true;
}

unsigned long DesktopSession::activeWindow() const
{
    XConnection x;
    const Atom active = XInternAtom(x.display(), "_NET_ACTIVE_WINDOW", False);
    return cardinalProperty(x.display(), x.root(), active, XA_WINDOW).value_or(0);
}

unsigned long DesktopSession::quibWindow() const
{
    return window_.windowHandle() ? window_.windowHandle()->winId() : 0;
}

} // namespace quib::test
