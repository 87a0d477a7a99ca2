/*
 * Replaces speech output with coroutines that finish without suspending: settings are accepted and
 * dropped, and spoken text goes to a list owned by the test.
 */
#pragma once

#include "app/services/tts/speech_engine.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace quib::test {

// A text-to-speech plug-in with two Spanish voices that logs what it is asked to speak.
class FakeSpeechEngine final : public SpeechEngine {
public:
    // The log is kept by reference and must outlive the engine.
    explicit FakeSpeechEngine(QStringList& log, std::function<void()> onOpen = {})
        : log_(log), onOpen_(std::move(onOpen))
    {
    }

    QCoro::Task<QVariant> voices() override
    {
        // One voice is es_ES and the other en_US, so a choice by locale has something to pass
        // over.
        co_return QVariantList{QVariantMap{{"name", "Spanish (Spain)"}, {"locale", "es_ES"}},
                               QVariantMap{{"name", "English (America)"}, {"locale", "en_US"}}};
    }
    QCoro::Task<> setLanguage(const QString&) override { co_return; }
    QCoro::Task<> setVoice(const QVariantMap&) override { co_return; }
    QCoro::Task<> setSpeechRate(double) override { co_return; }
    QCoro::Task<> setPitch(double) override { co_return; }
    QCoro::Task<> awaitSpeakCompletion(bool) override
    {
        // Runs on every call, not just the first; an empty function is skipped because calling it
        // would throw.
        if (onOpen_)
            onOpen_();
        co_return;
    }
    QCoro::Task<> speak(const QString& text) override
    {
        log_ << text;
        co_return;
    }

private:
    QStringList& log_;
    std::function<void()> onOpen_;
};

} // namespace quib::test
