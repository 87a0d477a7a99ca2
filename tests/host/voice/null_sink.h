#pragma once

#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <unistd.h>

namespace quib::test {

// Runs the event loop until `done()` holds or `limitMs` of real time pass (audio runs in real
// time, so waiting for it is not waiting out a timer).
template <typename Pred>
bool waitUntil(Pred done, int limitMs = 20000)
{
    QElapsedTimer t;
    t.start();
    // Wakes the blocking wait below now and then (processEvents with a time limit would spin).
    QTimer wake;
    wake.start(10);
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

// A PulseAudio null sink of this test's own (so tests running side by side do not hear each
// other), and a capture device that hears what is played into it: a source remapped from the
// sink's monitor, since Qt does not offer monitor sources as inputs. Removed on destruction.
class NullSink {
public:
    NullSink()
    {
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("quib_test_%1_%2").arg(getpid()).arg(counter++);
        if (!load({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name_}, sinkModule_)
            || !load({QStringLiteral("module-remap-source"), QStringLiteral("master=") + name_ + QStringLiteral(".monitor"),
                      QStringLiteral("source_name=") + name_ + QStringLiteral("_mic")},
                     micModule_))
            return;
        waitUntil([this] { return !findOutput().isNull() && !findMonitor().isNull(); }, 5000);
        output_ = findOutput();
        monitor_ = findMonitor();
        if (output_.isNull() || monitor_.isNull())
            error_ = QStringLiteral("the new sink did not show up as an audio device");
    }
    ~NullSink() { unload(); }

    bool ok() const { return error_.isEmpty(); }
    // Why the sink could not be made, for the test's failure message.
    std::string why() const
    {
        return ("no PulseAudio null sink (" + error_ + "); ./quib test starts an audio server").toStdString();
    }
    const QAudioDevice& output() const { return output_; }
    // Hears what is played into the sink.
    const QAudioDevice& monitor() const { return monitor_; }
    const QString& name() const { return name_; }

    // Takes the sink away while its devices may still be in use.
    void unload()
    {
        for (QString* module : {&micModule_, &sinkModule_}) {
            if (!module->isEmpty())
                QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), *module});
            module->clear();
        }
    }

private:
    bool load(QStringList args, QString& module)
    {
        QProcess pactl;
        args.prepend(QStringLiteral("load-module"));
        pactl.start(QStringLiteral("pactl"), args);
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0) {
            error_ = QString::fromLocal8Bit(pactl.readAllStandardError()).trimmed();
            if (error_.isEmpty())
                error_ = QStringLiteral("pactl did not run");
            return false;
        }
        module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
        return true;
    }

    QAudioDevice findOutput() const
    {
        for (const QAudioDevice& d : QMediaDevices::audioOutputs())
            if (d.id() == name_.toUtf8())
                return d;
        return {};
    }
    QAudioDevice findMonitor() const
    {
        for (const QAudioDevice& d : QMediaDevices::audioInputs())
            if (d.id() == (name_ + QStringLiteral("_mic")).toUtf8())
                return d;
        return {};
    }

    QString name_;
    QString sinkModule_;
    QString micModule_;
    QString error_;
    QAudioDevice output_;
    QAudioDevice monitor_;
};

} // namespace quib::test
