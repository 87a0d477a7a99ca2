/*
 * Turns raw sample bytes into floats and averages channels down to one. Both conversions rest on
 * interleavedFloats(), which reads either sample type in either layout and returns frame-by-frame
 * order, so convertToMono() needs no layout cases of its own. Input that does not fit gives an
 * empty result, not a partial one.
 */
#include "host/voice/pcm_buffer.h"

#include <cstring>

namespace quib::host {

namespace {

constexpr int kMinRateHz = 1000;
constexpr int kMaxRateHz = 384000;

float sampleAt(const char* data, SampleType type, qint64 index)
{
    if (type == SampleType::int16) {
        // Copied rather than cast, since the bytes need not be aligned for the sample type.
        qint16 s;
        std::memcpy(&s, data + index * 2, 2);
        return float(s) / 32768.0f;
    }
    float f;
    std::memcpy(&f, data + index * 4, 4);
    return f;
}

} // namespace

std::optional<PcmFormat> PcmFormat::standardMono(int sampleRate)
{
    if (sampleRate < kMinRateHz || sampleRate > kMaxRateHz)
        return std::nullopt;
    return PcmFormat{sampleRate, 1, SampleType::float32, false};
}

qint64 PcmBuffer::frames() const
{
    if (format.channels <= 0)
        return 0;
    // Integer division drops a partial frame: 10 bytes of 16-bit stereo count as 2 frames.
    return data.size() / (qint64(format.bytesPerSample()) * format.channels);
}

std::optional<PcmBuffer> convertToMono(const PcmBuffer& buffer, const PcmFormat& target)
{
    const PcmFormat& from = buffer.format;
    // Nothing is resampled here, so the rates must already agree.
    if (target.channels != 1 || target.sampleType != SampleType::float32 || target.sampleRate != from.sampleRate)
        return std::nullopt;
    if (from.channels <= 0 || buffer.data.size() % (qint64(from.bytesPerSample()) * from.channels) != 0)
        return std::nullopt;

    const std::vector<float> samples = interleavedFloats(buffer);
    const size_t frames = samples.size() / size_t(from.channels);
    QByteArray mono(qsizetype(frames * sizeof(float)), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(mono.data());
    for (size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < from.channels; ++c)
            sum += samples[f * size_t(from.channels) + size_t(c)];
        // The average keeps the range: 1.0 and 0.5 give 0.75, where a sum would give 1.5.
        out[f] = sum / float(from.channels);
    }
    return PcmBuffer{target, std::move(mono)};
}

std::vector<float> interleavedFloats(const PcmBuffer& buffer)
{
    const PcmFormat& from = buffer.format;
    if (from.channels <= 0 || buffer.data.size() % (qint64(from.bytesPerSample()) * from.channels) != 0)
        return {};
    const qint64 frames = buffer.frames();
    std::vector<float> out(size_t(frames * from.channels));
    const char* data = buffer.data.constData();
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < from.channels; ++c) {
            // With 2 channels of 100 frames, frame 3 of channel 1 is sample 7 interleaved and
            // sample 103 otherwise.
            const qint64 index = from.interleaved ? f * from.channels + c : c * frames + f;
            out[size_t(f * from.channels + c)] = sampleAt(data, from.sampleType, index);
        }
    return out;
}

} // namespace quib::host
