// The real espeak-ng renderer: voice names as the speech dispatcher lists them, buffers, pace,
// and abandoning an utterance.
#include "host/voice/espeak_synthesizer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace quib::host;

namespace {

// Collects what the renderer hands out on its own thread.
class Collector {
public:
    // Sorts each delivery into failure (no buffer), end (no frames) or audio. It runs on the
    // renderer's thread, hence the lock, and it points to this object, which must outlive the
    // utterance.
    SpeechSynthesizer::BufferCallback callback()
    {
        return [this](std::optional<PcmBuffer> b) {
            std::lock_guard lock(mutex_);
            if (!b)
                failed = true;
            else if (b->frames() == 0)
                ended = true;
            else {
                format = b->format;
                frames += b->frames();
                ++buffers;
            }
            // Counts ends and failures as well as audio, so zero means that the callback was never
            // run.
            ++calls;
            changed_.notify_all();
        };
    }
    // A failure ends the wait too, so it does not cost the full 20 seconds; a caller that needs to
    // tell the two apart looks at failed afterwards.
    bool waitForEnd()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return ended || failed; });
    }
    bool waitForBuffers(int n)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return buffers >= n; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    PcmFormat format;
    qint64 frames = 0;
    int buffers = 0;
    int calls = 0;
    bool ended = false;
    bool failed = false;
};

const QString kSentence = QStringLiteral("Hola, me llamo Quib y hoy hace un día estupendo para aprender algo nuevo.");

} // namespace

TEST(EspeakSynthesizer, FindsVoicesByExactDisplayName)
{
    EspeakSynthesizer synth;
    // The letter a followed by a combining ring, where the expected id has the single composed
    // letter: the two spellings must be treated as equal.
    const QString nfdBokmal = QStringLiteral("Norwegian Bokma\u030Al");
    // Apart from that, names must match exactly: a change of case in the voice or in the variant
    // finds nothing, and neither does a plus sign with no variant after it.
    const struct {
        QString name;
        std::optional<QString> id;
    } cases[] = {
        {QStringLiteral("Spanish (Spain)"), QStringLiteral("Spanish (Spain)")},
        {QStringLiteral("Spanish (Latin America)"), QStringLiteral("Spanish (Latin America)")},
        {QStringLiteral("Spanish (Spain)+Alicia"), QStringLiteral("Spanish (Spain)+Alicia")},
        // Variants are named by their display name but selected by their file.
        {QStringLiteral("Spanish (Spain)+Auntie"), QStringLiteral("Spanish (Spain)+aunty")},
        {nfdBokmal, QStringLiteral("Norwegian Bokmål")},
        {QStringLiteral("spanish (spain)"), std::nullopt},
        {QStringLiteral("Spanish (Spain)+alicia"), std::nullopt},
        {QStringLiteral("Spanish (Spain)+"), std::nullopt},
        {QStringLiteral("Mónica"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(synth.voiceNamed(c.name), c.id) << c.name.toStdString();
}

TEST(EspeakSynthesizer, RendersSpanishIntoBuffersThenOneEmptyOne)
{
    EspeakSynthesizer synth;
    qint64 framesAt[2] = {};
    const float rates[2] = {0.1f, 0.9f};
    for (int i = 0; i < 2; ++i) {
        Collector collected;
        synth.write({kSentence, synth.voiceNamed(QStringLiteral("Spanish (Spain)+Alicia")), QStringLiteral("es-ES"), rates[i]},
                    collected.callback());
        ASSERT_TRUE(collected.waitForEnd());
        EXPECT_FALSE(collected.failed);
        // More than one buffer shows that the audio is handed out in pieces while rendering.
        EXPECT_GT(collected.buffers, 1);
        EXPECT_EQ(collected.format, (PcmFormat{22050, 1, SampleType::int16, true}));
        framesAt[i] = collected.frames;
    }
    // Slowest and fastest pace: the same sentence lasts several seconds at one and about a
    // second at the other.
    EXPECT_GT(framesAt[0], 22050 * 5);
    EXPECT_LT(framesAt[1], 22050 * 3);
    // Stricter than the two limits above, which alone would allow a ratio of about 1.7 (110250 to
    // 66150 frames).
    EXPECT_GT(double(framesAt[0]) / double(framesAt[1]), 2.5);

    // An unknown language still speaks, in the default voice.
    Collector unknown;
    // With no voice given, the language is what the renderer has to go by.
    synth.write({QStringLiteral("Hola."), std::nullopt, QStringLiteral("xx-YY"), 0.5f}, unknown.callback());
    ASSERT_TRUE(unknown.waitForEnd());
    EXPECT_GT(unknown.frames, 0);
    // An empty text ends at once.
    Collector empty;
    synth.write({QString(), std::nullopt, QStringLiteral("es-ES"), 0.5f}, empty.callback());
    ASSERT_TRUE(empty.waitForEnd());
    EXPECT_EQ(empty.frames, 0);
}

TEST(EspeakSynthesizer, StopSpeakingAbandonsEverythingWrittenSoFar)
{
    // Declared outside the block so that they outlive the synthesiser, whose thread calls into
    // them. The checks after the block read them once it is gone.
    Collector first, queued;
    {
        EspeakSynthesizer synth;
        QString longText;
        // At the slowest pace a sentence takes over 5 seconds in the test above, so forty make
        // more than 200 seconds, far beyond the 60 allowed below.
        for (int i = 0; i < 40; ++i)
            longText += kSentence + QLatin1Char(' ');
        synth.write({longText, std::nullopt, QStringLiteral("es-ES"), 0.1f}, first.callback());
        synth.write({kSentence, std::nullopt, QStringLiteral("es-ES"), 0.5f}, queued.callback());
        // Makes sure that the stop hits an utterance in the middle of rendering while the second
        // one is still waiting.
        ASSERT_TRUE(first.waitForBuffers(1));
        synth.stopSpeaking();
        // A later utterance still renders.
        Collector after;
        synth.write({QStringLiteral("Sigo aquí."), std::nullopt, QStringLiteral("es-ES"), 0.5f}, after.callback());
        ASSERT_TRUE(after.waitForEnd());
        EXPECT_GT(after.frames, 0);
    }
    // An abandoned utterance gets no closing empty buffer, so code that waits for the end must not
    // count on one after stopSpeaking().
    EXPECT_FALSE(first.ended);
    EXPECT_LT(first.frames, 22050 * 60);   // far from the whole text
    // The waiting utterance gets no call at all, neither audio nor an end or a failure.
    EXPECT_EQ(queued.calls, 0);
}
