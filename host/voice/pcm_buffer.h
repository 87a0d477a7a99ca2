#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace quib::host {

enum class SampleType { int16, float32 };

// The layout of a block of audio samples.
struct PcmFormat {
    int sampleRate = 0;
    int channels = 0;
    SampleType sampleType = SampleType::float32;
    bool interleaved = true;   // false: all samples of channel 0, then channel 1, ...

    int bytesPerSample() const { return sampleType == SampleType::int16 ? 2 : 4; }
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;

    // The voice's playing format: 32-bit float, one channel, not interleaved, at `sampleRate`.
    // Nothing for a rate that no output can play (not between 1 kHz and 384 kHz).
    static std::optional<PcmFormat> standardMono(int sampleRate);
};

// Audio samples with their format. `data` holds whole frames for a well-formed buffer.
struct PcmBuffer {
    PcmFormat format;
    QByteArray data;

    // Whole frames held; 0 when the format has no channels.
    qint64 frames() const;
};

// Mixes `buffer` down to `target`, which must be one channel of 32-bit float at the buffer's own
// rate. Nothing when that cannot be done: a target of another kind, a buffer without channels,
// or data that is not a whole number of frames.
std::optional<PcmBuffer> convertToMono(const PcmBuffer& buffer, const PcmFormat& target);

// The buffer's samples as interleaved floats in -1 ... 1, frame by frame; empty when its data is
// not a whole number of frames.
std::vector<float> interleavedFloats(const PcmBuffer& buffer);

} // namespace quib::host
