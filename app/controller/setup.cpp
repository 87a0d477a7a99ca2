// Setup and model management: welcome, model download, name, model change and reset.
#include "app/controller/quib_controller.h"

#include "app/platform/fire_and_forget.h"
#include "app/platform/paths.h"
#include "app/services/agent/agent.h"
#include "app/services/engine/downloader.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/secrets/secret_store.h"
#include "app/services/settings.h"
#include "app/services/sfx.h"
#include "app/services/speed_advice.h"
#include "log/log_file.h"

#include <QDir>
#include <QFileInfo>

namespace quib {

namespace {

// Deletes everything inside `dir`, going on past failures. A link is removed itself, never
// what it points to.
void removeEntries(const QString& dir)
{
    // Hidden brings in dot files and System broken links, which the listing would otherwise leave
    // out. NoDotAndDotDot keeps the recursion from climbing into the parent.
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // isDir() is also true for a link to a folder, so the second test sends links to the plain
        // removal below.
        if (entry.isDir() && !entry.isSymLink()) {
            removeEntries(entry.absoluteFilePath());
            // rmdir takes only an empty folder, hence after the recursion; where something inside
            // could not be deleted, the folder stays too.
            QDir().rmdir(entry.absoluteFilePath());
        } else {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

} // namespace

// Steps run from 0 to 4: four calls lead from 0 to 4, and the fifth opens the model choice.
void QuibController::nextWelcome()
{
    fireAndForget(Sfx::play(QStringLiteral("ok")));
    if (welcomeStep > 3)
        phase = Phase::model;
    else
        ++welcomeStep;
    notifyListeners();
}

// Works before the hardware is known too: a default SystemInfo then takes its place.
ModelSpec QuibController::recommended() const
{
    return lighterWhenSlow(sysInfo.value_or(SystemInfo{}).recommend(), settings.modelSpeeds);
}

// Runs the stages in order: engine, speech model, model file, speed measurement. A failure keeps
// the download phase and sets downloadError; a cancel leaves the phase.
QCoro::Task<> QuibController::startDownload(ModelSpec spec)
{
    downloadSpec = spec;
    phase = Phase::download;
    progress.reset();
    downloadError.reset();
    downloadDone = false;
    downloadStatus = QStringLiteral("Preparando el motor de IA…");
    // Each download gets its own token. cancelDownload reaches it through the member, while the
    // local copy keeps this run on its own token if a later download replaces the member.
    const auto token = std::make_shared<CancelToken>();
    cancelToken = token;
    notifyListeners();

    // What the stage line says once a failure has stopped the work.
    QString stopped = QStringLiteral("No se pudo preparar el motor de IA");
    try {
        co_await engine.stop();
        SystemInfo info;
        if (sysInfo)
            info = *sysInfo;
        else
            info = co_await SystemInfo::detect(platform_.probes);
        const auto onEngineProgress = [this](const DlProgress& p) {
            progress = p;
            downloadStatus = QStringLiteral("Preparando el motor de IA…");
            notifyListeners();
        };
        co_await engine.ensureEngine(info, onEngineProgress, token);
        // Listening needs the recognizer's model; it comes under the same stage line. Typing
        // works without it, so a failure only leaves it for the next start.
        try {
            co_await engine.ensureSpeechModel(onEngineProgress, token);
        } catch (const DownloadCancelled&) {
            // A cancel must end the whole download, not just skip the speech model, so it goes on
            // to the outer handler.
            throw;
        } catch (const std::exception& error) {
            LogFile::write(u"app", QStringLiteral("El modelo de voz no se pudo instalar: ") + textFormOf(error));
        }
        progress.reset();
        // From here on a failure is reported as the model's, no longer as the engine's.
        stopped = QStringLiteral("No se pudo descargar %1").arg(spec.name);
        downloadStatus = QStringLiteral("Descargando %1…").arg(spec.name);
        notifyListeners();
        const QString path = engine.modelFile(spec);
        const QString url = spec.url(settings.endpoints.modelHost);
        const auto onModelProgress = [this](const DlProgress& p) {
            progress = p;
            notifyListeners();
        };
        co_await downloadFile(clock(), url, path, token, onModelProgress, spec.sizeBytes, spec.sha256);
        // Saved only once the file has arrived: a cancel or failure before this leaves the earlier
        // model configured.
        settings.update([&] { settings.modelId = spec.id; });
        progress.reset();
        downloadStatus = QStringLiteral("Midiendo la velocidad de tu equipo…");
        notifyListeners();
        co_await _measureSpeed(spec);
        // The measurement is not given the token, so a cancel made while it runs is noticed only
        // here.
        if (token->cancelled())
            throw DownloadCancelled();
        downloadDone = true;
        downloadStatus = QStringLiteral("¡Listo!");
        fireAndForget(Sfx::play(QStringLiteral("hello")));
        notifyListeners();
    } catch (const DownloadCancelled&) {
        downloadError.reset();
        // With a model configured there is an assistant to go back to. The engine was stopped
        // above, so the runtime has to start again.
        if (!settings.modelId.isEmpty()) {
            phase = Phase::ready;
            fireAndForget(_startRuntime(false));
        } else {
            phase = Phase::model;
        }
        notifyListeners();
    } catch (const std::exception& error) {
        downloadError = reportFailure(u"descarga", error);
        downloadStatus = stopped;
        notifyListeners();
    }
}

// Only marks the token; the phase changes when startDownload catches the resulting
// DownloadCancelled.
void QuibController::cancelDownload()
{
    if (cancelToken)
        cancelToken->cancel();
}

// The speed measurement left the engine stopped, so a model change ends with a fresh runtime
// start. In a first setup the name comes next, and finishSetup starts the runtime.
void QuibController::afterDownload()
{
    if (settings.onboarded) {
        phase = Phase::ready;
        notifyListeners();
        fireAndForget(_startRuntime(false));
    } else {
        phase = Phase::setup;
        notifyListeners();
    }
}

void QuibController::leaveDownload()
{
    if (settings.onboarded) {
        phase = Phase::ready;
        notifyListeners();
        fireAndForget(_startRuntime(false));
        return;
    }
    phase = Phase::model;
    notifyListeners();
}

void QuibController::pickOwnServer()
{
    phase = Phase::ownServer;
    notifyListeners();
}

void QuibController::leaveOwnServer()
{
    phase = Phase::model;
    notifyListeners();
}

void QuibController::ownServerChosen()
{
    // The caller saves the settings first; without the saved choice the call is ignored.
    if (!settings.useOwnServer)
        return;
    fireAndForget(Sfx::play(QStringLiteral("hello")));
    phase = Phase::setup;
    notifyListeners();
}

QCoro::Task<> QuibController::finishSetup(QString name)
{
    // Saved before the runtime starts, so the setup counts as completed even when the engine then
    // fails to start.
    settings.update([&] {
        settings.name = name.trimmed();
        settings.onboarded = true;
    });
    phase = Phase::ready;
    notifyListeners();
    co_await _startRuntime(true);
}

// The old model stays configured until startDownload has the new file, so a cancel before that
// returns to it.
QCoro::Task<> QuibController::changeModel(ModelSpec spec)
{
    settingsOpen = false;
    co_await engine.stop();
    winMode.reset();
    co_await _win(WinMode::setup);
    co_await startDownload(spec);
}

QCoro::Task<> QuibController::wipeAllData()
{
    // Whatever could act during the awaits below is stopped first: the turn, then the timers that
    // would start a walk or a nap.
    stopTurn();
    wanderTimer.reset();
    idleTimer.reset();
    // The background fetch is told to stop before the folders it could write to are emptied.
    if (speechModelToken_)
        speechModelToken_->cancel();
    speechModelToken_.reset();
    speechModelFetching = false;
    speechModelTold_ = false;
    co_await _stopListening();
    co_await engine.stop();
    // Only the contents go; the three folders themselves remain.
    for (const QString& dir : {paths().appSupportDir(), paths().cacheDir(), paths().tempDir()})
        removeEntries(dir);
    // The key may be kept in the desktop's secret service, which emptying the folders does not
    // reach.
    co_await secrets().eraseKey();
    settings.resetAll();

    phase = Phase::welcome;
    welcomeStep = 0;
    settingsOpen = false;
    poweredOff = false;
    asleep = false;
    mood = Mood::idle;
    bubble.clear();
    heard.clear();
    // A question nobody can answer any more is withdrawn: its turn ends without a word.
    if (pendingConsent) {
        // Held apart because the reset destroys the request it belongs to. The question is already
        // gone from the state when the waiting turn resumes.
        const auto completer = pendingConsent->completer;
        pendingConsent.reset();
        completer->complete(std::nullopt);
    }
    _history();
    winMode.reset();
    co_await _win(WinMode::setup);
    notifyListeners();
}

} // namespace quib

namespace quib {

// The guards are here and not in _measureSpeed, which startDownload calls directly after its own
// preparation.
QCoro::Task<> QuibController::measureSpeed()
{
    const auto model = modelById(settings.modelId);
    // The own server's speed is measured by its connection test; nothing local starts for it.
    if (!model || measuringSpeed || thinking || settings.useOwnServer)
        co_return;
    co_await _measureSpeed(*model);
}

QCoro::Task<> QuibController::_measureSpeed(ModelSpec spec)
{
    measuringSpeed = true;
    speedFailure.reset();
    notifyListeners();
    // The running server holds the configured model; any other is started for the test only.
    const bool startHere = !engine.port() || spec.id != settings.modelId || !engine.running();
    try {
        if (startHere)
            co_await engine.start(spec);
        const ModelSpeed speed = co_await engine.measureSpeed();
        // recommended() takes these speeds into account, so a new one can change the model
        // suggested later.
        settings.update([&] { settings.modelSpeeds.insert(spec.id, speed); });
    } catch (const std::exception& error) {
        // The failure ends here, so startDownload still finishes: a model that could not be
        // measured counts as downloaded.
        speedFailure = textFormOf(error);
        LogFile::write(u"app", QStringLiteral("No se pudo medir la velocidad de %1: %2").arg(spec.name, *speedFailure));
    }
    // Also reached after a failure. A server that was already running the configured model is left
    // alone, as the assistant is using it.
    if (startHere)
        co_await engine.stop();
    measuringSpeed = false;
    notifyListeners();
}

} // namespace quib
