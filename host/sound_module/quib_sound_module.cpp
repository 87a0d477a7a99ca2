// The sound module: playback, the sound inputs, the level meter and speech capture, with Qt
// Multimedia and the libraries it brings, loaded by the host on first use.
#include "host/sound/sound_player.h"
#include "host/sound_module.h"
#include "host/speech/audio_input_source.h"
#include "host/speech/audio_inputs.h"
#include "host/speech/input_level.h"
#include "host/speech/input_level_meter.h"
#include "host/speech/speech_capture.h"

namespace quib::host {

namespace {

// Keeps the order of the devices and reduces each to the id and name that the interface knows, so
// users of the module need no Qt Multimedia types.
QList<AudioInput> described(const QList<QAudioDevice>& devices)
{
    QList<AudioInput> inputs;
    for (const QAudioDevice& device : devices)
        inputs.append({device.id(), device.description()});
    return inputs;
}

// The list comes from a static query, so `inputs_` serves just to notice changes; its timer runs
// for as long as this object lives.
class FollowedInputs final : public AudioInputSource {
public:
    QList<AudioInput> inputs() const override { return described(AudioInputs::list()); }
    void setOnChanged(std::function<void(const QList<AudioInput>&)> onChanged) override
    {
        // The wrapper handed on is itself never empty, so an empty `onChanged` has to be caught in
        // here, before the call.
        inputs_.setOnChanged([onChanged = std::move(onChanged)](const QList<QAudioDevice>& devices) {
            if (onChanged)
                onChanged(described(devices));
        });
    }

private:
    AudioInputs inputs_;
};

class MeteredInput final : public InputLevel {
public:
    void setOnLevel(LevelCallback onLevel) override { meter_.setOnLevel(std::move(onLevel)); }
    // An empty id or one no longer listed becomes the default input; with no input at all the
    // device is null and start() returns false.
    bool start(const QByteArray& device) override { return meter_.start(AudioInputs::resolve(device)); }
    void stop() override { meter_.stop(); }

private:
    InputLevelMeter meter_;
};

class MultimediaSound final : public SoundModule {
public:
    std::unique_ptr<SoundOutput> makeSoundOutput() override { return std::make_unique<SoundPlayer>(); }
    std::unique_ptr<AudioInputSource> makeAudioInputs() override { return std::make_unique<FollowedInputs>(); }
    std::unique_ptr<InputLevel> makeInputLevel() override { return std::make_unique<MeteredInput>(); }
    std::unique_ptr<SpeechListener> makeSpeechListener() override { return std::make_unique<SpeechCapture>(); }
};

} // namespace

} // namespace quib::host

// C linkage keeps the symbol's name unmangled, so it can be looked up as "quib_sound_new". The
// caller owns the object and ends it through the virtual destructor.
extern "C" Q_DECL_EXPORT quib::host::SoundModule* quib_sound_new()
{
    return new quib::host::MultimediaSound();
}
