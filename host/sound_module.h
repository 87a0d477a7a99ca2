#pragma once

#include <memory>

class QString;

namespace quib::host {

class AudioInputSource;
class InputLevel;
class SoundOutput;
class SpeechListener;

// Everything of the host that plays or hears sound, made by the sound module among the
// program's libraries (libquib_sound.so). It holds Qt Multimedia and the sound server's and
// codecs' libraries, which would otherwise be loaded at every start before the first frame.
class SoundModule {
public:
    virtual ~SoundModule() = default;

    virtual std::unique_ptr<SoundOutput> makeSoundOutput() = 0;
    virtual std::unique_ptr<AudioInputSource> makeAudioInputs() = 0;
    virtual std::unique_ptr<InputLevel> makeInputLevel() = 0;
    virtual std::unique_ptr<SpeechListener> makeSpeechListener() = 0;
};

// Loads the module from among the program's libraries. Without it nothing plays, no input is
// listed or opened, speech capture is unavailable, and why is logged.
std::unique_ptr<SoundModule> loadSoundModule();
// The same from `libraryPath`.
std::unique_ptr<SoundModule> loadSoundModule(const QString& libraryPath);

} // namespace quib::host

// The module's one entry point, "quib_sound_new".
using QuibNewSoundModule = quib::host::SoundModule*();
