// Voice and listening figures:
//   voice_first_audio_ms  speak() to the first frame handed to the audio device (median), for a
//                         100-character Spanish sentence; reference: espeak's first buffer alone
//   voice_x_realtime      synthesis + pitch shift speed against real time; reference: synthesis alone
//   listen_idle_cpu_pct   CPU of one core while capture runs on silence; reference: the idle process
#include "host/speech/speech_capture.h"
#include "host/speech/vosk_backend.h"
#include "host/voice/espeak_synthesizer.h"
#include "host/voice/pitch_shifter.h"
#include "host/voice/quib_voice.h"
#include "host/voice/sink_voice_output.h"
#include "tests/host/voice/null_sink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>

using namespace quib::host;
using quib::test::NullSink;
using quib::test::waitUntil;

namespace {

// 100 characters.
const QString kSentence = QStringLiteral("Hola, soy Quib. Puedo abrir tus programas, buscar en la web y leer la pantalla cuando tú me lo pidas.");
// Odd, so that the median is a time that was really measured: element 4 of the 9 sorted values.
constexpr int kRuns = 9;
// Pitch shift in hundredths of a semitone: 650 is 6.5 semitones, a frequency ratio of
// 2^(650/1200), about 1.46. Both voice benchmarks use it, so their figures describe the same
// effect.
constexpr float kCents = 650;

// Sorts its own copy, so the caller's order is kept. With an even count it takes the upper of the
// two middle values; with no values it gives 0, which is what gets printed when every run timed
// out.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// CPU time of all threads of the process together, so work done on capture or recognizer threads
// counts too.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Flushes each figure at once, so those already measured survive if a later benchmark hangs or
// crashes while stdout is a pipe.
void print(const char* key, double value)
{
    std::printf("%s: %.2f\n", key, value);
    std::fflush(stdout);
}

// Renders a sentence with espeak; returns its buffers and the time to the first one.
struct Rendered {
    std::vector<PcmBuffer> buffers;
    double firstBufferMs = 0;
    double totalMs = 0;
};

// Turns the callback interface into a blocking call. The callback writes to locals of this
// function, so it returns only after the end marker has set `done`.
Rendered render(EspeakSynthesizer& synth, const QString& text)
{
    std::mutex mutex;
    std::condition_variable cv;
    Rendered out;
    bool done = false;
    QElapsedTimer t;
    t.start();
    synth.write({text, synth.voiceNamed(QStringLiteral("Spanish (Spain)")), QStringLiteral("es-ES"), 0.52f},
                [&](std::optional<PcmBuffer> b) {
                    std::lock_guard lock(mutex);
                    // An absent buffer or one without frames marks the end of the sentence.
                    if (b && b->frames() > 0) {
                        if (out.buffers.empty())
                            out.firstBufferMs = double(t.nsecsElapsed()) / 1e6;
                        out.buffers.push_back(std::move(*b));
                    } else {
                        out.totalMs = double(t.nsecsElapsed()) / 1e6;
                        done = true;
                    }
                    // Notified with the mutex still held, so the waiting thread cannot return and
                    // destroy `cv` in the middle of the call.
                    cv.notify_all();
                });
    // Locked only after write() has returned: a callback made from inside write() can take the
    // mutex, and the predicate then finds `done` already set.
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
    return out;
}

void benchThroughput()
{
    EspeakSynthesizer synth;
    render(synth, QStringLiteral("Hola."));   // warm the voice data
    std::vector<double> synthOnly, withPitch;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        const Rendered r = render(synth, kSentence);
        qint64 frames = 0;
        PitchShifter shifter;
        shifter.configure(r.buffers.front().format.sampleRate, 1);
        shifter.setCents(kCents);
        std::vector<float> out(8192);
        const PcmFormat mono = *PcmFormat::standardMono(r.buffers.front().format.sampleRate);
        for (const PcmBuffer& b : r.buffers) {
            const auto converted = convertToMono(b, mono);
            const auto* samples = reinterpret_cast<const float*>(converted->data.constData());
            shifter.put(samples, int(converted->frames()));
            frames += converted->frames();
            // Drained after each buffer so output does not pile up in the shifter; the samples are
            // thrown away, only the time matters.
            while (shifter.available() > 0)
                shifter.receive(out.data(), int(out.size()));
        }
        // Pushes out what the shifter still holds, so that its cost is timed as well.
        shifter.flush();
        while (shifter.available() > 0)
            shifter.receive(out.data(), int(out.size()));
        // Length of the speech as synthesized, before shifting. For example, 132300 frames at
        // 22050 Hz are 6 s; handled in 0.05 s, that is 120 times real time.
        const double audioSec = double(frames) / mono.sampleRate;
        withPitch.push_back(audioSec / (double(t.nsecsElapsed()) / 1e9));
        synthOnly.push_back(audioSec / (r.totalMs / 1000.0));
    }
    print("voice_synth_only_x_realtime", median(synthOnly));
    print("voice_x_realtime", median(withPitch));
}

void benchFirstAudio(const NullSink& sink)
{
    std::vector<double> firstBuffer;
    {
        EspeakSynthesizer synth;
        render(synth, QStringLiteral("Hola."));
        for (int i = 0; i < kRuns; ++i)
            firstBuffer.push_back(render(synth, kSentence).firstBufferMs);
    }

    auto output = std::make_unique<SinkVoiceOutput>(sink.output());
    // Kept because the voice takes ownership of the output on the next line; valid as long as
    // `voice` lives.
    SinkVoiceOutput* out = output.get();
    QuibVoice voice(std::make_unique<EspeakSynthesizer>(), std::move(output), timerScheduler());
    QElapsedTimer sinceSpeak;
    std::optional<double> firstMs;
    // The tap may fire many times per sentence; only the first call after the reset below records
    // a time.
    out->setWriteTap([&](qint64) {
        if (!firstMs)
            firstMs = double(sinceSpeak.nsecsElapsed()) / 1e6;
    });
    std::vector<double> firstAudio;
    for (int i = 0; i < kRuns; ++i) {
        firstMs.reset();
        std::optional<bool> done;
        sinceSpeak.start();
        voice.speak(kSentence, QStringLiteral("Spanish (Spain)"), QStringLiteral("es-ES"), 0.52f, kCents,
                    [&](bool ok) { done = ok; });
        // A run with no frame within 5 s is left out of the median instead of counting as 5000 ms.
        waitUntil([&] { return firstMs.has_value(); }, 5000);
        if (firstMs)
            firstAudio.push_back(*firstMs);
        voice.stop();   // the first frame is all this measures
        waitUntil([&] { return done.has_value(); }, 1000);
    }
    print("voice_first_buffer_ms", median(firstBuffer));
    print("voice_first_audio_ms", median(firstAudio));
}

// Stands in for Vosk where no model is installed: takes the audio and measures its level.
class LevelOnlyBackend final : public RecognizerBackend {
public:
    bool available(const QString&) override { return true; }
    std::unique_ptr<RecognitionSession> open(const QString&) override { return std::make_unique<Session>(); }

private:
    struct Session final : RecognitionSession {
        // Compares the summed energy of the block, not its average, so block length matters: 1600
        // samples at amplitude 30000 give 1.44e12 and a "…", at amplitude 1000 only 1.6e9 and
        // empty text. Squares are computed in double and cannot overflow an int.
        RecognitionResult accept(const qint16* s, qsizetype n) override
        {
            double e = 0;
            for (qsizetype i = 0; i < n; ++i)
                e += double(s[i]) * s[i];
            return {RecognitionResult::Kind::partial, e > 1e12 ? QStringLiteral("…") : QString()};
        }
    };
};

// The condition is never true, so the wait lasts its full time. Dividing by the time really
// elapsed absorbs any overrun: 0.1 s of CPU over 5 s is 2 %.
double cpuPercentOver(int ms)
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    waitUntil([] { return false; }, ms);
    return 100.0 * (cpuSeconds() - cpu0) / (double(t.nsecsElapsed()) / 1e9);
}

void benchIdleListening(const NullSink& sink)
{
    const QString root = qEnvironmentVariable("QUIB_SPEECH_MODELS", SpeechCapture::defaultModelRoot());
    auto vosk = std::make_unique<VoskBackend>(root);
    const bool real = vosk->available(QStringLiteral("es-ES"));
    std::unique_ptr<RecognizerBackend> backend = real ? std::unique_ptr<RecognizerBackend>(std::move(vosk))
                                                      : std::make_unique<LevelOnlyBackend>();
    std::printf("listen_recognizer: %s\n", real ? "vosk es-ES" : "none installed (capture path with a level meter)");

    // Measured before the capture exists, so it is the baseline to subtract from the listening
    // figure.
    print("idle_process_cpu_pct", cpuPercentOver(2000));
    // Whatever device is asked for, capture gets the null sink's monitor, so it hears silence and
    // not the machine's microphone.
    SpeechCapture capture(std::move(backend), [&](const QByteArray&) { return sink.monitor(); });
    int events = 0;
    capture.setEventCallback([&](const QString&, const QString&) { ++events; });
    capture.start(QStringLiteral("es-ES"));
    waitUntil([] { return false; }, 3000);   // model loading and the first blocks of silence
    const double pct = cpuPercentOver(5000);
    // Has to be asked before stop(). The percentage is printed even then, so a reader must discard
    // it when this line appears.
    if (!capture.isRunning())
        std::printf("listen_error: capture did not run\n");
    capture.stop();
    print("listen_idle_cpu_pct", pct);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    NullSink sink;
    if (!sink.ok()) {
        std::fprintf(stderr, "bench_voice: %s\n", sink.why().c_str());
        return 1;
    }
    benchThroughput();
    benchFirstAudio(sink);
    benchIdleListening(sink);
    return 0;
}
