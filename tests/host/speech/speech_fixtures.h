/*
 * Supplies speech tests with a scripted recogniser, spoken audio and a way to play it. A
 * FakeBackend opens sessions that refer back to it, so it must outlive them; each block they
 * accept is counted and then handed to the backend's answer function. spokenSentence renders a
 * text to raw samples, and Playback feeds such samples to an output device in the same fixed
 * format, so the two must change together.
 */
#pragma once

#include "host/speech/speech_recognizer.h"
#include "host/voice/espeak_synthesizer.h"

#include <QAudioSink>
#include <QBuffer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace quib::test {

// Sessions whose answers the test decides from the audio they are fed. Counts what arrives.
class FakeBackend final : public host::RecognizerBackend {
public:
    using Answer = std::function<host::RecognitionResult(const qint16* samples, qsizetype count)>;

    bool available(const QString& locale) override { return installed && locale == QStringLiteral("es-ES"); }
    std::unique_ptr<host::RecognitionSession> open(const QString&) override
    {
        ++opened;
        return std::make_unique<Session>(*this);
    }

    // The flag and counters are atomic because sessions may run on a worker thread while the test
    // reads them.
    std::atomic<bool> installed{true};
    std::atomic<int> opened{0};
    std::atomic<qint64> samplesHeard{0};
    // Not guarded by a lock, so set it before a session starts taking audio.
    Answer answer = [](const qint16*, qsizetype) { return host::RecognitionResult{}; };

private:
    struct Session final : host::RecognitionSession {
        explicit Session(FakeBackend& b) : backend(b) {}
        host::RecognitionResult accept(const qint16* samples, qsizetype count) override
        {
            // Counted before the answer is asked for, so blocks answered with an error are
            // included.
            backend.samplesHeard += count;
            return backend.answer(samples, count);
        }
        FakeBackend& backend;
    };
};

// A sentence spoken by espeak-ng: 22050 Hz mono 16-bit.
inline QByteArray spokenSentence(const QString& text)
{
    host::EspeakSynthesizer synth;
    std::mutex mutex;
    std::condition_variable done;
    QByteArray pcm;
    bool finished = false;
    synth.write({text, synth.voiceNamed(QStringLiteral("Spanish (Spain)")), QStringLiteral("es-ES"), 0.5f},
                [&](std::optional<host::PcmBuffer> b) {
                    std::lock_guard lock(mutex);
                    // The end comes as a buffer without frames and a failure as no buffer; both
                    // finish the wait. A failure or timeout thus returns whatever was gathered,
                    // possibly nothing, and callers should check the size.
                    if (b && b->frames() > 0)
                        pcm += b->data;
                    else
                        finished = true;
                    done.notify_all();
                });
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; });
    return pcm;
}

// Plays 22050 Hz mono 16-bit audio into an output device while the event loop runs.
class Playback {
public:
    Playback(const QAudioDevice& device, const QByteArray& pcm) : data_(pcm)
    {
        QAudioFormat format;
        format.setSampleRate(22050);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        sink_ = std::make_unique<QAudioSink>(device, format);
        buffer_.setBuffer(&data_);
        buffer_.open(QIODevice::ReadOnly);
        sink_->start(&buffer_);
    }
    // The buffer reaches its end when the last bytes are handed over, which is before they have
    // been heard, so the sink must have left its active state too.
    bool finished() const { return buffer_.atEnd() && sink_->state() != QAudio::ActiveState; }

private:
    // The order matters: members are destroyed in reverse, so the sink stops reading before its
    // buffer goes, and the buffer goes before the bytes it points to.
    QByteArray data_;
    QBuffer buffer_;
    std::unique_ptr<QAudioSink> sink_;
};

} // namespace quib::test
