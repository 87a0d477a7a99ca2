#pragma once

#include "host/voice/pcm_buffer.h"
#include "host/voice/scheduler.h"
#include "host/voice/speaking_voice.h"
#include "host/voice/speech_synthesizer.h"
#include "host/voice/voice_output.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quib::host {

// Quib's own voice: a synthesizer renders the sentence into buffers, which are pitched up by a
// number of cents and played. State lives on the main thread; rendering and playback report
// back to it, each report tagged with the utterance it belongs to and dropped once stale.
class QuibVoice : public QObject, public SpeakingVoice {
    Q_OBJECT
public:
    static constexpr float kMinCents = -2400, kMaxCents = 2400;
    static constexpr float kMinRate = 0.1f, kMaxRate = 0.9f;
    // How long the very first utterance may take to reach the audio graph.
    static constexpr std::chrono::milliseconds kWatchdog{4000};

    // espeak-ng into the default audio output.
    explicit QuibVoice(QObject* parent = nullptr);
    QuibVoice(std::unique_ptr<SpeechSynthesizer> synth, std::unique_ptr<VoiceOutput> output,
              Scheduler scheduler, QObject* parent = nullptr);
    ~QuibVoice() override;

    // Starts speaking `text`, first ending any current utterance (whose `done` gets false).
    // `voiceName` picks an installed voice by exact display name; absent, empty or unknown, the
    // voice of `locale` speaks. `rate` is clamped to 0.1 ... 0.9, `cents` to -2400 ... +2400.
    // Returns at once. `done` runs exactly once, later, on the main thread: true when the whole
    // sentence was played; false when it was stopped or replaced, or could not be rendered or
    // played (the caller then speaks it another way).
    void speak(const QString& text, const std::optional<QString>& voiceName, const QString& locale,
               float rate, float cents, Done done) override;
    // Ends the current utterance; its `done` gets false. Nothing happens when none is current.
    void stop() override;

private:
    void onSynthesized(std::optional<PcmBuffer> buffer, qint64 g);
    void enqueue(PcmBuffer buffer, qint64 g);
    void checkDone(qint64 g);
    void finish(qint64 g, bool ok);

    std::unique_ptr<SpeechSynthesizer> synth;
    std::unique_ptr<VoiceOutput> output;   // engine, player and pitch unit
    Scheduler scheduler_;
    std::optional<PcmFormat> connected;
    qint64 pending = 0;
    bool synthDone = false;
    qint64 generation = 0;
    Done done;
    std::unique_ptr<DelayedCall> watchdog;
};

} // namespace quib::host
