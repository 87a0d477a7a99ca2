#pragma once

#include "app/platform/clock.h"
#include "app/platform/completer.h"
#include "app/platform/interrupt.h"
#include "app/services/tts/speech_engine.h"
#include "app/services/tts/voice.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quib {

class Settings;

// Everything Quib says is spoken here: by the host's pitched voice ("speakQuib"), and when that
// does not report success, by the system text-to-speech plug-in. Also picks a Spanish default
// voice and lists the installed voices. Errors of the plug-in or the channel are not caught:
// they reach the caller. The caller keeps the Tts alive while its operations run.
//
// No wait on a voice is endless: the plug-in gets kOpenLimit to answer (kListLimit to list its
// voices: a speech service that has just started may take seconds to list hundreds of them),
// speaking gets its speakingLimit; past a limit Tts goes on as if the voice had had nothing to
// say, and writes why to the log. While a plug-in call is still unanswered past its limit,
// later calls do not wait for the plug-in again.
class Tts {
public:
    static constexpr Millis kOpenLimit{3000};
    static constexpr Millis kListLimit{15000};
    static constexpr Millis kSpeakMargin{3000};

    // `clock` must outlive the Tts.
    Tts(Settings& settings, std::unique_ptr<SpeechEngine> plugin, Clock& clock);
    ~Tts();

    // Once: lets the host's voice get ready, makes the plug-in's speak wait for the end of
    // speech, pushes the voice settings to it, and marks the service ready. Later calls do
    // nothing.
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
    // Silences Quib at once: what is being said stops (the host's voice and the plug-in), and
    // every speak() in progress or still waiting completes without a sound. Speaking later
    // works as before. Queued sentences of a reply are dropped here too.
    void silence();
    // How many times Quib was silenced: a speaker that sees it change was cut off.
    quint64 silences() const { return silences_; }
    // The sentence being spoken now (empty when none), to tell Quib's own voice from the user's.
    const QString& speakingNow() const { return speakingNow_; }

    // How long one voice may take to say `text`: its estimated time at the chosen pace plus
    // kSpeakMargin.
    Millis speakingLimit(const QString& text) const;

private:
    // A call that should answer at once (the plug-in's set-up and voice list) marks the plug-in
    // stuck when it does not; speaking only takes long.
    enum class Overdue { stuck, slow };
    // Waits for a plug-in call for at most `limit`; false when it did not answer in time (or
    // the plug-in is stuck: then the call runs on unobserved).
    QCoro::Task<bool> waitForPlugin(QCoro::Task<> call, Millis limit, Overdue overdue, QString what);

    Settings& settings_;
    std::unique_ptr<SpeechEngine> plugin_;
    Clock& clock_;
    bool ready_ = false;
    // Set while the plug-in is being opened: later callers wait for that opening.
    std::shared_ptr<Completer<bool>> opening_;
    // A plug-in call has outlived its limit and not answered yet.
    std::shared_ptr<bool> pluginStuck_ = std::make_shared<bool>(false);
    // Fired by silence(); a new one for what is said after it.
    std::shared_ptr<Interrupt> silence_ = std::make_shared<Interrupt>();
    quint64 silences_ = 0;
    QString speakingNow_;
};

} // namespace quib
