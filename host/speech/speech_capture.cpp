/*
 * Captures microphone audio on the main thread and recognises it on a worker thread. start() opens
 * the input and queues the opening of a session; onAudio() then queues blocks of samples for
 * recognise(), whose results are queued back to deliver(). Jobs for the worker run in the order
 * they were queued, so a session is opened before its first block and dropped after its last. Each
 * capture has its own task number, by which results and blocks of an earlier capture are
 * recognised and ignored.
 */
#include "host/speech/speech_capture.h"

#include "host/speech/audio_inputs.h"
#include "host/speech/vosk_backend.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QStandardPaths>

namespace quib::host {

namespace {

const QString kPartial = QStringLiteral("partial");
const QString kFinal = QStringLiteral("final");
const QString kEnded = QStringLiteral("ended");
const QString kError = QStringLiteral("error");
const QString kGranted = QStringLiteral("granted");
const QString kDenied = QStringLiteral("denied");
// The recogniser is fed in blocks of about this many frames.
constexpr int kBlockFrames = 2048;

QString describe(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError: return QStringLiteral("el dispositivo de audio no se pudo abrir");
    case QAudio::IOError: return QStringLiteral("no se pudo leer del dispositivo de audio");
    case QAudio::UnderrunError: return QStringLiteral("el flujo de audio se interrumpió");
    case QAudio::FatalError: return QStringLiteral("el dispositivo de audio no está disponible");
    case QAudio::NoError: break;
    }
    return QStringLiteral("error desconocido");
}

} // namespace

// The recognition under way, as seen from the worker thread.
struct SpeechCapture::Recognition {
    quint64 task = 0;
    std::unique_ptr<RecognitionSession> session;
    // Kept to tell a partial just when the text changes.
    QString lastPartial;
    bool finished = false;   // a final result or an error ends it, like a recognition task
};

SpeechCapture::SpeechCapture(QObject* parent)
    : SpeechCapture(std::make_unique<VoskBackend>(defaultModelRoot()), &AudioInputs::resolve, parent)
{
}

SpeechCapture::SpeechCapture(std::unique_ptr<RecognizerBackend> backend, InputPicker input, QObject* parent)
    : QObject(parent), backend_(std::move(backend)), input_(std::move(input)), workerContext_(std::make_unique<QObject>())
{
    worker_.setObjectName(QStringLiteral("speech recognition"));
    // The object has no work of its own: it gives queued jobs a place in the worker's event loop.
    // It must have no parent, or it could not be moved to another thread.
    workerContext_->moveToThread(&worker_);
    worker_.start();
}

SpeechCapture::~SpeechCapture()
{
    stop();
    worker_.quit();
    // Waits for a job that is still running, such as a model load, because jobs use this object
    // and `backend_`.
    worker_.wait();
    // quit() may end the loop before the reset queued by stop() has run. With the thread finished,
    // the recognition can be dropped from here.
    recognition_.reset();
}

QString SpeechCapture::defaultModelRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ai/speech");
}

void SpeechCapture::onWorker(std::function<void()> job)
{
    QMetaObject::invokeMethod(workerContext_.get(), std::move(job), Qt::QueuedConnection);
}

// For errors of a start that never got a task number, so deliver()'s check does not apply. Queuing
// keeps the callback from running inside start().
void SpeechCapture::post(const QString& kind, const QString& text)
{
    QMetaObject::invokeMethod(
        this, [this, kind, text] {
            if (emitter_)
                emitter_(kind, text);
        },
        Qt::QueuedConnection);
}

void SpeechCapture::deliver(quint64 forTask, const QString& kind, const QString& text)
{
    // Results wait in the event loop, so one may arrive after stop() or a new start(). If task 3
    // was replaced by 4, a late "final" of 3 ends here.
    if (forTask != task)
        return;   // a capture that was stopped or replaced
    if (kind == kEnded && !running)
        return;
    if (emitter_)
        emitter_(kind, text);
}

void SpeechCapture::start(const QString& locale, const QByteArray& device_id)
{
    stop();
    device_ = device_id;
    if (!backend_->available(locale)) {
        post(kError, kUnavailable);
        return;
    }
    const QAudioDevice device = input_(device_);
    // A null device, or one without a usable sample rate, counts as no microphone.
    if (device.isNull() || device.preferredFormat().sampleRate() <= 0) {
        post(kError, kNoMicrophone);
        return;
    }
    // Qt 6.4's PulseAudio source waits forever for a stream from a device that has gone away.
    if (!QMediaDevices::audioInputs().contains(device)) {
        post(kError, kCannotOpen + describe(QAudio::OpenError));
        return;
    }
    QAudioFormat format;
    format.setSampleRate(RecognizerBackend::kSampleRateHz);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    engine = std::make_unique<QAudioSource>(device, format);
    // 4096 bytes, which is 2048 / 16000 = 128 ms of sound.
    engine->setBufferSize(kBlockFrames * 2);   // 16-bit mono
    io_ = engine->start();
    if (!io_ || engine->error() != QAudio::NoError || engine->state() == QAudio::StoppedState) {
        // The reason has to be read before the source is destroyed.
        const QString reason = describe(engine->error());
        io_ = nullptr;
        engine.reset();
        post(kError, kCannotOpen + reason);
        return;
    }
    running = true;
    // Counted up before use, so the first task is 1 and 0 stays free for "none". Numbers are not
    // reused, even after stop() has set `task` back to 0.
    task = ++lastTask_;
    carry_.clear();
    connect(io_, &QIODevice::readyRead, this, &SpeechCapture::onAudio);
    connect(engine.get(), &QAudioSource::stateChanged, this, &SpeechCapture::onSourceState);

    // Copied, because `task` belongs to the main thread and may have changed by the time the job
    // runs.
    const quint64 t = task;
    onWorker([this, t, locale] {
        auto recognition = std::make_unique<Recognition>();
        recognition->task = t;
        recognition->session = backend_->open(locale);
        const bool opened = recognition->session != nullptr;
        // Stored even without a session; recognise() then ignores the blocks that are already
        // queued.
        recognition_ = std::move(recognition);
        if (opened)
            return;
        // The model would not load after all: this capture cannot hear anything.
        QMetaObject::invokeMethod(
            this, [this, t] {
                // Loading can take a while, and the capture may have been stopped or replaced
                // meanwhile.
                if (t != task)
                    return;
                // Stopped before the error is told, so the callback sees isRunning() as false and
                // may call start() again.
                stop();
                if (emitter_)
                    emitter_(kError, kUnavailable);
            },
            Qt::QueuedConnection);
    });
}

void SpeechCapture::stop()
{
    if (!running && task == 0)
        return;
    running = false;   // so that ending the recognition tells nothing
    if (engine) {
        // Disconnected first, so that stopping the source does not come back through
        // onSourceState().
        engine->disconnect(this);
        if (io_)
            io_->disconnect(this);
        engine->stop();
        engine.reset();
    }
    io_ = nullptr;
    task = 0;
    // The session may be in use on the worker, so it is dropped there, after the blocks already
    // queued.
    onWorker([this] { recognition_.reset(); });
}

void SpeechCapture::onAudio()
{
    if (!io_)
        return;
    // A read may split a sample. Of 2049 bytes, 2048 go on as 1024 samples and the last byte waits
    // to be put before the next read; without this, later samples would be shifted by a byte.
    QByteArray audio = carry_ + io_->readAll();
    carry_.clear();
    if (audio.size() % 2) {
        carry_ = audio.right(1);
        audio.chop(1);
    }
    if (audio.isEmpty())
        return;
    const quint64 t = task;
    onWorker([this, t, audio] { recognise(t, audio); });
}

void SpeechCapture::onSourceState()
{
    // The device went away while we listened: recognition cannot go on.
    if (engine && engine->state() == QAudio::StoppedState && engine->error() != QAudio::NoError)
        deliver(task, kEnded, {});
}

// Runs on the worker. It never touches `task` or the callback, but sends its result to the main
// thread with the task number it was given.
void SpeechCapture::recognise(quint64 forTask, const QByteArray& audio)
{
    Recognition* r = recognition_.get();
    if (!r || r->task != forTask || r->finished || !r->session)
        return;
    const auto result = r->session->accept(reinterpret_cast<const qint16*>(audio.constData()), audio.size() / 2);
    QString kind;
    QString text;
    switch (result.kind) {
    case RecognitionResult::Kind::partial:
        if (result.text.isEmpty() || result.text == r->lastPartial)
            return;
        r->lastPartial = result.text;
        kind = kPartial;
        text = result.text;
        break;
    case RecognitionResult::Kind::final:
        if (result.text.trimmed().isEmpty()) {
            // Forgotten, so that the same words spoken after the pause are told again.
            r->lastPartial.clear();   // a pause without words; keep listening
            return;
        }
        // The input stays open after this; further blocks are dropped above until stop() or a new
        // start().
        r->finished = true;
        kind = kFinal;
        text = result.text;
        break;
    case RecognitionResult::Kind::error:
        r->finished = true;
        kind = kEnded;
        break;
    }
    QMetaObject::invokeMethod(
        this, [this, forTask, kind, text] { deliver(forTask, kind, text); }, Qt::QueuedConnection);
}

QString SpeechCapture::microphoneStatus() const
{
    // Looks at devices, not at a system permission: the device asked for last, or the default in
    // its place, counts as granted.
    return input_(device_).isNull() ? kDenied : kGranted;
}

QString SpeechCapture::speechStatus()
{
    const QString locale = QStringLiteral("es-ES");
    if (!backend_->available(locale))
        return kDenied;
    if (!preloaded_) {
        // Set before the job is queued, so repeated questions load once. The session opened is
        // dropped immediately; the gain is the model that the backend may keep.
        preloaded_ = true;
        onWorker([this, locale] { backend_->open(locale); });
    }
    return kGranted;
}

} // namespace quib::host
