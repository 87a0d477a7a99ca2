#pragma once

#include "app/screens/settings/settings_section.h"
#include "app/services/tts/voice.h"

#include <QCoroTask>
#include <QPointer>

#include <vector>

class QComboBox;
class QSlider;

namespace quib {

class SwitchRow;

// "Voz": speaking aloud, the voice, its rate and Quib's pitch, and a button to hear them. The
// installed voices are asked for the first time the section is shown.
class VoiceSection : public SettingsSection {
    Q_OBJECT

public:
    explicit VoiceSection(QuibController& controller);
    void refresh() override;

    SwitchRow* speakRow() const { return speak_; }
    QComboBox* voiceBox() const { return voiceBox_; }
    QSlider* rateSlider() const { return rateSlider_; }
    QSlider* pitchSlider() const { return pitchSlider_; }
    const std::vector<Voice>& voices() const { return voices_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void requestVoices();
    static QCoro::Task<> loadVoices(QPointer<VoiceSection> self, QuibController* controller);
    static QCoro::Task<> tryVoice(QuibController* controller);
    void refreshVoices();

    SwitchRow* speak_;
    QComboBox* voiceBox_;
    QSlider* rateSlider_;
    QSlider* pitchSlider_;
    std::vector<Voice> voices_;
    std::vector<Voice> voicesShown_;
    bool voicesRequested_ = false;
};

} // namespace quib
