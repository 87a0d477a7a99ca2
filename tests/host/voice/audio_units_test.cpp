// The voice's sample plumbing: format conversion and the pitch shifter, on synthetic signals.
#include "host/voice/pcm_buffer.h"
#include "host/voice/pitch_shifter.h"
#include "tests/host/voice/pitch_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace quib::host;

namespace {

// Lays the values out as raw samples in the machine's byte order: four qint16 values make 8 bytes.
// The QByteArray copies them, so the local vector may go.
template <typename T>
QByteArray bytes(std::initializer_list<T> values)
{
    std::vector<T> v(values);
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * sizeof(T)));
}

// Copies instead of casting the pointer, as the bytes need not be aligned for float. Bytes beyond
// the last whole float are ignored.
std::vector<float> floats(const QByteArray& data)
{
    std::vector<float> out(size_t(data.size()) / 4);
    if (!out.empty())
        std::memcpy(out.data(), data.constData(), out.size() * 4);
    return out;
}

} // namespace

TEST(PcmFormat, StandardMonoExistsOnlyForPlayableRates)
{
    // Both ends of the range, 1000 and 384000, are accepted; the second loop takes the values
    // right outside them.
    for (int rate : {1000, 16000, 22050, 48000, 384000})
        EXPECT_EQ(PcmFormat::standardMono(rate), (PcmFormat{rate, 1, SampleType::float32, false})) << rate;
    for (int rate : {-1, 0, 999, 384001})
        EXPECT_FALSE(PcmFormat::standardMono(rate)) << rate;
}

TEST(ConvertToMono, MixesDownEveryLayout)
{
    const PcmFormat target = *PcmFormat::standardMono(22050);
    // Channels are averaged and int16 is divided by 32768: the frame (16384, 0) gives 8192 / 32768
    // = 0.25. Planar data holds one whole channel after the other, so the float case pairs 1.0
    // with 0.0 and 0.5 with -0.5, giving 0.5 and 0. Read as interleaved it would give 0.75 and
    // -0.25.
    const struct {
        const char* name;
        PcmBuffer in;
        std::vector<float> out;
    } cases[] = {
        {"int16 mono", {{22050, 1, SampleType::int16, true}, bytes<qint16>({16384, -32768, 0})}, {0.5f, -1.0f, 0.0f}},
        {"int16 stereo interleaved", {{22050, 2, SampleType::int16, true}, bytes<qint16>({16384, 0, -16384, -16384})}, {0.25f, -0.5f}},
        {"float stereo planar", {{22050, 2, SampleType::float32, false}, bytes<float>({1.0f, 0.5f, 0.0f, -0.5f})}, {0.5f, 0.0f}},
        {"empty", {{22050, 1, SampleType::int16, true}, {}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mono = convertToMono(c.in, target);
        ASSERT_TRUE(mono);
        EXPECT_EQ(mono->format, target);
        EXPECT_EQ(floats(mono->data), c.out);
    }
}

TEST(ConvertToMono, RefusesWhatItCannotConvert)
{
    const PcmFormat target = *PcmFormat::standardMono(22050);
    const PcmBuffer good{{22050, 2, SampleType::int16, true}, bytes<qint16>({1, 2, 3, 4})};
    PcmBuffer torn = good;
    // Leaves 6 of 8 bytes, one and a half stereo frames of 4 bytes each.
    torn.data.chop(2);
    PcmBuffer noChannels = good;
    noChannels.format.channels = 0;
    PcmBuffer otherRate = good;
    // The conversion does not resample, so the rates of source and target must match.
    otherRate.format.sampleRate = 16000;
    for (const PcmBuffer* b : {&torn, &noChannels, &otherRate})
        EXPECT_FALSE(convertToMono(*b, target));
    EXPECT_FALSE(convertToMono(good, PcmFormat{22050, 2, SampleType::float32, false}));
    EXPECT_TRUE(interleavedFloats(torn).empty());
}

TEST(PitchShifter, MovesTheFrequencyByTheCentsAndKeepsTheLength)
{
    constexpr int kRate = 22050;
    constexpr double kToneHz = 180;
    std::vector<float> tone(kRate);   // one second
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2 * M_PI * kToneHz * double(i) / kRate));

    for (float cents : {0.0f, 650.0f, 1200.0f, -700.0f}) {
        SCOPED_TRACE(cents);
        PitchShifter shifter;
        shifter.configure(kRate, 1);
        shifter.setCents(cents);
        std::vector<float> out;
        // Feeds blocks of about 50 ms, as a stream would: twenty of 1102 samples and a last one of
        // 10.
        for (size_t at = 0; at < tone.size(); at += 1102) {
            shifter.put(tone.data() + at, int(std::min<size_t>(1102, tone.size() - at)));
            // Sized by what is ready now, which may be nothing at first; only the count that
            // receive() returns is kept.
            std::vector<float> chunk(size_t(shifter.available()));
            out.insert(out.end(), chunk.begin(), chunk.begin() + shifter.receive(chunk.data(), int(chunk.size())));
        }
        // Pushes out the samples the shifter still holds back; without them the output would be
        // too short.
        shifter.flush();
        std::vector<float> tail(size_t(shifter.available()));
        out.insert(out.end(), tail.begin(), tail.begin() + shifter.receive(tail.data(), int(tail.size())));

        EXPECT_NEAR(double(out.size()), double(tone.size()), kRate * 0.1);
        // The ratio to 180 Hz should be 2^(cents / 1200): 1200 cents give 2.0, or 360 Hz, and -700
        // give about 0.667, or 120 Hz.
        const double f0 = quib::test::medianPitchHz(out, kRate);
        EXPECT_NEAR(f0 / kToneHz, std::pow(2.0, cents / 1200.0), 0.03);
    }
}
