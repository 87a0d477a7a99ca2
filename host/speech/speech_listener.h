#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace quib::host {

// What the dispatcher asks of speech capture ("startSpeech", "stopSpeech", the microphone's and
// the recogniser's permission). What is heard comes as events (kind, text) on the main thread:
// "partial", "final", "ended", "error" (see SpeechCapture).
class SpeechListener {
public:
    using EventCallback = std::function<void(const QString& kind, const QString& text)>;

    static inline const QString kUnavailable = QStringLiteral("El reconocimiento de voz no está disponible");

    virtual ~SpeechListener() = default;

    virtual void setEventCallback(EventCallback callback) = 0;
    // Listens in `locale` through the input `device` (an id; empty: the system's default).
    virtual void start(const QString& locale, const QByteArray& device) = 0;
    virtual void stop() = 0;
    // "granted" or "denied".
    virtual QString microphoneStatus() const = 0;
    virtual QString speechStatus() = 0;
};

} // namespace quib::host
