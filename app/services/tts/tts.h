#pragma once

#include "app/services/tts/speech_engine.h"
#include "app/services/tts/voice.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace quib {

class Settings;

// Everything Quib says is spoken here: by the host's pitched voice ("speakQuib"), and when that
// does not report success, by the system text-to-speech plug-in. Also picks a Spanish default
// voice and lists the installed voices. Errors of the plug-in or the channel are not caught:
// they reach the caller. The caller keeps the Tts alive while its operations run.
class Tts {
public:
    Tts(Settings& settings, std::unique_ptr<SpeechEngine> plugin);
    ~Tts();

    // Once: makes the plug-in's speak wait for the end of speech, pushes the voice settings to
    // it, and marks the service ready. Later calls do nothing.
    QCoro::Task<> init();
    bool ready() const { return ready_; }
    // The installed Spanish and English voices, sorted by name in code-unit order.
    QCoro::Task<std::vector<Voice>> voices();
    // With no voice chosen, chooses a Spanish one (preferred names first) in memory only; it is
    // stored with the next Settings::update.
    QCoro::Task<> _pickDefaultVoice();
    // Pushes locale, voice, rate and pitch to the plug-in.
    QCoro::Task<> apply();
    // Speaks one sentence and completes when it has been spoken (or could not be). Does nothing
    // when speaking is switched off or the text is blank.
    QCoro::Task<> speak(QString text);

private:
    Settings& settings_;
    std::unique_ptr<SpeechEngine> plugin_;
    bool ready_ = false;
};

} // namespace quib
