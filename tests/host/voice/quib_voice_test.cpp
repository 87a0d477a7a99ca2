/*
 * Drives QuibVoice without a renderer, a sound device or real time: fakes take the place of the
 * synthesizer, the output and the timer. A test speaks, hands buffers to the callback of the n-th
 * utterance, lets the scheduled ones play out, and compares the tagged results and the output's
 * call log. Delivering and playing out both drain the event loop, since the voice passes these
 * reports on through it. Utterance numbers count from 0 over the whole test, including stopped and
 * failed utterances.
 */
#include "host/voice/quib_voice.h"
#include "tests/fakes/fake_clock.h"
#include "tests/host/voice/voice_fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quib::host;
using quib::test::drainEvents;
using quib::test::FakeOutput;
using quib::test::FakeSynthesizer;
using quib::test::ManualScheduler;

namespace {

// Interleaved samples rising by 64 each, `frames` of them per channel. With 441 stereo frames
// there are 882 samples, and the ramp wraps to negative at sample 512 (512 * 64 = 32768), so do
// not rely on it rising all the way.
PcmBuffer int16Buffer(int rate, int frames, int channels = 1)
{
    QByteArray data(frames * channels * 2, '\0');
    for (int i = 0; i < frames * channels; ++i)
        reinterpret_cast<qint16*>(data.data())[i] = qint16(i * 64);
    return {{rate, channels, SampleType::int16, true}, data};
}

// A buffer with a format but no bytes is how the renderer reports its end. A failed rendering is
// std::nullopt instead.
PcmBuffer endOfSpeech(int rate = 22050)
{
    return {{rate, 1, SampleType::int16, true}, {}};
}

class QuibVoiceTest : public ::testing::Test {
public:
    QuibVoiceTest()
    {
        auto s = std::make_unique<FakeSynthesizer>();
        auto o = std::make_unique<FakeOutput>();
        // The voice takes ownership of both fakes below, so the plain pointers are taken before
        // the moves and hold only while `voice` lives.
        synth = s.get();
        out = o.get();
        // The one installed voice, display name to id. A lookup of another name finds nothing.
        synth->installed = {{QStringLiteral("Spanish (Spain)+Alicia"), QStringLiteral("roa/es+Alicia")}};
        voice = std::make_unique<QuibVoice>(std::move(s), std::move(o), timers.scheduler());
    }

    // Speaks and records what `done` receives, in order, tagged with `tag`.
    void speak(const QString& tag, std::optional<QString> name = std::nullopt, float rate = 0.52f, float cents = 650)
    {
        voice->speak(QStringLiteral("Hola, soy Quib."), name, QStringLiteral("es-ES"), rate, cents,
                     [this, tag](bool ok) { results << tag + (ok ? QStringLiteral(":true") : QStringLiteral(":false")); });
    }
    // Hands a buffer to utterance `n`, which may already be over: the fake keeps each callback, so
    // tests can send late reports.
    void deliver(size_t n, std::optional<PcmBuffer> buffer)
    {
        synth->deliver(n, std::move(buffer));
        drainEvents();
    }
    // Completes every buffer scheduled so far; ones scheduled later need another call.
    void playOut()
    {
        out->completeAll();
        drainEvents();
    }

    // Declared before `voice` so that it is destroyed after it: the scheduler given to the voice
    // points back to this object.
    ManualScheduler timers;
    FakeSynthesizer* synth;
    FakeOutput* out;
    std::unique_ptr<QuibVoice> voice;
    QStringList results;
};

} // namespace

TEST_F(QuibVoiceTest, ClampsPitchAndRateAndPassesTheLocale)
{
    // NaN needs a case of its own: it compares false with both limits, so a plain clamp would let
    // it through. The expected values are then 0 cents and rate 0.5.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float cents, rate, appliedCents, appliedRate;
    } cases[] = {
        {650, 0.52f, 650, 0.52f},  {5000, 1.5f, 2400, 0.9f}, {-3000, 0.05f, -2400, 0.1f},
        {2400, 0.9f, 2400, 0.9f},  {-2400, 0.1f, -2400, 0.1f}, {nan, nan, 0, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cents << " cents, rate " << c.rate);
        // Each pass cuts off the utterance of the pass before, so the checks look at the last one
        // written.
        speak(QStringLiteral("u"), std::nullopt, c.rate, c.cents);
        EXPECT_EQ(out->cents, c.appliedCents);
        EXPECT_FLOAT_EQ(synth->written.back().utterance.rate, c.appliedRate);
        EXPECT_EQ(synth->written.back().utterance.language, QStringLiteral("es-ES"));
    }
}

// A name that is not installed, a null name and no name at all must end alike: the utterance
// carries no voice id, only the language.
TEST_F(QuibVoiceTest, ChoosesTheVoiceByExactNameElseTheLocale)
{
    const struct {
        std::optional<QString> name;
        std::optional<QString> voice;
    } cases[] = {
        {QStringLiteral("Spanish (Spain)+Alicia"), QStringLiteral("roa/es+Alicia")},
        {QStringLiteral("Nadie"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or(QStringLiteral("<none>")).toStdString());
        speak(QStringLiteral("u"), c.name);
        EXPECT_EQ(synth->written.back().utterance.voice, c.voice);
        EXPECT_EQ(synth->written.back().utterance.text, QStringLiteral("Hola, soy Quib."));
    }
}

TEST_F(QuibVoiceTest, PlaysEveryBufferAsOneChannelFloatAndCompletesOnceWhenAllHavePlayed)
{
    speak(QStringLiteral("a"));
    // 441 stereo frames are 882 samples; mixed to one channel they must still be 441 frames, as
    // checked below.
    deliver(0, int16Buffer(22050, 441, 2));
    deliver(0, int16Buffer(22050, 441, 2));
    // The first buffer brings the stop, connect and start sequence because its format is not wired
    // yet. The second has the same format and only adds a "schedule".
    EXPECT_EQ(out->log, QStringList({"stopPlayer", "stopEngine", "connect", "startEngine", "play", "schedule", "schedule"}));
    ASSERT_EQ(out->wired.size(), 1u);
    EXPECT_EQ(out->wired[0], *PcmFormat::standardMono(22050));
    ASSERT_EQ(out->scheduled.size(), 2u);
    EXPECT_EQ(out->scheduled[0].format, *PcmFormat::standardMono(22050));
    EXPECT_EQ(out->scheduled[0].frames(), 441);

    playOut();   // played, but the renderer has not said it is finished
    EXPECT_TRUE(results.isEmpty());
    deliver(0, endOfSpeech());
    EXPECT_EQ(results, QStringList({"a:true"}));
    EXPECT_FALSE(out->playing);
    EXPECT_EQ(timers.waiting(), 0);   // the watchdog went with the utterance

    // A late or repeated report changes nothing.
    deliver(0, endOfSpeech());
    EXPECT_EQ(results, QStringList({"a:true"}));
}

// The mirror of the test above: completion needs both the end report and the last played buffer,
// in whichever order they come.
TEST_F(QuibVoiceTest, TheEndCanArriveBeforeTheLastBufferHasPlayed)
{
    speak(QStringLiteral("a"));
    deliver(0, int16Buffer(22050, 441));
    deliver(0, endOfSpeech());
    EXPECT_TRUE(results.isEmpty());
    playOut();
    EXPECT_EQ(results, QStringList({"a:true"}));
}

TEST_F(QuibVoiceTest, ASecondSpeakEndsTheFirstWithFalseBeforeItStarts)
{
    speak(QStringLiteral("first"));
    deliver(0, int16Buffer(22050, 441));
    // Counted from here because the first speak may have stopped the synthesizer too; only the
    // difference matters.
    const int stopsBefore = synth->stops;
    voice->speak(QStringLiteral("Otra."), std::nullopt, QStringLiteral("es-ES"), 0.5f, 650, [this](bool ok) {
        // The first utterance's answer is already in when the second one is under way.
        results << QStringLiteral("second:%1").arg(ok);
    });
    // No events are drained before this check, so the first answer has to come from within the
    // second speak call itself.
    EXPECT_EQ(results, QStringList({"first:false"}));
    EXPECT_EQ(synth->stops, stopsBefore + 1);
    ASSERT_EQ(synth->written.size(), 2u);

    const auto scheduledBefore = out->scheduled.size();
    deliver(0, int16Buffer(22050, 441));   // late buffer of the first: dropped
    deliver(0, endOfSpeech());
    EXPECT_EQ(out->scheduled.size(), scheduledBefore);
    EXPECT_EQ(results, QStringList({"first:false"}));

    deliver(1, int16Buffer(22050, 441));
    deliver(1, endOfSpeech());
    playOut();
    // The bool goes through QString::arg as a number, hence "1" and not "true".
    EXPECT_EQ(results, QStringList({"first:false", "second:1"}));
}

// With nothing scheduled there is no playback to wait for, so the end report alone completes the
// utterance and playOut is not needed.
TEST_F(QuibVoiceTest, NoAudioAtAllCompletesAtOnceWithoutStartingAnything)
{
    speak(QStringLiteral("a"));
    deliver(0, endOfSpeech());
    EXPECT_EQ(results, QStringList({"a:true"}));
    EXPECT_FALSE(out->log.contains(QStringLiteral("startEngine")));
    EXPECT_FALSE(out->log.contains(QStringLiteral("play")));
}

TEST_F(QuibVoiceTest, StopEndsTheUtteranceWithFalseAndIsHarmlessWhenIdle)
{
    voice->stop();
    EXPECT_TRUE(results.isEmpty());

    speak(QStringLiteral("a"));
    deliver(0, int16Buffer(22050, 441));
    voice->stop();
    // Again without draining events: stop() answers before it returns.
    EXPECT_EQ(results, QStringList({"a:false"}));
    EXPECT_FALSE(out->playing);
    playOut();   // completions of the stopped utterance are ignored
    deliver(0, endOfSpeech());
    voice->stop();
    EXPECT_EQ(results, QStringList({"a:false"}));
}

TEST_F(QuibVoiceTest, RewiresOnlyWhenTheBufferFormatChanges)
{
    const int rates[] = {22050, 22050, 16000, 16000};
    // One speak per pass, so `i` is also the utterance number.
    for (size_t i = 0; i < std::size(rates); ++i) {
        speak(QStringLiteral("u"));
        deliver(i, int16Buffer(rates[i], 100));
        deliver(i, endOfSpeech(rates[i]));
        playOut();
    }
    EXPECT_EQ(results.size(), 4);
    // Passes 0 and 2 bring a new format (22050, then 16000) and rewire; passes 1 and 3 reuse the
    // wiring. Four utterances thus give two connects, two engine stops and two starts.
    EXPECT_EQ(out->log.count(QStringLiteral("connect")), 2);
    EXPECT_EQ(out->log.count(QStringLiteral("stopEngine")), 2);
    EXPECT_EQ(out->log.count(QStringLiteral("startEngine")), 2);
    ASSERT_EQ(out->wired.size(), 2u);
    EXPECT_EQ(out->wired[1].sampleRate, 16000);
    EXPECT_TRUE(out->running);   // left running between utterances
}

TEST_F(QuibVoiceTest, FailuresEndTheUtteranceOnceWithFalseAndSilenceTheRest)
{
    const struct {
        const char* name;
        // Each case acts on the newest utterance, number written.size() - 1, because the list
        // keeps growing from case to case.
        std::function<void(QuibVoiceTest&)> fail;
    } cases[] = {
        {"device will not start", [](QuibVoiceTest& t) { t.out->canStart = false; t.deliver(t.synth->written.size() - 1, int16Buffer(22050, 441)); }},
        {"no one-channel format at rate 0", [](QuibVoiceTest& t) { t.deliver(t.synth->written.size() - 1, int16Buffer(0, 441)); }},
        {"rendering failed", [](QuibVoiceTest& t) { t.deliver(t.synth->written.size() - 1, std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        out->canStart = true;
        // Emptied so that the check for no scheduled buffers concerns this case alone.
        out->scheduled.clear();
        speak(QStringLiteral("a"));
        const int stopsBefore = synth->stops;
        c.fail(*this);
        EXPECT_EQ(results, QStringList({"a:false"}));
        EXPECT_EQ(synth->stops, stopsBefore + 1);   // the rest is not rendered
        // The device can start again before the late buffer comes, so that only the ended
        // utterance keeps it from playing, not the broken output.
        out->canStart = true;
        deliver(synth->written.size() - 1, int16Buffer(22050, 441));
        deliver(synth->written.size() - 1, endOfSpeech());
        EXPECT_TRUE(out->scheduled.empty());
        EXPECT_EQ(results, QStringList({"a:false"}));
    }
}

TEST_F(QuibVoiceTest, AMalformedBufferIsPlayedAsItCame)
{
    speak(QStringLiteral("a"));
    PcmBuffer torn = int16Buffer(22050, 10, 2);
    // 10 stereo frames are 40 bytes; 39 no longer divide into 4-byte frames. The buffer then keeps
    // its own two-channel format, and the graph is wired to that instead of one-channel float.
    torn.data.chop(1);
    deliver(0, torn);
    ASSERT_EQ(out->wired.size(), 1u);
    EXPECT_EQ(out->wired[0], torn.format);
    ASSERT_EQ(out->scheduled.size(), 1u);
    EXPECT_EQ(out->scheduled[0].data, torn.data);
}

TEST_F(QuibVoiceTest, TheWatchdogOnlyGivesUpOnAVoiceThatNeverReachedTheGraph)
{
    speak(QStringLiteral("a"));
    ASSERT_EQ(timers.entries.size(), 1u);
    EXPECT_EQ(timers.entries[0]->delay, std::chrono::milliseconds(4000));
    // Nothing has been delivered, so the graph was never wired and the watchdog ends the
    // utterance.
    timers.fireAll();
    EXPECT_EQ(results, QStringList({"a:false"}));
    // Its buffers, should they come after all, do not play over the fallback voice.
    deliver(0, int16Buffer(22050, 441));
    EXPECT_TRUE(out->scheduled.empty());

    speak(QStringLiteral("b"));
    deliver(1, int16Buffer(22050, 441));   // the graph is wired now
    // This speak is what ends "b" with false, not the timer.
    speak(QStringLiteral("c"));
    // "c" has no buffer of its own yet, but the wiring done for "b" is enough: firing what still
    // waits must not end it, and it completes normally below.
    timers.fireAll();
    EXPECT_EQ(results, QStringList({"a:false", "b:false"}));
    deliver(2, int16Buffer(22050, 441));
    deliver(2, endOfSpeech());
    playOut();
    EXPECT_EQ(results, QStringList({"a:false", "b:false", "c:true"}));
}
