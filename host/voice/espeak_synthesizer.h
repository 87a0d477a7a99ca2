#pragma once

#include "host/voice/speech_synthesizer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quib::host {

// espeak-ng rendering into buffers (22050 Hz, mono, 16-bit) on a worker thread of its own, which
// is joined on destruction. Voices are named as the speech dispatcher names them: the voice's
// name, optionally followed by "+" and the name of a variant ("Spanish (Spain)+Alicia").
// espeak-ng keeps global state: it is set up once per process and instances take turns with it.
class EspeakSynthesizer final : public SpeechSynthesizer {
public:
    EspeakSynthesizer();
    ~EspeakSynthesizer() override;

    std::optional<QString> voiceNamed(const QString& name) override;
    void write(const Utterance& utterance, BufferCallback onBuffer) override;
    void stopSpeaking() override;

    // espeak's speaking pace in words per minute for a rate of 0.1 ... 0.9.
    static int wordsPerMinute(float rate);

private:
    struct Job {
        quint64 serial = 0;
        Utterance utterance;
        BufferCallback onBuffer;
    };

    void run();
    void render(Job& job, int sampleRate);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool quit_ = false;
    quint64 lastSerial_ = 0;
    // Jobs with a serial up to this one are abandoned (read by the worker while it renders).
    std::atomic<quint64> cancelledUpTo_{0};
    std::thread worker_;
};

} // namespace quib::host
