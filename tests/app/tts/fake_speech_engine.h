#pragma once

#include "app/services/tts/speech_engine.h"

#include <QCoroSignal>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>

namespace quib::test {

// Opens when the test says speaking has finished.
class SpeechGate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// A text-to-speech plug-in that records every operation in order ("speak:Hola") and answers
// the voice list it is given. With holdSpeech, speak() completes only when gate.opened() fires;
// with holdOpen, voices() answers only when opening.opened() fires (a service that hangs).
class FakeSpeechEngine final : public SpeechEngine {
public:
    QCoro::Task<QVariant> voices() override
    {
        calls << QStringLiteral("voices");
        if (holdOpen)
            co_await qCoro(&opening, &SpeechGate::opened);
        co_return voiceList;
    }
    QCoro::Task<> setLanguage(const QString& locale) override
    {
        calls << QStringLiteral("language:") + locale;
        co_return;
    }
    QCoro::Task<> setVoice(const QVariantMap& voice) override
    {
        calls << QStringLiteral("voice:%1|%2").arg(voice.value("name").toString(), voice.value("locale").toString());
        co_return;
    }
    QCoro::Task<> setSpeechRate(double rate) override
    {
        calls << QStringLiteral("rate:%1").arg(rate);
        co_return;
    }
    QCoro::Task<> setPitch(double pitch) override
    {
        calls << QStringLiteral("pitch:%1").arg(pitch);
        co_return;
    }
    QCoro::Task<> awaitSpeakCompletion(bool awaitCompletion) override
    {
        calls << QStringLiteral("await:%1").arg(awaitCompletion);
        co_return;
    }
    QCoro::Task<> speak(const QString& text) override
    {
        calls << QStringLiteral("speak:") + text;
        if (holdSpeech)
            co_await qCoro(&gate, &SpeechGate::opened);
        calls << QStringLiteral("spoken");
    }

    // Calls of one kind ("voice", "speak"...).
    QStringList callsOf(const QString& kind) const { return calls.filter(QRegularExpression("^" + kind + "(:|$)")); }

    QVariant voiceList = QVariantList{};
    bool holdSpeech = false;
    SpeechGate gate;
    bool holdOpen = false;
    SpeechGate opening;
    QStringList calls;
};

} // namespace quib::test
