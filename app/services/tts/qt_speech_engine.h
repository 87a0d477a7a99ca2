#pragma once

#include "app/services/tts/speech_engine.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <memory>
#include <optional>

class QTextToSpeech;

namespace quib {

// The text-to-speech plug-in on Qt Speech (QTextToSpeech over speech-dispatcher by default).
// Connecting to the speech service takes seconds, so it happens on a helper thread as soon as
// this object exists; settings given before then are applied once it is there, and voices()
// and speak() wait for it. Without a working service voices() gives an empty list and speak()
// completes at once. A service that never answers does not hold this object's end: after
// kLetGoMs the helper thread is left to finish on its own.
class QtSpeechEngine final : public QObject, public SpeechEngine {
    Q_OBJECT
public:
    static constexpr int kLetGoMs = 1000;

    explicit QtSpeechEngine(const QString& engineName = QStringLiteral("speechd"), QObject* parent = nullptr);
    ~QtSpeechEngine() override;

    QCoro::Task<QVariant> voices() override;
    QCoro::Task<> setLanguage(const QString& locale) override;
    QCoro::Task<> setVoice(const QVariantMap& voice) override;
    QCoro::Task<> setSpeechRate(double rate) override;
    QCoro::Task<> setPitch(double pitch) override;
    QCoro::Task<> awaitSpeakCompletion(bool awaitCompletion) override;
    QCoro::Task<> speak(const QString& text) override;
    void stop() override;

    // The plug-in's scales mapped onto Qt's -1 ... 1 (0 normal).
    static double qtRate(double rate);
    static double qtPitch(double pitch);

signals:
    void connected();

private:
    QCoro::Task<QTextToSpeech*> engine();
    void applySettings();

    std::unique_ptr<QTextToSpeech> tts_;
    // Handed over by the helper thread; shared with it, which may outlive this object.
    std::shared_ptr<std::unique_ptr<QTextToSpeech>> made_;
    std::unique_ptr<QThread> connecting_;
    QString language_;
    std::optional<QVariantMap> voice_;
    std::optional<double> rate_;
    std::optional<double> pitch_;
    bool awaitCompletion_ = false;
};

// The production plug-in.
std::unique_ptr<SpeechEngine> makeQtSpeechEngine();

} // namespace quib
