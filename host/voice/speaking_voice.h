#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quib::host {

// What the dispatcher asks of Quib's voice ("speakQuib", "stopQuibVoice").
class SpeakingVoice {
public:
    using Done = std::function<void(bool played)>;

    virtual ~SpeakingVoice() = default;

    // Starts speaking `text`, first ending any current utterance (whose `done` gets false).
    // Returns at once; `done` runs exactly once, later, on the main thread: true when the whole
    // sentence was played, false otherwise (the caller then speaks it another way).
    virtual void speak(const QString& text, const std::optional<QString>& voiceName, const QString& locale, float rate,
                       float cents, Done done) = 0;
    // Ends the current utterance; its `done` gets false.
    virtual void stop() = 0;
};

// Quib's voice from the voice module among the program's libraries (libquib_voice.so), loaded on
// first use: espeak-ng, SoundTouch and the audio libraries they bring would cost every start,
// spoken replies or not. Without the module every utterance ends at once with false, and why is
// logged.
std::unique_ptr<SpeakingVoice> loadQuibVoice();

} // namespace quib::host

// The module's one entry point, "quib_voice_new".
using QuibNewVoice = quib::host::SpeakingVoice*();
