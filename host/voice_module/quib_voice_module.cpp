// The voice module: Quib's voice and the libraries it needs, loaded by the host on first use.
#include "host/voice/quib_voice.h"

extern "C" Q_DECL_EXPORT quib::host::SpeakingVoice* quib_voice_new()
{
    return new quib::host::QuibVoice();
}
