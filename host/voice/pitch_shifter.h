#pragma once

#include <memory>

namespace soundtouch {
class SoundTouch;
}

namespace quib::host {

// Shifts the pitch of interleaved float audio by cents without changing its tempo (SoundTouch).
// Output lags input by the effect's processing window; flush() pushes the tail out.
class PitchShifter {
public:
    PitchShifter();
    ~PitchShifter();

    void configure(int sampleRate, int channels);
    void setCents(float cents);
    float cents() const { return cents_; }

    void put(const float* samples, int frames);
    // Frames ready to be received.
    int available() const;
    int receive(float* out, int maxFrames);
    // Input frames not yet turned into output.
    int unprocessed() const;
    // Turns everything put so far into output, padding the effect's window with silence.
    void flush();
    // Forgets all input and output.
    void clear();

private:
    std::unique_ptr<soundtouch::SoundTouch> touch_;
    float cents_ = 0;
};

} // namespace quib::host
