/*
 * These tests drive SpeechCapture and VoskBackend on a live Qt event loop and check which events
 * reach the app. A microphone is either absent or the monitor of a private PulseAudio null sink;
 * recognition comes from a scripted FakeBackend, from model files that cannot load, or from an
 * installed Spanish model. Events records each (kind, text) pair in order, so most checks compare
 * the whole list and an extra or misplaced event fails them. A waitUntil whose condition is
 * constantly false simply lets the loop run that long, which gives unwanted late events time to
 * show up.
 */
#include "host/speech/speech_capture.h"
#include "host/speech/vosk_backend.h"
#include "tests/fakes/fake_clock.h"
#include "tests/host/speech/speech_fixtures.h"
#include "tests/host/voice/null_sink.h"

#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

using namespace quib::host;
using quib::test::FakeBackend;
using quib::test::NullSink;
using quib::test::Playback;
using quib::test::waitUntil;

namespace {

using Event = std::pair<QString, QString>;

struct Events {
    std::vector<Event> list;
    bool insideCall = false;     // set while start()/stop() run
    bool deliveredInside = false;

    // The returned closure holds a pointer to this object, so the object must stay where it is
    // while the callback can still be called.
    SpeechCapture::EventCallback callback()
    {
        return [this](const QString& kind, const QString& text) {
            deliveredInside |= insideCall;
            list.emplace_back(kind, text);
        };
    }
    int count(const QString& kind) const
    {
        return int(std::count_if(list.begin(), list.end(), [&](const Event& e) { return e.first == kind; }));
    }
};

// Creates the missing parent folders first. A failed open ends only this helper: the failure is
// recorded, but the calling test carries on.
void makeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Loudness as a fraction of 16-bit full scale: a block whose samples are all 328 gives 328 /
// 32768, about 0.01. An empty block gives 0 instead of dividing by zero.
double rms(const qint16* s, qsizetype n)
{
    double e = 0;
    for (qsizetype i = 0; i < n; ++i)
        e += double(s[i]) * s[i];
    return n ? std::sqrt(e / double(n)) / 32768.0 : 0;
}

// Answers like a recogniser that knows one word per 0.4 s of sound and ends an utterance after
// 0.5 s of quiet following it.
FakeBackend::Answer wordsByLoudness()
{
    // Held by shared pointer so the counts outlive this function and copies of the closure keep
    // counting together.
    auto state = std::make_shared<std::pair<qint64, qint64>>(0, 0);   // loud samples, quiet after
    return [state](const qint16* s, qsizetype n) {
        const QStringList words{"abre", "el", "navegador", "por", "favor", "ahora", "mismo"};
        // Any loud block resets the quiet count, so short pauses between words do not add up to an
        // end. Quiet before the first sound is not counted at all.
        if (rms(s, n) > 0.01) {
            state->first += n;
            state->second = 0;
        } else if (state->first > 0) {
            state->second += n;
        }
        // At 16 kHz, 0.4 s is 6400 samples: 16000 loud samples give 2 words, "abre el". Fewer than
        // 6400 give an empty text, and the count stops at the length of the list.
        const int known = int(std::min<qint64>(state->first / 6400, words.size()));
        const QString text = words.mid(0, known).join(QLatin1Char(' '));
        // 8000 samples are 0.5 s. Nothing is reset afterwards, so further quiet blocks get the
        // same final answer again; passing on just one is up to the capture.
        if (state->first > 0 && state->second >= 8000)
            return RecognitionResult{RecognitionResult::Kind::final, text};
        return RecognitionResult{RecognitionResult::Kind::partial, text};
    };
}

} // namespace

TEST(SpeechCapture, WithoutAModelTellsExactlyOneUnavailableError)
{
    // Makes sure the library itself loads, so that the error seen below comes from the missing
    // model.
    ASSERT_TRUE(VoskLibrary(VoskLibrary::ofProgram()).usable())
        << "libvosk.so must sit beside the program (scripts/install-deps.sh fetches it)";
    QTemporaryDir models;
    // Both the model and the microphone are missing here. The single error expected below is the
    // one about recognition, so that problem is reported ahead of the microphone.
    SpeechCapture capture(std::make_unique<VoskBackend>(models.path()),
                          [](const QByteArray&) { return QAudioDevice(); });
    Events events;
    capture.setEventCallback(events.callback());
    events.insideCall = true;
    capture.start(QStringLiteral("es-ES"));
    events.insideCall = false;
    EXPECT_TRUE(events.list.empty());   // told from the event loop, after the call
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(events.list, (std::vector<Event>{{"error", "El reconocimiento de voz no está disponible"}}));
    EXPECT_FALSE(capture.isRunning());
    EXPECT_EQ(capture.speechStatus(), QStringLiteral("denied"));
    EXPECT_EQ(capture.microphoneStatus(), QStringLiteral("denied"));
    capture.stop();   // nothing runs: nothing happens
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(events.list.size(), 1u);
}

TEST(VoskBackend, FindsTheModelFolderOnlyForPlainLanguageTags)
{
    QTemporaryDir root;
    // A model is recognised by am/final.mdl, either directly in the language folder or one folder
    // further down, as for es-MX. The en-US folder exists but holds no model.
    makeFile(root.path() + "/es-ES/am/final.mdl", "x");
    makeFile(root.path() + "/es-MX/vosk-model-small-es-0.42/am/final.mdl", "x");
    makeFile(root.path() + "/en-US/readme.txt", "x");
    makeFile(root.path() + "/final.mdl", "x");
    // The folder lookup has to work without the library, so the path given for it does not exist.
    VoskBackend backend(root.path(), QStringLiteral("/nonexistent/libvosk.so"));
    const struct {
        QString locale;
        std::optional<QString> folder;
    } cases[] = {
        {"es-ES", root.path() + "/es-ES"},
        {"es-MX", root.path() + "/es-MX/vosk-model-small-es-0.42"},
        {"en-US", std::nullopt},
        {"fr-FR", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"../es-ES", std::nullopt},
        {"es-ES/am", std::nullopt},
        {"es_ES", std::nullopt},
    };
    // The refused tags matter: with the search one folder down, an empty tag or "." would
    // otherwise reach the es-ES model from the root itself.
    for (const auto& c : cases)
        EXPECT_EQ(backend.modelFolder(c.locale), c.folder) << c.locale.toStdString();
    // The model is there but the library is not.
    EXPECT_FALSE(backend.available(QStringLiteral("es-ES")));
}

TEST(SpeechCapture, AModelThatWillNotLoadEndsTheCaptureWithTheUnavailableError)
{
    NullSink sink;
    ASSERT_TRUE(sink.ok()) << sink.why();
    QTemporaryDir models;
    // The file is where a model is looked for, so the folder is found and the failure comes only
    // when its content is loaded.
    makeFile(models.path() + "/es-ES/am/final.mdl", "not a model");
    makeFile(models.path() + "/es-ES/conf/model.conf", "--sample-frequency=16000\n");
    SpeechCapture capture(std::make_unique<VoskBackend>(models.path()),
                          [&](const QByteArray&) { return sink.monitor(); });
    Events events;
    capture.setEventCallback(events.callback());
    EXPECT_EQ(capture.microphoneStatus(), QStringLiteral("granted"));

    capture.start(QStringLiteral("es-ES"));
    EXPECT_TRUE(capture.isRunning());   // listening while the model loads
    ASSERT_TRUE(waitUntil([&] { return !events.list.empty(); }));
    // Leaves time for a second error or an "ended", which the exact comparison would then catch.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(events.list, (std::vector<Event>{{"error", "El reconocimiento de voz no está disponible"}}));
    EXPECT_FALSE(capture.isRunning());
    EXPECT_EQ(capture.speechStatus(), QStringLiteral("denied"));

    // Asked first, the status looks granted and loading starts in the background; once that
    // has failed, a start gives up at once without opening the microphone.
    SpeechCapture asked(std::make_unique<VoskBackend>(models.path()),
                        [&](const QByteArray&) { return sink.monitor(); });
    Events later;
    asked.setEventCallback(later.callback());
    EXPECT_EQ(asked.speechStatus(), QStringLiteral("granted"));
    ASSERT_TRUE(waitUntil([&] { return asked.speechStatus() == QStringLiteral("denied"); }));
    asked.start(QStringLiteral("es-ES"));
    EXPECT_FALSE(asked.isRunning());
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(later.list, (std::vector<Event>{{"error", "El reconocimiento de voz no está disponible"}}));

    // A new copy put in its place (the app fetches one) is tried again.
    QThread::msleep(20); // a folder made later than the one that failed
    ASSERT_TRUE(QDir(models.path() + "/es-ES").removeRecursively());
    makeFile(models.path() + "/es-ES/am/final.mdl", "still not a model");
    makeFile(models.path() + "/es-ES/conf/model.conf", "--sample-frequency=16000\n");
    // The new content is just as unusable. Only the return to "granted" is checked, which shows
    // that the earlier failure is not held against the new folder.
    EXPECT_EQ(asked.speechStatus(), QStringLiteral("granted"));
}

TEST(SpeechCapture, MicrophoneProblemsAreToldAsErrors)
{
    const struct {
        const char* name;
        bool vanish;
        QString error;
    } cases[] = {
        {"no input device", false, "No hay micrófono disponible"},
        {"device gone", true, "No se pudo abrir el micrófono: el dispositivo de audio no se pudo abrir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null in the first case, which stands for having no input at all. In the second it
        // keeps describing a device that has since been removed.
        QAudioDevice device;
        NullSink sink;
        if (c.vanish) {
            ASSERT_TRUE(sink.ok()) << sink.why();
            device = sink.monitor();
            sink.unload();
            // Qt's device list is updated while the event loop runs, so wait until the removal has
            // been seen there.
            ASSERT_TRUE(waitUntil([&] { return !QMediaDevices::audioInputs().contains(device); }, 5000));
        }
        auto backend = std::make_unique<FakeBackend>();
        // The capture takes ownership of the backend, so this plain pointer may be used only while
        // the capture lives.
        FakeBackend* fake = backend.get();
        SpeechCapture capture(std::move(backend), [&](const QByteArray&) { return device; });
        Events events;
        capture.setEventCallback(events.callback());
        capture.start(QStringLiteral("es-ES"));
        waitUntil([] { return false; }, 200);
        EXPECT_EQ(events.list, (std::vector<Event>{{"error", c.error}}));
        EXPECT_FALSE(capture.isRunning());
        // A microphone failure must come before any recogniser is opened.
        EXPECT_EQ(fake->opened, 0);
    }
}

TEST(SpeechCapture, HearsWhatIsPlayedIntoTheSink)
{
    NullSink sink;
    ASSERT_TRUE(sink.ok()) << sink.why();
    auto backend = std::make_unique<FakeBackend>();
    FakeBackend* fake = backend.get();
    fake->answer = wordsByLoudness();
    SpeechCapture capture(std::move(backend), [&](const QByteArray&) { return sink.monitor(); });
    Events events;
    capture.setEventCallback(events.callback());

    const QByteArray speech = quib::test::spokenSentence(QStringLiteral("Abre el navegador, por favor, ahora mismo."));
    ASSERT_GT(speech.size(), 22050 * 2);
    capture.start(QStringLiteral("es-ES"));
    // A null sink nobody plays into hands its monitor's silence out in blocks of up to two
    // seconds; measure from when audio flows.
    ASSERT_TRUE(waitUntil([&] { return fake->samplesHeard > 0; }, 5000));
    QElapsedTimer listening;
    listening.start();
    // Taken as a baseline so that the silence delivered before the clock started is left out of
    // the rate check.
    const qint64 heardBefore = fake->samplesHeard;
    Playback playback(sink.output(), speech);
    ASSERT_TRUE(waitUntil([&] { return events.count("final") > 0; }));
    const qint64 elapsedMs = listening.elapsed();
    const double heardSec = double(fake->samplesHeard - heardBefore) / 16000.0;
    // The fake goes on answering final during the quiet, so this is when a second "final" event
    // would appear.
    waitUntil([] { return false; }, 300);

    ASSERT_GE(events.count("partial"), 2);
    EXPECT_EQ(events.count("final"), 1);   // one utterance per start
    EXPECT_EQ(events.count("ended") + events.count("error"), 0);
    // Each partial holds the whole text so far; the final one holds all of it.
    QString previous;
    // The fake answers every block, often with unchanged or empty text, so strictly growing
    // partials show that the capture drops the repeats. The final text may equal the last partial.
    for (const auto& [kind, text] : events.list) {
        EXPECT_TRUE(text.startsWith(previous)) << text.toStdString();
        if (kind == QStringLiteral("partial")) {
            EXPECT_GT(text.size(), previous.size()) << "a partial result that repeats or shrinks";
        }
        previous = text;
    }
    EXPECT_EQ(events.list.back().first, QStringLiteral("final"));
    // Three words take at least 19200 loud samples, that is 1.2 s of the played speech.
    EXPECT_GE(events.list.back().second.split(' ').size(), 3);
    // 16 kHz mono arrives at the recogniser in real time.
    EXPECT_NEAR(heardSec, elapsedMs / 1000.0, 1.0);
    EXPECT_TRUE(capture.isRunning());   // the app decides when to stop
    capture.stop();
}

TEST(SpeechCapture, RestartingOrStoppingDropsTheOldCaptureQuietly)
{
    NullSink sink;
    ASSERT_TRUE(sink.ok()) << sink.why();
    auto backend = std::make_unique<FakeBackend>();
    FakeBackend* fake = backend.get();
    // Atomic because the test thread sets it while the recogniser's worker reads it.
    std::atomic<bool> failNow{false};
    // The partial answers are empty on purpose: they must cause no event, or the empty list
    // expected at the end would not hold.
    fake->answer = [&](const qint16*, qsizetype) {
        return failNow ? RecognitionResult{RecognitionResult::Kind::error, {}}
                       : RecognitionResult{RecognitionResult::Kind::partial, {}};
    };
    SpeechCapture capture(std::move(backend), [&](const QByteArray&) { return sink.monitor(); });
    Events events;
    capture.setEventCallback(events.callback());

    // A failing recognition while running ends once with "ended".
    failNow = true;
    capture.start(QStringLiteral("es-ES"));
    ASSERT_TRUE(waitUntil([&] { return !events.list.empty(); }));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(events.list, (std::vector<Event>{{"ended", ""}}));
    // "ended" does not stop the capture; the app still has to call stop() or start().
    EXPECT_TRUE(capture.isRunning());

    // Starting again stops the old capture without an "ended" for it.
    failNow = false;
    events.list.clear();
    capture.start(QStringLiteral("es-ES"));
    EXPECT_TRUE(capture.isRunning());
    // The first start opened one recogniser, so 2 means the new one is in place. Stopping earlier
    // could leave nothing to test.
    EXPECT_TRUE(waitUntil([&] { return fake->opened == 2; }));  // the recognizer opens on its worker
    // Set before stop(), so a block still being processed yields an error, which must not surface
    // as "ended".
    failNow = true;
    capture.stop();
    const qint64 heard = fake->samplesHeard;
    waitUntil([] { return false; }, 400);
    EXPECT_TRUE(events.list.empty());
    EXPECT_FALSE(capture.isRunning());
    // 4096 samples are 0.256 s, while audio still flowing through the 400 ms wait would bring
    // about 6400.
    EXPECT_LE(fake->samplesHeard - heard, 4096);   // at most what was already on its way
}

TEST(SpeechCapture, RecognisesSpanishWithARealModelWhenOneIsInstalled)
{
    // The environment variable wins over the default model folder. Without a Spanish model in the
    // chosen place the test skips instead of failing.
    QString root = qEnvironmentVariable("QUIB_SPEECH_MODELS");
    if (root.isEmpty())
        root = SpeechCapture::defaultModelRoot();
    VoskBackend probe(root);
    if (!probe.modelFolder(QStringLiteral("es-ES")))
        GTEST_SKIP() << "no Spanish Vosk model below " << root.toStdString()
                     << " (set QUIB_SPEECH_MODELS to a folder holding es-ES/)";
    NullSink sink;
    ASSERT_TRUE(sink.ok()) << sink.why();
    SpeechCapture capture(std::make_unique<VoskBackend>(root), [&](const QByteArray&) { return sink.monitor(); });
    Events events;
    capture.setEventCallback(events.callback());
    capture.start(QStringLiteral("es-ES"));
    waitUntil([] { return false; }, 2000);   // the model loads
    Playback playback(sink.output(), quib::test::spokenSentence(QStringLiteral("Abre el navegador, por favor.")));
    ASSERT_TRUE(waitUntil([&] { return events.count("final") > 0; }, 30000));
    EXPECT_GE(events.count("partial"), 1);
    // The wording depends on the installed model, so only a text that is not blank is required.
    EXPECT_FALSE(events.list.back().second.trimmed().isEmpty());
    capture.stop();
}
