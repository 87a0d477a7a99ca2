#pragma once

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/services/native.h"
#include "app/services/secrets/desktop_secret_store.h"
#include "app/services/settings.h"
#include "app/services/sfx.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/fake_speech_engine.h"
#include "tests/fakes/fake_window.h"
#include "tests/fakes/memory_preferences.h"
#include "tests/fakes/memory_secret_store.h"
#include "tests/fakes/temp_paths.h"
#include "tests/support/mac_words.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quib::test {

// A controller on fakes of every seam and a scripted host on a real channel. The host answers
// the common calls as a healthy desktop would; tests change single answers.
class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sfx::setFolder(sounds.path());  // no files: every sound is a named system sound
        Native::attach(host.appEnd());
        for (const char* method : {"setOverlay", "playSound", "startSpeech", "stopSpeech", "speakQuib",
                                   "registerHotkeys", "activate", "openSettings"})
            host.answer(method, true);
        host.answer("permissionStatus", "granted");
        host.answer("requestPermission", "granted");
        placeSpeechModel();
        makeController();
        runTask(c->init());  // subscribes to the host's events; a new user lands on the welcome
        recordBubbles();
    }

    // A new controller on the same seams and store, as at the next start of the app (init is
    // the caller's to run).
    void makeController()
    {
        drainEvents();  // host replies on their way resume the old controller while it lives
        c.reset();
        ControllerPlatform platform{clock, window, screen, preferences, paths,
                                    [this] {
                                        ++speechEnginesMade;
                                        return std::make_unique<FakeSpeechEngine>(speechLog, [this] {
                                            if (onVoiceOpen)
                                                onVoiceOpen();
                                        });
                                    }};
        platform.engineSetup.systemServers = systemServers();
        platform.secretStore = [this] { return secretStore(); };
        c = std::make_unique<QuibController>(platform);
    }
    // The controller's key store: the fixture's own in memory unless a test wants the real one.
    virtual std::unique_ptr<SecretStore> secretStore() { return std::make_unique<LentSecretStore>(secrets); }
    // The real store, kept to the test's folder, away from the keyring of whoever runs the tests.
    std::unique_ptr<SecretStore> fileSecretStore()
    {
        return makeDesktopSecretStore(clock, paths.configDir(), SecretService::never);
    }
    void recordBubbles()
    {
        QObject::connect(c.get(), &QuibController::changed, [this] {
            if (recorded.isEmpty() || recorded.back() != c->bubble)
                recorded << c->bubble;
        });
    }

    // The speech recognizer's model where the host looks for it (listening waits for it).
    void placeSpeechModel()
    {
        const QString model = paths.appSupportDir() + QStringLiteral("/ai/speech/es-ES/am/final.mdl");
        QDir().mkpath(QFileInfo(model).absolutePath());
        QFile file(model);
        file.open(QIODevice::WriteOnly);
    }
    void removeSpeechModel() { QDir(paths.appSupportDir() + QStringLiteral("/ai/speech")).removeRecursively(); }

    // Servers the engine may find outside its own folder; none unless a test brings one.
    virtual QStringList systemServers() const { return {}; }

    void TearDown() override
    {
        // Whatever a test made Quib show or say, none of it speaks of a Mac.
        QStringList heard = speechLog;
        for (const auto& call : host.calls)
            if (call.method == QLatin1String("speakQuib"))
                heard << call.arguments[QStringLiteral("text")].toString().value_or(QString());
        EXPECT_EQ(macWordsIn(recorded + heard), QStringList());
        drainEvents();  // host replies still on their way resume the controller while it lives
        c.reset();
        Native::detach();
        drainEvents();
    }

    // Requests that reached a turn, in order (a turn shows its request in curly quotes).
    QStringList submitted() const
    {
        QStringList out;
        for (const QString& b : recorded)
            if (b.startsWith(QStringLiteral("“")))
                out << b.mid(1, b.size() - 2);
        return out;
    }

    QStringList sounds_() const
    {
        QStringList out;
        for (const auto& call : host.calls)
            if (call.method == QLatin1String("playSound"))
                out << *call.arguments[QStringLiteral("name")].toString();
        return out;
    }

    FakeClock clock;
    FakeWindowManager window;
    FakeScreenInfo screen;
    MemoryPreferences preferences;
    MemorySecretStore secrets;
    TempPaths paths;
    QTemporaryDir sounds;
    FakeHost host;
    QStringList speechLog;
    std::function<void()> onVoiceOpen;  // called when the system voice is opened
    int speechEnginesMade = 0;          // system voices made (each starts the speech service)
    QStringList recorded;  // every bubble shown, in order
    std::unique_ptr<QuibController> c;
};

} // namespace quib::test
