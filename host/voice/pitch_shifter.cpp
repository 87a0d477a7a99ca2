/*
 * Drives one SoundTouch processor with tempo and rate held at 1, so that only the pitch changes.
 */
#include "host/voice/pitch_shifter.h"

#include <SoundTouch.h>

namespace quib::host {

PitchShifter::PitchShifter() : touch_(std::make_unique<soundtouch::SoundTouch>())
{
    // SoundTouch needs a sample rate and channel count before it accepts samples.
    configure(22050, 1);
}

PitchShifter::~PitchShifter() = default;

void PitchShifter::configure(int sampleRate, int channels)
{
    touch_->clear();
    touch_->setSampleRate(uint(sampleRate));
    touch_->setChannels(uint(channels));
    touch_->setTempo(1.0);
    touch_->setRate(1.0);
    // 100 cents are one semitone, so 250 becomes 2.5; the stored value carries the pitch over a
    // change of format.
    touch_->setPitchSemiTones(double(cents_) / 100.0);
}

void PitchShifter::setCents(float cents)
{
    cents_ = cents;
    touch_->setPitchSemiTones(double(cents) / 100.0);
}

void PitchShifter::put(const float* samples, int frames)
{
    if (frames > 0)
        touch_->putSamples(samples, uint(frames));
}

int PitchShifter::available() const
{
    return int(touch_->numSamples());
}

int PitchShifter::receive(float* out, int maxFrames)
{
    // Counts are frames, so `out` needs room for maxFrames times the channel count.
    return maxFrames > 0 ? int(touch_->receiveSamples(out, uint(maxFrames))) : 0;
}

int PitchShifter::unprocessed() const
{
    return int(touch_->numUnprocessedSamples());
}

void PitchShifter::flush()
{
    touch_->flush();
}

void PitchShifter::clear()
{
    touch_->clear();
}

} // namespace quib::host
