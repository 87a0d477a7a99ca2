#include "host/voice/quib_voice.h"

#include "host/voice/espeak_synthesizer.h"
#include "host/voice/sink_voice_output.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quib::host {

namespace {

// Malformed numbers (NaN) take the neutral value instead of poisoning the effect.
float clampOr(float value, float low, float high, float neutral)
{
    return std::isnan(value) ? neutral : std::clamp(value, low, high);
}

} // namespace

QuibVoice::QuibVoice(QObject* parent)
    : QuibVoice(std::make_unique<EspeakSynthesizer>(), std::make_unique<SinkVoiceOutput>(), timerScheduler(), parent)
{
}

QuibVoice::QuibVoice(std::unique_ptr<SpeechSynthesizer> synthesizer, std::unique_ptr<VoiceOutput> out,
                     Scheduler scheduler, QObject* parent)
    : QObject(parent), synth(std::move(synthesizer)), output(std::move(out)), scheduler_(std::move(scheduler))
{
}

QuibVoice::~QuibVoice()
{
    watchdog.reset();
    // Join the renderer before the object goes, so nothing is posted to a dead object.
    synth.reset();
}

void QuibVoice::speak(const QString& text, const std::optional<QString>& voiceName, const QString& locale,
                      float rate, float cents, Done onDone)
{
    stop();
    const qint64 g = ++generation;
    done = std::move(onDone);
    pending = 0;
    synthDone = false;
    output->setPitchCents(clampOr(cents, kMinCents, kMaxCents, 0.0f));

    Utterance utterance;
    utterance.text = text;
    utterance.rate = clampOr(rate, kMinRate, kMaxRate, 0.5f);
    utterance.language = locale;
    if (voiceName && !voiceName->isEmpty())
        utterance.voice = synth->voiceNamed(*voiceName);

    QPointer<QuibVoice> self(this);
    watchdog = scheduler_(kWatchdog, [self, g] {
        // Only a voice that has never reached the audio graph is given up on.
        if (self && self->generation == g && !self->connected)
            self->finish(g, false);
    });

    synth->write(utterance, [this, g](std::optional<PcmBuffer> buffer) {
        // Rendering thread: hop to the main thread (dropped if this object is gone by then).
        QMetaObject::invokeMethod(
            this, [this, g, b = std::move(buffer)]() mutable { onSynthesized(std::move(b), g); },
            Qt::QueuedConnection);
    });
}

void QuibVoice::stop()
{
    watchdog.reset();
    ++generation;
    synth->stopSpeaking();
    output->stopPlayer();
    if (auto d = std::exchange(done, nullptr))
        d(false);
}

void QuibVoice::onSynthesized(std::optional<PcmBuffer> buffer, qint64 g)
{
    if (generation != g)
        return;
    if (!buffer) {
        finish(g, false);
    } else if (buffer->frames() == 0) {
        synthDone = true;
        checkDone(g);
    } else {
        enqueue(std::move(*buffer), g);
    }
}

void QuibVoice::enqueue(PcmBuffer buffer, qint64 g)
{
    const std::optional<PcmFormat> target = PcmFormat::standardMono(buffer.format.sampleRate);
    if (!target) {
        // No one-channel format at this rate: the sentence cannot be played.
        finish(g, false);
        return;
    }
    PcmBuffer playing = buffer.format == *target ? std::move(buffer)
                                                 : convertToMono(buffer, *target).value_or(std::move(buffer));

    if (!connected || *connected != playing.format) {
        output->stopEngine();
        output->connect(playing.format);
        connected = playing.format;
    }
    if (!output->isRunning() && !output->startEngine()) {
        finish(g, false);
        return;
    }
    if (!output->isPlaying())
        output->play();

    ++pending;
    QPointer<QuibVoice> self(this);
    output->schedule(std::move(playing), [self, g] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, g] {
                if (self && self->generation == g) {
                    --self->pending;
                    self->checkDone(g);
                }
            },
            Qt::QueuedConnection);
    });
}

void QuibVoice::checkDone(qint64 g)
{
    if (!synthDone || pending > 0 || generation != g)
        return;
    watchdog.reset();
    auto d = std::exchange(done, nullptr);
    output->stopPlayer();
    if (d)
        d(true);
}

void QuibVoice::finish(qint64 g, bool ok)
{
    if (generation != g)
        return;
    watchdog.reset();
    auto d = std::exchange(done, nullptr);
    output->stopPlayer();
    if (!ok) {
        // The caller speaks the sentence another way now, so the rest of this one must not
        // follow it out of the speakers.
        ++generation;
        synth->stopSpeaking();
    }
    if (d)
        d(ok);
}

} // namespace quib::host
