#pragma once

#include "host/voice/pcm_buffer.h"

#include <QString>

#include <functional>
#include <optional>

namespace quib::host {

// One sentence to render.
struct Utterance {
    QString text;
    std::optional<QString> voice;   // an id from voiceNamed(); none: the voice of `language`
    QString language;               // a language tag such as "es-ES"
    float rate = 0.5f;              // 0.1 (slowest) ... 0.9 (fastest); 0.5 is a normal pace
};

// Renders text to audio buffers instead of speaking it aloud.
class SpeechSynthesizer {
public:
    // Called on a thread of the synthesizer's choosing, in order: audio buffers, then one empty
    // buffer when the utterance is complete. Nothing (no value) when rendering failed; nothing
    // more follows then. After stopSpeaking() no further call is made for earlier utterances.
    using BufferCallback = std::function<void(std::optional<PcmBuffer> buffer)>;

    virtual ~SpeechSynthesizer() = default;

    // The first installed voice, in the system's order, whose display name equals `name`
    // (canonically equivalent Unicode counts as equal; letter case does). Nothing when none does.
    virtual std::optional<QString> voiceNamed(const QString& name) = 0;
    // Starts rendering and returns at once.
    virtual void write(const Utterance& utterance, BufferCallback onBuffer) = 0;
    // Abandons every utterance written so far, at once rather than at a word's end.
    virtual void stopSpeaking() = 0;
};

} // namespace quib::host
