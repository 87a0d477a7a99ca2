#pragma once

#include "host/speech/speech_listener.h"
#include "host/speech/speech_recognizer.h"

#include <QAudioDevice>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class QAudioSource;
class QIODevice;

namespace quib::host {

// Listens to the microphone (16 kHz mono from QAudioSource) and recognises speech on a worker
// thread. What it hears is told as events (kind, text):
//   "partial" — the whole text heard so far, whenever it changes;
//   "final"   — the whole utterance once the speaker pauses; each start yields at most one;
//   "ended"   — recognition failed while capture ran (text empty);
//   "error"   — capture could not start: kUnavailable, kNoMicrophone or kCannotOpen + a reason.
// Events reach the callback on the main thread from the event loop, never inside start() or
// stop(), in the order they happened; those of a capture that was stopped are dropped.
class SpeechCapture : public QObject, public SpeechListener {
    Q_OBJECT
public:
    // The device for an input id (empty: the default), falling back to the default when gone.
    using InputPicker = std::function<QAudioDevice(const QByteArray& id)>;

    static inline const QString kNoMicrophone = QStringLiteral("No hay micrófono disponible");
    static inline const QString kCannotOpen = QStringLiteral("No se pudo abrir el micrófono: ");

    // Vosk from beside the program, models below defaultModelRoot(), the system's inputs.
    explicit SpeechCapture(QObject* parent = nullptr);
    SpeechCapture(std::unique_ptr<RecognizerBackend> backend, InputPicker input, QObject* parent = nullptr);
    ~SpeechCapture() override;

    // "…/ai/speech" below the application's data folder: the model of language L is in L/ there.
    static QString defaultModelRoot();

    void setEventCallback(EventCallback callback) override { emitter_ = std::move(callback); }

    // Stops a running capture first (without an "ended" event), then starts listening in
    // `locale` (a language tag such as "es-ES") through the input `device` (an id; empty, or a
    // device that is gone: the system's default). Failures are told as one "error" event.
    void start(const QString& locale, const QByteArray& device = {}) override;
    // Ends capture and recognition; emits nothing. Does nothing when nothing runs.
    void stop() override;
    bool isRunning() const { return running; }

    // "granted" when an audio input device exists, else "denied".
    QString microphoneStatus() const override;
    // "granted" when the recognizer library and the "es-ES" model are in place (and have not
    // failed to load), else "denied". The first "granted" starts loading the model in the
    // background so that the first capture starts quickly.
    QString speechStatus() override;

private:
    struct Recognition;

    void post(const QString& kind, const QString& text);
    void deliver(quint64 forTask, const QString& kind, const QString& text);
    void onAudio();
    void onSourceState();
    void onWorker(std::function<void()> job);
    void recognise(quint64 forTask, const QByteArray& audio);

    std::unique_ptr<RecognizerBackend> backend_;
    InputPicker input_;
    std::unique_ptr<QAudioSource> engine;
    QIODevice* io_ = nullptr;
    QByteArray device_; // the input asked for last
    QByteArray carry_;  // an odd byte left from the last read
    quint64 task = 0;   // the running recognition, 0 for none
    quint64 lastTask_ = 0;
    bool running = false;
    bool preloaded_ = false;
    EventCallback emitter_;

    QThread worker_;
    std::unique_ptr<QObject> workerContext_;
    std::unique_ptr<Recognition> recognition_; // touched on the worker thread only
};

} // namespace quib::host
