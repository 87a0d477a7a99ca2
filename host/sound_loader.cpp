/*
 * Loads the sound library at run time and returns the SoundModule that its factory function makes.
 * When the library or that function cannot be found, the reason is logged and a fallback module is
 * returned, so callers use the same interfaces either way. The fallback's objects answer with
 * empty lists, false or "denied", and its speech listener reports an error once started.
 */
#include "host/layout/install_layout.h"
#include "host/permissions.h"
#include "host/sound/sound_output.h"
#include "host/sound_module.h"
#include "host/speech/audio_input_source.h"
#include "host/speech/input_level.h"
#include "host/speech/speech_listener.h"
#include "log/log_file.h"

#include <QLibrary>
#include <QTimer>

namespace quib::host {

namespace {

// Without the module: no sound, no input, no listening; the app is told so where it asks.
class NoSoundOutput final : public SoundOutput {
public:
    // The callback still runs once, inside the call, as SoundOutput promises.
    void playFile(const QString&, float, std::function<void(bool)> opened) override { opened(false); }
    void playSound(const QString&) override {}
    QList<PlayingSound> playingFiles() const override { return {}; }
    QList<QUrl> namedPlaying() const override { return {}; }
};

class NoAudioInputs final : public AudioInputSource {
public:
    QList<AudioInput> inputs() const override { return {}; }
    void setOnChanged(std::function<void(const QList<AudioInput>&)>) override {}
};

class NoInputLevel final : public InputLevel {
public:
    void setOnLevel(LevelCallback) override {}
    bool start(const QByteArray&) override { return false; }
    void stop() override {}
};

class NoSpeechListener final : public SpeechListener {
public:
    void setEventCallback(EventCallback callback) override { callback_ = std::move(callback); }
    // Told from the event loop, as a real capture tells its failures.
    void start(const QString&, const QByteArray&) override
    {
        // The lambda holds a copy of the callback rather than this, so the listener may be gone
        // before the timer fires. A callback set after start() does not receive this error.
        QTimer::singleShot(0, [callback = callback_] {
            if (callback)
                callback(QStringLiteral("error"), kUnavailable);
        });
    }
    void stop() override {}
    // Permissions::status() gives "microphone" and "speech" no undecided state, so having no sound
    // module maps to "denied" here too.
    QString microphoneStatus() const override { return Permissions::kDenied; }
    QString speechStatus() override { return Permissions::kDenied; }

private:
    EventCallback callback_;
};

class NoSoundModule final : public SoundModule {
public:
    std::unique_ptr<SoundOutput> makeSoundOutput() override { return std::make_unique<NoSoundOutput>(); }
    std::unique_ptr<AudioInputSource> makeAudioInputs() override { return std::make_unique<NoAudioInputs>(); }
    std::unique_ptr<InputLevel> makeInputLevel() override { return std::make_unique<NoInputLevel>(); }
    std::unique_ptr<SpeechListener> makeSpeechListener() override { return std::make_unique<NoSpeechListener>(); }
};

} // namespace

std::unique_ptr<SoundModule> loadSoundModule()
{
    return loadSoundModule(InstallLayout::ofProgram().libraryPath(QStringLiteral("libquib_sound.so")));
}

std::unique_ptr<SoundModule> loadSoundModule(const QString& libraryPath)
{
    // QLibrary's destructor does not unload the library, so its code stays mapped after this local
    // object goes.
    QLibrary library(libraryPath);
    // resolve() loads the library first if needed, so a missing file and a missing symbol both end
    // as null here, with errorString() telling them apart.
    const auto make = reinterpret_cast<QuibNewSoundModule*>(library.resolve("quib_sound_new"));
    if (!make) {
        LogFile::write(u"sonido", QStringLiteral("El sonido de Quib no está disponible: ") + library.errorString());
        return std::make_unique<NoSoundModule>();
    }
    // Never unloaded: what it makes lives in its code.
    return std::unique_ptr<SoundModule>(make());
}

} // namespace quib::host
