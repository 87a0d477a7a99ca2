#pragma once

#include "host/voice/pcm_buffer.h"

#include <functional>

namespace quib::host {

// The audio graph the voice plays through: a player node feeding a pitch shifter feeding the
// output device (the "engine"). All calls, and every completion, happen on the main thread.
class VoiceOutput {
public:
    virtual ~VoiceOutput() = default;

    // The output device is open and accepting audio.
    virtual bool isRunning() const = 0;
    // Opens the output device in the wired format. False when it cannot be opened (or nothing
    // is wired yet); the graph is left stopped then.
    virtual bool startEngine() = 0;
    virtual void stopEngine() = 0;
    // Disconnects and rewires player -> pitch -> device for buffers of `format`.
    virtual void connect(const PcmFormat& format) = 0;
    // Pitch shift in cents; the tempo is unchanged.
    virtual void setPitchCents(float cents) = 0;

    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
    // Stops the player and drops every scheduled buffer; their completions never run.
    virtual void stopPlayer() = 0;
    // Queues a buffer in the wired format behind those already scheduled. `completion` runs
    // once the buffer has gone through the graph to the device.
    virtual void schedule(PcmBuffer buffer, std::function<void()> completion) = 0;
};

} // namespace quib::host
