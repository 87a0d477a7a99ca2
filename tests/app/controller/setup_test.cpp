/*
 * Drives the controller through a new user's first start and the ways it can go wrong, with a
 * loopback server in place of the download sites. The normal path is nextWelcome() through the
 * pages, startDownload(), afterDownload() and finishSetup(); the tests read the outcome of each
 * step from the controller's public fields. Tasks get on while pumpTimers() or drainEvents() runs,
 * so a test waits for a condition and not for a fixed delay. The server belongs to the fixture and
 * not to the controller, so its request counts can be compared across a restart of the app.
 */
#include "app/services/engine/engine.h"
#include "log/log_file.h"
#include "tests/app/controller/controller_fixture.h"
#include "tests/app/engine/async_helpers.h"
#include "tests/fixtures/file_server/file_server.h"
#include "tests/support/zip_archive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace quib;
using namespace quib::test;

namespace {

// A new user's machine: no engine, no model. The release area and the model sites are a
// loopback server holding the stand-in engine archive and a speech model zip.
class Setup : public ControllerFixture {
protected:
    void SetUp() override
    {
        // The base goes first: the lines below work on c, which this class does not create itself.
        ControllerFixture::SetUp();
        removeSpeechModel();  // a new user's machine has none
        QFile archive(qEnvironmentVariable("QUIB_STANDIN_ARCHIVE"));
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
        const QByteArray bytes = archive.readAll();
        const QString asset = "llama-b12651-bin-ubuntu-x64.tar.gz";
        server.serve("/ggml-org/llama.cpp/releases/download/b12651/" + asset, Route{bytesBody(bytes)});
        // Taken from the very bytes served above, so the release entry fits whatever archive the
        // environment variable names.
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        Route release;
        release.body = bytesBody(R"({"tag_name":"b12651","assets":[{"name":")" + asset.toUtf8() +
                                 R"(","digest":"sha256:)" + digest + R"("}]})");
        release.contentType = "application/json";
        server.serve("/repos/ggml-org/llama.cpp/releases/tags/b12651", release);
        speechZip = zipOf(tempDir.path(), {"vosk-model-small-es-0.42/am/final.mdl"});
        ASSERT_FALSE(speechZip.isEmpty());
        server.serve("/vosk/models/vosk-model-small-es-0.42.zip", Route{bytesBody(speechZip)});
        // These hosts are set on the present controller only. A test that calls makeController()
        // again has to hand the speech model host over through the preferences.
        c->settings.endpoints.releaseHost = c->settings.endpoints.releaseApi =
            c->settings.endpoints.modelHost = c->settings.endpoints.speechModelHost = server.url("");
        c->settings.speak = false;
    }

    // The model file in place, complete (sparse: no bytes need to travel).
    void placeModel(const ModelSpec& spec)
    {
        const QString path = c->engine.modelFile(spec);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed ASSERT leaves this helper only, and the calling test goes on after it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The size is what counts. No test serves a body for the "lite" URL, so a download of it
        // succeeds only because the full-length file on disk is taken as it is.
        ASSERT_TRUE(file.resize(spec.sizeBytes));
    }

    void run(QCoro::Task<> task)
    {
        // The task is kept in a shared state because it may suspend many times before it is done;
        // an exception that ends it shows up as the text of failure(). A failed download does not
        // count as one: startDownload() reports it in downloadError and ends normally.
        auto state = launch(std::move(task));
        ASSERT_TRUE(pumpTimers(clock, [&] { return state->done; }, std::chrono::seconds(60)));
        ASSERT_EQ(state->failure(), "");
    }

    QTemporaryDir tempDir;
    // Kept so that a test that first answers 404 can serve the same zip later.
    QByteArray speechZip;
    FileServer server;
};

} // namespace

TEST_F(Setup, ANewUserGoesFromTheWelcomeToAGreeting)
{
    EXPECT_EQ(c->phase, Phase::welcome);
    EXPECT_EQ(window.rect, QRectF(420, 25 + 45, 600, 760));  // centred in the visible area
    for (int page = 1; page <= 4; ++page) {
        c->nextWelcome();
        EXPECT_EQ(c->welcomeStep, page);
    }
    // The pages are steps 0 to 4, so four calls reach the last one and this fifth call leaves the
    // welcome. That also makes the sound count 4 + 1 = 5.
    c->nextWelcome();
    EXPECT_EQ(c->phase, Phase::model);
    drainEvents();
    EXPECT_EQ(sounds_().count("Tink"), 5);  // "ok" at every page

    const ModelSpec lite = *modelById("lite");
    // Has to be there before startDownload(), which then fetches just the engine and the speech
    // model from the server.
    placeModel(lite);
    run(c->startDownload(lite));
    EXPECT_EQ(c->downloadError, std::nullopt);
    EXPECT_TRUE(c->downloadDone);
    EXPECT_EQ(c->downloadStatus, "¡Listo!");
    EXPECT_EQ(c->settings.modelId, "lite");
    EXPECT_TRUE(c->engine.findServer());
    EXPECT_TRUE(QFile::exists(c->engine.speechModelDir() + "/am/final.mdl"));

    c->afterDownload();
    EXPECT_EQ(c->phase, Phase::setup);
    // The blanks around the name are part of the test: it is stored and greeted without them.
    run(c->finishSetup("  Lucía  "));
    EXPECT_EQ(c->phase, Phase::ready);
    EXPECT_EQ(c->settings.name, "Lucía");
    EXPECT_TRUE(c->settings.onboarded);
    EXPECT_EQ(c->bubble, "¡Hola! Bienvenido, Lucía. ¿Qué quieres que haga para empezar?");
    EXPECT_EQ(c->winMode, WinMode::bubble);
    EXPECT_TRUE(c->engine.running());
}

TEST_F(Setup, WithoutTheSpeechModelTheSetupStillFinishesAndTheNextStartFetchesIt)
{
    const QString zipPath = "/vosk/models/vosk-model-small-es-0.42.zip";
    // Only the speech model is missing; the engine release is still served. The failure must stay
    // out of downloadError, or the user would be held up in the setup.
    server.status(zipPath, 404);
    const ModelSpec lite = *modelById("lite");
    placeModel(lite);
    run(c->startDownload(lite));
    EXPECT_EQ(c->downloadError, std::nullopt);
    EXPECT_TRUE(c->downloadDone);
    EXPECT_EQ(c->settings.modelId, "lite");
    EXPECT_FALSE(c->engine.speechModelInstalled());

    c->afterDownload();
    run(c->finishSetup("Lucía"));
    const QString notice = "Aún no puedo oírte: me falta el modelo de voz y lo volveré a descargar la próxima "
                           "vez. Mientras tanto, tócame y escríbeme.";
    // The order counts: the greeting comes first and the excuse after it, as the last two bubbles.
    EXPECT_EQ(recorded.mid(recorded.size() - 2),
              QStringList({"¡Hola! Bienvenido, Lucía. ¿Qué quieres que haga para empezar?", notice}));
    EXPECT_EQ(server.requestCount(zipPath), 1);  // not fetched again right after the setup
    EXPECT_FALSE(host.last("startSpeech"));
    EXPECT_FALSE(c->listening);
    // Said once: other starts in this run keep quiet about it.
    c->_onHotkey(2);
    ASSERT_TRUE(pumpTimers(clock, [&] { return c->poweredOff; }));
    // The same hot key works as a switch: the call before ended in poweredOff, this one brings the
    // greeting for a known user.
    c->_onHotkey(2);
    ASSERT_TRUE(pumpTimers(clock, [&] { return c->bubble.startsWith("¡Hola de nuevo"); }));
    // The start after the switch-on tries the download again (and fails: nothing served yet).
    ASSERT_TRUE(pumpTimers(clock, [&] { return server.requestCount(zipPath) == 2 && !c->speechModelFetching; }));
    EXPECT_EQ(recorded.count(notice), 1);

    // The next start of the app fetches it in the background and listens once it is there.
    server.serve(zipPath, Route{bytesBody(speechZip)});
    const int requestsBefore = server.requestCount(zipPath);
    // Must be stored before makeController(), since the new controller does not get the endpoints
    // that SetUp() put on the old one.
    preferences.values.insert("speechModelHostUrl", server.url(""));
    makeController();
    // Called again after makeController() and before init(), so that the bubbles of the new start
    // are recorded from the first one on.
    recordBubbles();
    run(c->init());
    ASSERT_TRUE(pumpTimers(clock, [&] { return c->listening; }));
    EXPECT_TRUE(c->engine.speechModelInstalled());
    EXPECT_EQ(server.requestCount(zipPath), requestsBefore + 1);
    EXPECT_TRUE(host.last("startSpeech"));
    // The switch-on above may have left the same greeting in the record, so the line after its
    // last occurrence is compared. Without any greeting lastIndexOf() gives -1, and the first
    // bubble is compared instead.
    EXPECT_EQ(recorded.mid(recorded.lastIndexOf("¡Hola de nuevo, Lucía! ¿En qué te ayudo?") + 1, 1),
              QStringList{"Aún no puedo oírte: estoy descargando mi modelo de voz. Mientras tanto, tócame y escríbeme."});
}

TEST_F(Setup, ASetupForTheOwnServerFetchesOnlyTheSpeechModelAndThatRightAway)
{
    const QString zipPath = "/vosk/models/vosk-model-small-es-0.42.zip";
    c->settings.update([&] {
        c->settings.useOwnServer = true;
        c->settings.ownServer.address = server.url("");
        c->settings.ownServer.model = "qwen-big";
    });
    run(c->finishSetup("Lucía"));
    // finishSetup() can end before the fetch does, so both the installed files and the cleared
    // flag are waited for. No startDownload() went before, so this is the first attempt; after a
    // failed one in the setup, finishSetup() does not try again.
    ASSERT_TRUE(pumpTimers(clock, [&] { return c->engine.speechModelInstalled() && !c->speechModelFetching; }));
    EXPECT_EQ(server.requestCount(zipPath), 1);
    EXPECT_FALSE(c->engine.running());
    // No look at the release list means that no local engine was even asked for.
    EXPECT_EQ(server.requestCount("/repos/ggml-org/llama.cpp/releases/tags/b12651"), 0);
}

TEST_F(Setup, WithListeningSwitchedOffTheMissingSpeechModelIsNotExcused)
{
    server.status("/vosk/models/vosk-model-small-es-0.42.zip", 404);
    const ModelSpec lite = *modelById("lite");
    placeModel(lite);
    run(c->startDownload(lite));
    // Switched off only after the failed download, so the model is really missing when
    // finishSetup() decides what to say.
    c->settings.update([&] { c->settings.listen = false; });
    c->afterDownload();
    run(c->finishSetup("Lucía"));
    EXPECT_FALSE(c->engine.speechModelInstalled());
    // Quib was told not to listen: it does not say why it cannot hear.
    for (const QString& said : recorded)
        EXPECT_FALSE(said.startsWith("Aún no puedo oírte")) << said.toStdString();
    EXPECT_FALSE(host.last("startSpeech"));
}

TEST_F(Setup, CancellingAModelChangeGoesBackToTheRunningModel)
{
    c->settings.update([&] {
        c->settings.modelId = "lite";
        c->settings.onboarded = true;
        c->settings.name = "Ana";
    });
    placeModel(*modelById("lite"));
    // Set by hand in place of a start through init(), so the model change begins from a user who
    // is already at work.
    c->phase = Phase::ready;
    // The new model's file is served slowly: a pause that is never released.
    Route slow{patternBody(modelById("balanced")->sizeBytes)};
    // The body stops after 1 << 20 = 1,048,576 bytes, which keeps the download unfinished until
    // the cancel comes.
    slow.pausesAtOffset = {1 << 20};
    server.serve(modelById("balanced")->urlPath, slow);

    // launch() and not run(): the task has to stay open while the test cancels it.
    auto change = launch(c->changeModel(*modelById("balanced")));
    ASSERT_TRUE(pumpTimers(clock, [&] { return c->downloadStatus.startsWith("Descargando"); }));
    EXPECT_EQ(c->phase, Phase::download);
    EXPECT_EQ(c->winMode, WinMode::setup);
    // The cancel comes before release(); the other way round the body could flow on and the change
    // might complete.
    c->cancelDownload();
    server.release();
    // The end of the task alone is not enough: the greeting shows that the old model's start has
    // gone through as well.
    ASSERT_TRUE(pumpTimers(clock, [&] { return change->done && c->bubble.startsWith("¡Hola de nuevo"); }));
    EXPECT_EQ(c->phase, Phase::ready);
    EXPECT_EQ(c->downloadError, std::nullopt);
    EXPECT_EQ(c->settings.modelId, "lite");
}

TEST_F(Setup, AFailedDownloadShowsItsTextAndRetriesWithANewToken)
{
    server.status(modelById("lite")->urlPath, 404);
    run(c->startDownload(*modelById("lite")));
    EXPECT_EQ(c->phase, Phase::download);
    // A sentence to act on, a stage line that no longer says work is going on, the detail logged.
    EXPECT_EQ(c->downloadError, "El servidor de descargas ha dado un error (HTTP 404). Inténtalo de nuevo más tarde.");
    EXPECT_EQ(c->downloadStatus, "No se pudo descargar Quib Ligero");
    QFile log(LogFile::userPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("[descarga] HttpException: Descarga fallida (HTTP 404)"));
    const auto firstToken = c->cancelToken;

    // The route still answers 404, so the retry can succeed only through this file.
    placeModel(*modelById("lite"));
    // The failed attempt leaves its model in downloadSpec, which is what a retry starts from.
    run(c->startDownload(*c->downloadSpec));
    EXPECT_NE(c->cancelToken, firstToken);
    EXPECT_TRUE(c->downloadDone);
    EXPECT_EQ(c->downloadError, std::nullopt);
}

TEST_F(Setup, AResetEmptiesTheFoldersButNeverFollowsALink)
{
    QTemporaryDir outside;
    QFile keep(outside.path() + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();
    const QString support = paths.appSupportDir();
    QDir().mkpath(support + "/ai/models");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(support + "/ai/models/x.gguf").open(QIODevice::WriteOnly);
    // The link sits inside the folder to be emptied and points at a folder outside it. The reset
    // must remove the link and leave its target alone.
    ASSERT_TRUE(QFile::link(outside.path(), support + "/outside-link"));
    QFile(paths.cacheDir() + "/cache.bin").open(QIODevice::WriteOnly);
    c->settings.update([&] {
        c->settings.name = "Ana";
        c->settings.onboarded = true;
        c->settings.memory = {"le gusta el té"};
    });
    c->phase = Phase::ready;
    c->settingsOpen = true;

    run(c->wipeAllData());
    // Hidden and System make leftovers count that a plain listing skips, such as dot files and
    // broken links. Without NoDotAndDotDot the entries "." and ".." would make every folder look
    // filled.
    EXPECT_TRUE(QDir(support).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(paths.cacheDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFile::exists(outside.path() + "/keep.txt"));
    // Name, onboarding and memory must be gone; these three keys are all the store may hold
    // afterwards.
    EXPECT_EQ(QStringList(preferences.values.keys()), QStringList({"speechPitch", "speechRate", "voiceV"}));
    EXPECT_EQ(c->phase, Phase::welcome);
    EXPECT_EQ(c->welcomeStep, 0);
    EXPECT_FALSE(c->settingsOpen);
    EXPECT_EQ(window.rect.size(), QSizeF(600, 760));
}

TEST_F(Setup, AResetDuringAConsentQuestionCallsItsTurnOffWithoutAnAnswer)
{
    c->phase = Phase::ready;
    // Shared pointers, because the coroutine below may still write to them after this scope has
    // moved on.
    auto answer = std::make_shared<std::optional<Consent>>();
    auto calledOff = std::make_shared<bool>(false);
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension.
    fireAndForget([](QuibController* c, auto out, auto off) -> QCoro::Task<> {
        try {
            *out = co_await c->askConsent("Firefox", "escribir");
        } catch (const TurnCancelled&) {
            *off = true;
        }
    }(c.get(), answer, calledOff));
    // Lets the question come up first; the reset has to meet a step that is already waiting.
    drainEvents();
    run(c->wipeAllData());
    drainEvents();
    EXPECT_TRUE(*calledOff);
    EXPECT_FALSE(answer->has_value());  // no answer, not even a refusal, reaches the step
    EXPECT_FALSE(c->pendingConsent);
}

namespace {

// A user who finished the setup; the speech model is what each test makes of it.
class SpeechModelTrouble : public Setup {
protected:
    // Leaves a finished setup with the speech model installed and its route still served. Each
    // test then spoils one of these before it calls restart().
    void SetUp() override
    {
        Setup::SetUp();
        const ModelSpec lite = *modelById("lite");
        placeModel(lite);
        run(c->startDownload(lite));
        c->afterDownload();
        run(c->finishSetup("Lucía"));
        preferences.values.insert("speechModelHostUrl", server.url(""));
    }
    // The next start of the app.
    void restart()
    {
        makeController();
        recordBubbles();
        run(c->init());
    }
    const QString zipPath = "/vosk/models/vosk-model-small-es-0.42.zip";
};

} // namespace

TEST_F(SpeechModelTrouble, AFailedDownloadIsToldAsSuchAndNotAsOneStillRunning)
{
    removeSpeechModel();
    server.status(zipPath, 404);
    restart();
    const QString failed = "No pude descargar mi modelo de voz. Pulsa «Descargar de nuevo» o escríbeme tocándome.";
    // Both conditions are needed: the text must be the one that stays after the fetch has ended,
    // not one shown on the way.
    ASSERT_TRUE(pumpTimers(clock, [&] { return !c->speechModelFetching && c->bubble == failed; }))
        << c->bubble.toStdString();
    EXPECT_FALSE(c->listening);
    EXPECT_EQ(c->hearingProblem, HearingProblem::speechModelNotFetched);

    // The button fetches it again; once it is there Quib listens and the note goes.
    server.serve(zipPath, Route{bytesBody(speechZip)});
    fireAndForget(c->fixHearing());
    ASSERT_TRUE(pumpTimers(clock, [&] { return c->listening; }));
    EXPECT_TRUE(c->engine.speechModelInstalled());
    EXPECT_EQ(c->hearingProblem, HearingProblem::none);
    EXPECT_NE(c->bubble, failed);
}

TEST_F(SpeechModelTrouble, AModelThatWillNotLoadIsFetchedAgainOnceByItself)
{
    ASSERT_TRUE(c->engine.speechModelInstalled());
    const int before = server.requestCount(zipPath);
    // Set before restart(), because the refusal has to meet the very first attempt to listen.
    host.answerPermissions({{"speech", "denied"}}); // the recognizer refuses the model
    restart();
    ASSERT_TRUE(pumpTimers(clock, [&] {
        return recorded.contains("Mi modelo de voz no funciona; lo vuelvo a descargar.") &&
               server.requestCount(zipPath) == before + 1 && !c->speechModelFetching;
    }));
    // Still refused after the new copy: said so, and not fetched again by itself.
    const QString still = "Mi modelo de voz sigue sin funcionar. Pulsa «Descargar de nuevo» o escríbeme tocándome.";
    ASSERT_TRUE(pumpTimers(clock, [&] { return recorded.contains(still); }));
    // A minute of virtual time would bring out a retry that sits on a timer within it.
    clock.advance(Millis(60000));
    drainEvents();
    EXPECT_EQ(server.requestCount(zipPath), before + 1);
    EXPECT_FALSE(c->listening);
    EXPECT_EQ(c->hearingProblem, HearingProblem::speechModelBroken);

    // Asked to, it tries once more; this copy loads.
    host.answerPermissions({});
    // The limit of one fetch holds for those Quib starts by itself. A request by the user goes
    // past it, hence before + 2: one automatic, one asked for.
    fireAndForget(c->fixHearing());
    ASSERT_TRUE(pumpTimers(clock, [&] { return c->listening; }));
    EXPECT_EQ(server.requestCount(zipPath), before + 2);
    EXPECT_EQ(c->hearingProblem, HearingProblem::none);
}
