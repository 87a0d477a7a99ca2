// Quib's voice through a real audio server: what the null sink's monitor hears.
#include "host/voice/espeak_synthesizer.h"
#include "host/voice/quib_voice.h"
#include "host/voice/sink_voice_output.h"
#include "tests/host/voice/null_sink.h"
#include "tests/host/voice/pitch_analysis.h"
#include "tests/host/voice/recorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quib::host;
using quib::test::NullSink;
using quib::test::Recorder;
using quib::test::waitUntil;

namespace {

constexpr int kRecordRate = 22050;
const QString kSentence = QStringLiteral("Hola, soy Quib. Hoy vamos a aprender muchas cosas juntos.");

// `done` stays empty if recording could not start or no answer came in time, which a test can tell
// from a false answer.
struct Heard {
    std::optional<bool> done;
    std::vector<float> audio;
};

Heard speakAndRecord(QuibVoice& voice, const NullSink& sink, float cents)
{
    Heard heard;
    Recorder recorder(sink.monitor(), kRecordRate);
    // Recording starts before speaking, so the beginning of the sentence is not lost.
    if (!recorder.start())
        return heard;
    voice.speak(kSentence, QStringLiteral("Spanish (Spain)"), QStringLiteral("es-ES"), 0.5f, cents,
                [&heard](bool ok) { heard.done = ok; });
    waitUntil([&] { return heard.done.has_value(); });
    // What the device still holds plays out after the last buffer was handed over.
    waitUntil([] { return false; }, 400);
    heard.audio = recorder.stop();
    return heard;
}

} // namespace

TEST(VoiceAudio, SpeaksThroughTheSinkAtTheShiftedPitch)
{
    NullSink sink;
    ASSERT_TRUE(sink.ok()) << sink.why();
    // One voice speaks both passes, so the second also covers a pitch change on an output already
    // in use.
    QuibVoice voice(std::make_unique<EspeakSynthesizer>(), std::make_unique<SinkVoiceOutput>(sink.output()),
                    timerScheduler());

    double medianHz[2] = {};
    const float cents[2] = {0, 650};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cents[i]);
        const Heard heard = speakAndRecord(voice, sink, cents[i]);
        ASSERT_EQ(heard.done, std::optional<bool>(true));
        const auto track = quib::test::trackPitch(heard.audio, kRecordRate);
        // Speech-like: a couple of seconds of sound, mostly voiced but not a steady tone.
        const double soundSec = track.frames * 0.01;
        // Frames are 10 ms apart, so the bounds mean more than 150 and fewer than 800 frames with
        // sound.
        EXPECT_GT(soundSec, 1.5);
        EXPECT_LT(soundSec, 8.0);
        // The lower limit of 1 avoids dividing by zero when nothing was heard; the share is then 0
        // and fails the check below.
        const double voiced = double(track.f0Hz.size()) / std::max(track.frames, 1);
        EXPECT_GT(voiced, 0.3);
        EXPECT_LT(voiced, 0.98);
        medianHz[i] = quib::test::median(track.f0Hz);
    }
    // The median of an empty track is 0 and fails here. The upper bound leaves room for the shift:
    // 300 Hz * 1.456 is about 437 Hz, still below the 700 Hz where the tracker stops looking.
    EXPECT_GT(medianHz[0], 60);
    EXPECT_LT(medianHz[0], 300);
    // +650 cents is 2^(650/1200) = 1.456 times the frequency.
    EXPECT_NEAR(medianHz[1] / medianHz[0], std::pow(2.0, 650.0 / 1200.0), 0.08)
        << medianHz[0] << " Hz -> " << medianHz[1] << " Hz";
}

TEST(VoiceAudio, AnOutputThatCannotOpenEndsTheUtteranceWithFalse)
{
    NullSink sink;
    ASSERT_TRUE(sink.ok()) << sink.why();
    // A copy of the device's description, which still names the sink after it is unloaded.
    const QAudioDevice gone = sink.output();
    sink.unload();
    // Qt learns of the removal through the event loop, so the test waits until the device has left
    // the list before it tries to open it.
    ASSERT_TRUE(waitUntil([&] { return !QMediaDevices::audioOutputs().contains(gone); }, 5000));
    QuibVoice voice(std::make_unique<EspeakSynthesizer>(), std::make_unique<SinkVoiceOutput>(gone), timerScheduler());
    // Counted separately because `done` alone would not show a second call.
    int calls = 0;
    std::optional<bool> done;
    voice.speak(kSentence, std::nullopt, QStringLiteral("es-ES"), 0.5f, 650, [&](bool ok) {
        ++calls;
        done = ok;
    });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(done, std::optional<bool>(false));
    // The predicate never holds, so this just runs events for 300 ms, giving a repeated answer
    // time to arrive before the count is checked.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(calls, 1);
}
