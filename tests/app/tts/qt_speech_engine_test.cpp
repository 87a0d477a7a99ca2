// The text-to-speech plug-in on Qt Speech with the real speech-dispatcher underneath.
#include "app/services/native.h"
#include "app/services/settings.h"
#include "app/services/tts/qt_speech_engine.h"
#include "app/services/tts/tts.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/memory_preferences.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quib;
using quib::test::runTask;

TEST(QtSpeechEngine, MapsThePlugInScalesOntoQts)
{
    const struct {
        double in, rate, pitch;
    } cases[] = {{0.5, 0.0, -1.0}, {0.0, -1.0, -1.0}, {1.0, 1.0, 0.0}, {0.52, 0.04, -0.96},
                 {1.4, 1.0, 0.4},  {2.0, 1.0, 1.0},   {3.0, 1.0, 1.0}, {0.75, 0.5, -0.5}};
    for (const auto& c : cases) {
        EXPECT_NEAR(QtSpeechEngine::qtRate(c.in), c.rate, 1e-9) << c.in;
        EXPECT_NEAR(QtSpeechEngine::qtPitch(c.in), c.pitch, 1e-9) << c.in;
    }
}

TEST(QtSpeechEngine, ListsSpeechDispatcherVoicesAndSpeaksAsTheFallback)
{
    test::MemoryPreferences store;
    Settings settings(store);
    settings.load();
    test::FakeHost host;
    host.answer("speakQuib", false);
    Native::attach(host.appEnd());
    Native::init();
    const auto clock = makeSystemClock();
    Tts tts(settings, makeQtSpeechEngine(), *clock);

    // A speech-dispatcher started cold on a busy machine may answer after Quib stops waiting;
    // its late answer frees the voice again, and a later listing gets the voices.
    std::vector<Voice> voices;
    for (int attempt = 0; attempt < 10 && voices.empty(); ++attempt) {
        if (attempt > 0) {
            QEventLoop pause;
            QTimer::singleShot(1000, &pause, &QEventLoop::quit);
            pause.exec();
        }
        voices = runTask(tts.voices(), std::chrono::seconds(60));
    }
    ASSERT_FALSE(voices.empty()) << "speech-dispatcher lists no voices";
    EXPECT_NE(std::find(voices.begin(), voices.end(), Voice{"Spanish (Spain)", "es-ES"}), voices.end());
    EXPECT_NE(std::find(voices.begin(), voices.end(), Voice{"Spanish (Spain)+Alicia", "es-ES"}), voices.end());
    for (const Voice& v : voices)
        EXPECT_TRUE(v.locale.startsWith("es-") || v.locale.startsWith("en-")) << v.locale.toStdString();

    settings.voiceName = "Spanish (Spain)+Alicia";
    runTask(tts.init(), std::chrono::seconds(60));
    QElapsedTimer speaking;
    speaking.start();
    runTask(tts.speak("Hola, soy Quib y te hablo con la otra voz."), std::chrono::seconds(60));
    // speak() came back only after the sentence had been spoken aloud.
    EXPECT_GT(speaking.elapsed(), 1000);
    ASSERT_TRUE(host.last("speakQuib"));
    Native::detach();
}

// A speech service that takes the connection and never answers (hung, or not a speech service
// at all) must not hold Quib's quitting: the plug-in goes within its let-go time.
TEST(QtSpeechEngine, AServiceThatNeverAnswersDoesNotHoldTheEnd)
{
    QTemporaryDir dir;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.filePath("speechd.sock")));
    std::vector<QLocalSocket*> taken;   // kept open, never answered
    QObject::connect(&silent, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = silent.nextPendingConnection())
            taken.push_back(socket);
    });
    const QByteArray before = qgetenv("SPEECHD_ADDRESS");
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + dir.filePath("speechd.sock").toLocal8Bit());

    auto engine = std::make_unique<QtSpeechEngine>();
    // The plug-in is connecting: it has reached the service and waits for its answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !taken.empty(); }, 10000));
    QElapsedTimer ending;
    ending.start();
    engine.reset();
    EXPECT_LT(ending.elapsed(), QtSpeechEngine::kLetGoMs + 2000);
    if (before.isNull())
        qunsetenv("SPEECHD_ADDRESS");
    else
        qputenv("SPEECHD_ADDRESS", before);
}
