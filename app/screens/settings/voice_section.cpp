/*
 * Lets the user switch speech on, pick a voice and tune its rate and pitch. Changes on the
 * controls go through write() into the settings, and refresh() carries the settings back, with the
 * signals of the sliders and the drop-down blocked. The voices arrive later: requestVoices()
 * starts loadVoices() at most once, and its result reaches the drop-down through refreshVoices().
 */
#include "app/screens/settings/voice_section.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/drop_down.h"
#include "app/screens/formats.h"
#include "app/screens/orange_button.h"
#include "app/screens/settings/settings_rows.h"
#include "app/screens/switch_row.h"
#include "app/screens/theme.h"
#include "app/services/settings.h"
#include "app/services/tts/tts.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quib {

namespace {
constexpr int kRateScale = 1000;  // the rate slider works in thousandths
constexpr int kPitchStep = 50;
} // namespace

VoiceSection::VoiceSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Voz"), controller)
{
    using settings_rows::textLabel;
    speak_ = new SwitchRow(QStringLiteral("Que me responda hablando"), QString(),
                           [this](bool on) { write([&] { c_.settings.speak = on; }); });
    body()->addWidget(speak_);
    voiceBox_ = new DropDown;
    voiceBox_->setFont(Theme::font(14, 500));
    voiceBox_->setPlaceholderText(QStringLiteral("Elige una voz"));
    voiceBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    voiceBox_->setMinimumContentsLength(20);
    voiceBox_->hide();
    // activated comes from the user's choice, not from setCurrentIndex(). The index belongs to
    // voicesShown_, the list the box was filled from, which can differ from voices_ until the next
    // refresh.
    connect(voiceBox_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= int(voicesShown_.size()))
            return;
        // Copied, because saving can lead to a refresh that replaces voicesShown_.
        const Voice chosen = voicesShown_[size_t(index)];
        write([&] {
            c_.settings.voiceName = chosen.name;
            c_.settings.voiceLocale = chosen.locale;
        });
    });
    body()->addWidget(voiceBox_);
    body()->addWidget(textLabel(QStringLiteral("Velocidad"), 14, 600));
    // The slider holds whole numbers, so rates 0.3 to 0.7 become 300 to 700, and a handle at 450
    // writes 0.45.
    rateSlider_ = settings_rows::slider(3 * kRateScale / 10, 7 * kRateScale / 10);
    connect(rateSlider_, &QSlider::valueChanged, this, [this](int v) {
        write([&] { c_.settings.speechRate = double(v) / kRateScale; });
    });
    body()->addWidget(rateSlider_);
    body()->addWidget(textLabel(QStringLiteral("Tono de Quib (más agudo →)"), 14, 600));
    // One step is 50 cents, so the range runs from 0 to 24; step 7 writes 350.
    pitchSlider_ = settings_rows::slider(0, 1200 / kPitchStep);
    connect(pitchSlider_, &QSlider::valueChanged, this, [this](int step) {
        write([&] { c_.settings.voiceCents = step * kPitchStep; });
    });
    body()->addWidget(pitchSlider_);
    OrangeButton::addLinedUp(*body(), new OrangeButton(QStringLiteral("Probar voz"),
                                                       [this] { fireAndForget(tryVoice(&c_)); }, true,
                                                       Icon::volumeUp));
}

void VoiceSection::refresh()
{
    const Settings& s = c_.settings;
    speak_->setOn(s.speak);
    {
        const QSignalBlocker quiet(rateSlider_);
        // The blocker keeps setValue() from writing the setting back. A stored rate of 0.9 puts
        // the handle at 700 while the setting stays 0.9.
        rateSlider_->setValue(int(std::lround(std::clamp(s.speechRate, 0.3, 0.7) * kRateScale)));
    }
    {
        const QSignalBlocker quiet(pitchSlider_);
        // Rounded to the nearest step: 130 divided by 50 is 2.6 and lands on step 3.
        pitchSlider_->setValue(int(std::lround(pitchSliderValue(s.voiceCents) / double(kPitchStep))));
    }
    refreshVoices();
    requestVoices();
}

void VoiceSection::showEvent(QShowEvent* event)
{
    SettingsSection::showEvent(event);
    // refresh() may have run while the section was hidden, when requestVoices() does nothing.
    requestVoices();
}

void VoiceSection::requestVoices()
{
    // Listing them starts the system's speech service: only for a Quib that speaks.
    if (voicesRequested_ || !c_.settings.speak || !isVisible())
        return;
    // Set before the coroutine starts, as refresh() comes back here while the voices load and
    // after they arrive. It is not reset, so an empty result is not asked for again.
    voicesRequested_ = true;
    fireAndForget(loadVoices(QPointer(this), &c_));
}

QCoro::Task<> VoiceSection::loadVoices(QPointer<VoiceSection> self, QuibController* controller)
{
    std::vector<Voice> voices = co_await controller->tts().voices();
    if (!self)
        co_return;
    self->voices_ = std::move(voices);
    self->refresh();
}

QCoro::Task<> VoiceSection::tryVoice(QuibController* controller)
{
    if (!controller->settings.speak)
        co_return;  // nothing would be said
    co_await controller->tts().apply();
    co_await controller->tts().speak(QStringLiteral("Hola ") + controller->settings.name
                                     + QStringLiteral(", así sueno. ¿Te gusta?"));
}

void VoiceSection::refreshVoices()
{
    voiceBox_->setVisible(!voices_.empty());
    if (voices_ != voicesShown_) {
        const QSignalBlocker quiet(voiceBox_);
        voiceBox_->clear();
        for (const Voice& v : voices_)
            voiceBox_->addItem(voiceLabel(v));
        voicesShown_ = voices_;
    }
    // -1 leaves nothing selected, so the placeholder shows when the stored voice is not in the
    // list. Matching is by name alone, and the last of several equal names wins.
    int current = -1;
    for (size_t i = 0; i < voicesShown_.size(); ++i)
        if (voicesShown_[i].name == c_.settings.voiceName)
            current = int(i);
    const QSignalBlocker quiet(voiceBox_);
    voiceBox_->setCurrentIndex(current);
}

} // namespace quib
