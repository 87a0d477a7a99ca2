#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

namespace quib {

// The system text-to-speech plug-in: lists the installed voices and speaks plainly (no pitch
// shift). Used to offer voices in the settings and as the fallback voice. Its scales: rate 0 ... 1
// with 0.5 a normal pace; pitch a multiplier 0.5 ... 2 with 1 the voice's own.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // The installed voices: a list of maps with "name" and "locale" ("es_ES"). Any other value
    // when the plug-in cannot tell.
    virtual QCoro::Task<QVariant> voices() = 0;
    virtual QCoro::Task<> setLanguage(const QString& locale) = 0;
    // A map with "name" and "locale"; a voice that is not installed leaves the voice as it was.
    virtual QCoro::Task<> setVoice(const QVariantMap& voice) = 0;
    virtual QCoro::Task<> setSpeechRate(double rate) = 0;
    virtual QCoro::Task<> setPitch(double pitch) = 0;
    // With true, speak() resumes only once speaking has ended.
    virtual QCoro::Task<> awaitSpeakCompletion(bool awaitCompletion) = 0;
    // Speaks `text`. A plug-in that cannot speak completes at once.
    virtual QCoro::Task<> speak(const QString& text) = 0;
    // Stops what is being spoken, at once. A plug-in that cannot does nothing.
    virtual void stop() {}
};

} // namespace quib
