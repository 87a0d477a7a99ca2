// How long after the inference server is ready Quib's greeting shows (./quib bench greeting).
// Each start is a process of its own, as a user's start is: the real host window and services
// with the real app library loaded into it, on a desktop of its own (Xvfb + openbox), settings
// that say the setup is done and the voice speaks, the stand-in server installed as the engine
// and loading its model for a while. Every start has a fresh runtime folder, so the system
// voice's speech service starts cold, as after a login.
//   greeting_after_ready_ms          median over the starts: the server ready -> the first
//                                    paint of the "¡Hola…" bubble
//   greeting_after_ready_max_ms      the slowest start
//   greeting_after_answer_ms         median: the server's first "ready" answer -> that paint
//                                    (what the app does once it knows)
//   answer_after_ready_ms            reference, same starts: the server ready -> its first
//                                    "ready" answer (the share of the app's health polling, a
//                                    floor no greeting can beat)
//   greeting_target_ms               the most the greeting may take
#include "app/components/bubble_text.h"
#include "bench/support/measure.h"
#include "bench/support/own_desktop.h"
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "tests/support/other_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kStarts = 7;
constexpr int kTargetMs = 1000;
// The stand-in loads its "model" this long: the voice has time to open meanwhile, as it has
// while a real model loads.
constexpr int kModelLoadMs = 1500;
constexpr int kStartLimitMs = 60000;
const QString kGreeting = QStringLiteral("¡Hola");

// The catalog's lighter model: its file and the size checked before it starts.
constexpr const char* kModelFile = "qwen2.5-1.5b-instruct-q4_k_m.gguf";
constexpr qint64 kModelBytes = 1117320736;
constexpr const char* kEngineTag = "b12651";

using quib::bench::median;
using quib::test::monotonicNs;

// The text a widget of Quib's window shows, if it is a label or the bubble's text.
QString shownText(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->window() || widget->window()->windowTitle() != QLatin1String("Velmora Quib"))
        return {};
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (widget->inherits("quib::BubbleText"))
        return static_cast<quib::BubbleText*>(widget)->text();
    return {};
}

// Notes when a text starting with `prefix` is first painted.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString prefix) : prefix_(std::move(prefix)) {}
    std::optional<qint64> atNs;
    // The bubble's last text, for a start that fails.
    QString lastBubble;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (atNs || event->type() != QEvent::Paint)
            return false;
        const QString text = shownText(watched);
        if (text.startsWith(prefix_))
            atNs = monotonicNs();
        else if (watched->inherits("quib::BubbleText") && !text.isEmpty())
            lastBubble = text;
        return false;
    }

private:
    QString prefix_;
};

// A home whose settings say the setup is done, with the model file and the stand-in server
// where the setup leaves them.
void prepareHome(const QDir& home, const QString& runtime)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath("state").toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());

    QSettings file(home.filePath("config/VelmoraQuib/VelmoraQuib.ini"), QSettings::IniFormat);
    file.setValue("name", "Ana");
    file.setValue("onboarded", true);
    file.setValue("modelId", "lite");
    file.setValue("voiceV", 2);
    // Speaking stays on as a user has it; no microphone and no walks to add noise.
    file.setValue("listen", false);
    file.setValue("wander", false);
    file.sync();

    const QString ai = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ai";
    QDir().mkpath(ai + "/models");
    QFile model(ai + "/models/" + kModelFile);
    model.open(QIODevice::WriteOnly);
    model.resize(kModelBytes);   // sparse
    model.close();
    const QString engine = ai + "/engine-" + kEngineTag + "/llama-" + kEngineTag;
    QDir().mkpath(engine);
    QFile::link(QStringLiteral(QUIB_STANDIN_SERVER_PATH), engine + "/llama-server");
}

// Ends a process of this start that a pid file names (the server, the speech service).
void endNamedBy(const QString& pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    const int pid = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
    if (ok && pid > 1)
        ::kill(pid, SIGTERM);
}

// Ends the speech service this start's voice spawned: the one whose socket lies in `runtime`.
// A cold service may still be on its way when the greeting has shown, and it forks as it starts:
// it is waited for a while, and signalled until none is left.
void endSpeechServiceOf(const QString& runtime)
{
    constexpr int kWaitMs = 5000, kStepMs = 100;
    const QByteArray socket = (runtime + "/speech-dispatcher/speechd.sock").toLocal8Bit();
    bool signalled = false;
    for (int waited = 0; waited < kWaitMs; waited += kStepMs) {
        bool found = false;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool ok = false;
            const int pid = entry.toInt(&ok);
            if (!ok)
                continue;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(socket))
                found = ::kill(pid, SIGTERM) == 0 || found;
        }
        signalled = signalled || found;
        if (signalled && !found)
            return;
        QThread::msleep(kStepMs);  // another process, not this one's timers
    }
}

// One start: prints "start: READY_NS ANSWERED_NS GREETING_NS".
int oneStart(int argc, char** argv)
{
    QTemporaryDir home;
    const QString runtime = QDir(home.path()).filePath("runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The sound server stays the desktop's.
    if (const QString pulse = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/native";
        qEnvironmentVariableIsEmpty("PULSE_SERVER") && QFile::exists(pulse))
        qputenv("PULSE_SERVER", ("unix:" + pulse).toUtf8());

    QCoreApplication::setOrganizationName(QStringLiteral("VelmoraQuib"));
    QCoreApplication::setApplicationName(QStringLiteral("VelmoraQuib"));
    prepareHome(QDir(home.path()), runtime);
    const QDir dir(home.path());
    qputenv("QUIB_STANDIN_HEALTH_DELAY_MS", QByteArray::number(kModelLoadMs));
    qputenv("QUIB_STANDIN_READY_STAMP", dir.filePath("ready").toUtf8());
    qputenv("QUIB_STANDIN_PIDFILE", dir.filePath("server.pid").toUtf8());

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    FirstPaint greeting(kGreeting);
    app.installEventFilter(&greeting);

    int status = 0;
    {
        quib::host::MainWindow window;
        quib::host::AppDelegate delegate(window);
        delegate.attach();
        QString error;
        if (!delegate.loadApp(QStringLiteral(QUIB_APP_FOLDER_PATH), &error)) {
            std::fprintf(stderr, "bench greeting: the app did not load: %s\n", qPrintable(error));
            return 1;
        }
        QElapsedTimer waited;
        waited.start();
        while (!greeting.atNs && waited.elapsed() < kStartLimitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);

        QFile stamp(dir.filePath("ready"));
        qint64 readyNs = 0, answeredNs = 0;
        if (stamp.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> parts = stamp.readAll().simplified().split(' ');
            if (parts.size() == 2) {
                readyNs = parts[0].toLongLong();
                answeredNs = parts[1].toLongLong();
            }
        }
        if (!greeting.atNs || readyNs == 0) {
            std::fprintf(stderr,
                         "bench greeting: no greeting (%s) or no ready server (%s); bubble: «%s»\n",
                         greeting.atNs ? "shown" : "not shown", readyNs ? "ready" : "not ready",
                         qPrintable(greeting.lastBubble));
            QFile log(dir.filePath("state/VelmoraQuib/quib.log"));
            if (log.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "%s\n", log.readAll().right(4000).constData());
            status = 1;
        } else {
            std::printf("start: %lld %lld %lld\n", readyNs, answeredNs, *greeting.atNs);
            std::fflush(stdout);
        }
        window.close();
        QElapsedTimer closing;
        closing.start();
        while (closing.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    endNamedBy(dir.filePath("server.pid"));
    endSpeechServiceOf(runtime);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (!quib::bench::onOwnDesktop())
        return quib::bench::runOnOwnDesktop(argc, argv, QStringLiteral(QUIB_SOURCE_DIR));
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    if (argc > 1 && QLatin1String(argv[1]) == QLatin1String("--one-start"))
        return oneStart(argc, argv);

    std::vector<double> afterReady, afterAnswer, answerAfterReady;
    for (int i = 0; i < kStarts; ++i) {
        QProcess start;
        start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--one-start")});
        if (!start.waitForFinished(kStartLimitMs + 15000)) {
            std::fprintf(stderr, "bench greeting: start %d did not end\n", i + 1);
            start.kill();
            start.waitForFinished();
        } else if (start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
            std::fprintf(stderr, "bench greeting: start %d ended with %s %d\n", i + 1,
                         start.exitStatus() == QProcess::NormalExit ? "code" : "a crash",
                         start.exitCode());
        }
        for (const QByteArray& line : start.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() != 4 || parts[0] != "start:")
                continue;
            const qint64 ready = parts[1].toLongLong(), answered = parts[2].toLongLong(),
                         shown = parts[3].toLongLong();
            afterReady.push_back(double(shown - ready) / 1e6);
            afterAnswer.push_back(double(shown - answered) / 1e6);
            answerAfterReady.push_back(double(answered - ready) / 1e6);
        }
    }

    std::printf("greeting_after_ready_ms: %.1f\n", median(afterReady));
    std::printf("greeting_after_ready_max_ms: %.1f\n",
                afterReady.empty() ? -1.0 : *std::max_element(afterReady.begin(), afterReady.end()));
    std::printf("greeting_after_answer_ms: %.1f\n", median(afterAnswer));
    std::printf("answer_after_ready_ms: %.1f\n", median(answerAfterReady));
    std::printf("greeting_target_ms: %d\n", kTargetMs);
    std::printf("starts: %zu\n", afterReady.size());
    return afterReady.size() == size_t(kStarts) ? 0 : 1;
}
