// Listening: speech capture while Quib is free, and the permissions it needs.
#include "app/controller/quib_controller.h"

#include "app/platform/clock.h"
#include "app/platform/fire_and_forget.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/native.h"
#include "app/services/settings.h"
#include "log/log_file.h"

namespace quib {

namespace {
constexpr Millis kCommitPause{1400};
constexpr Millis kRestartDelay{450};
constexpr int kMaxSpeechErrors = 2;
} // namespace

QCoro::Task<> QuibController::_startListening()
{
    if (!settings.listen || asleep || poweredOff || phase != Phase::ready || listening || speaking ||
        settingsOpen || !engine.speechModelInstalled())
        co_return;
    const bool consentPending = pendingConsent.has_value();
    if (thinking && !consentPending)
        co_return;
    listening = true;
    if (!thinking && !consentPending)
        mood = Mood::listening;
    notifyListeners();
    co_await Native::startSpeech();
}

QCoro::Task<> QuibController::_stopListening()
{
    commitTimer.reset();
    if (listening) {
        listening = false;
        co_await Native::stopSpeech();
    }
}

QCoro::Task<> QuibController::_restartListening()
{
    co_await _stopListening();
    co_await clock().sleep(kRestartDelay);
    co_await _startListening();
}

void QuibController::_onSpeech(const SpeechEvent& event)
{
    if (!listening)
        return;
    if (event.kind == QLatin1String("partial")) {
        speechErrors = 0;
        cannotHearTold_ = cannotHearPending_ = false;
        heard = event.text;
        _activity();
        commitTimer = clock().singleShot(kCommitPause, [this] { fireAndForget(_commitHeard()); });
        notifyListeners();
    } else if (event.kind == QLatin1String("final")) {
        heard = event.text;
        fireAndForget(_commitHeard());
    } else if (event.kind == QLatin1String("ended") || event.kind == QLatin1String("error")) {
        if (event.kind == QLatin1String("error") && ++speechErrors > kMaxSpeechErrors) {
            listening = false;
            mood = Mood::idle;
            tellCannotHear();
            fireAndForget(checkPermissions(false));
            notifyListeners();
            return;
        }
        if (heard.trimmed().isEmpty())
            fireAndForget(_restartListening());
        else
            fireAndForget(_commitHeard());
    }
}

void QuibController::tellCannotHear()
{
    if (cannotHearTold_)
        return;
    // A line Quib said keeps its bubble for its full time; the problem is told when it clears.
    cannotHearPending_ = bubbleTimer && bubbleTimer->isActive();
    if (!cannotHearPending_)
        showCannotHear();
}

void QuibController::showCannotHear()
{
    bubble = QStringLiteral("No consigo oírte. Pulsa «Dar permisos» o escríbeme tocándome.");
    cannotHearTold_ = true;
    cannotHearPending_ = false;
}

QCoro::Task<> QuibController::_commitHeard()
{
    const QString text = heard.trimmed();
    heard.clear();
    co_await _stopListening();
    if (text.size() > 1)
        fireAndForget(submit(text));
    else
        co_await _startListening();
}

QCoro::Task<> QuibController::checkPermissions(bool ask)
{
    // With listening switched off nothing needs them: no question and no «Dar permisos».
    if (!settings.listen) {
        missingPermissions.clear();
        notifyListeners();
        co_return;
    }
    QStringList statuses;
    for (const QString& kind : {QStringLiteral("microphone"), QStringLiteral("speech")}) {
        QString status = co_await Native::permission(kind);
        if (ask && status == QLatin1String("notDetermined"))
            status = co_await Native::requestPermission(kind);
        statuses << status;
    }
    QStringList missing;
    if (statuses[0] != QLatin1String("granted"))
        missing << QStringLiteral("Micrófono");
    if (statuses[1] != QLatin1String("granted"))
        missing << QStringLiteral("Reconocimiento de voz");
    // Without its model the recognizer is refused by the host; no permission would help, and
    // Quib says why itself (_whileSpeechModelMissing).
    if (!engine.speechModelInstalled())
        missing.removeAll(QStringLiteral("Reconocimiento de voz"));
    missingPermissions = missing;
    if (!missing.isEmpty() && ask)
        bubble = QStringLiteral("Para oírte necesito el permiso de %1. Pulsa «Dar permisos».")
                     .arg(missing.join(QStringLiteral(" y ")));
    notifyListeners();
    if (missing.isEmpty() && ask)
        co_await _startListening();
}

QCoro::Task<> QuibController::_whileSpeechModelMissing(bool fetch)
{
    if (engine.speechModelInstalled())
        co_return;
    if (fetch && !speechModelFetching)
        fireAndForget(_fetchSpeechModel());
    if (speechModelTold_)
        co_return;
    speechModelTold_ = true;
    const QString line = speechModelFetching
                             ? QStringLiteral("Aún no puedo oírte: estoy descargando mi modelo de voz. "
                                              "Mientras tanto, tócame y escríbeme.")
                             : QStringLiteral("Aún no puedo oírte: me falta el modelo de voz y lo volveré "
                                              "a descargar la próxima vez. Mientras tanto, tócame y escríbeme.");
    co_await say(line);
}

QCoro::Task<> QuibController::_fetchSpeechModel()
{
    speechModelFetching = true;
    const auto token = std::make_shared<CancelToken>();
    speechModelToken_ = token;
    notifyListeners();
    try {
        co_await engine.ensureSpeechModel({}, token);
    } catch (const std::exception& error) {
        LogFile::write(u"app", QStringLiteral("El modelo de voz no se pudo instalar: ") + textFormOf(error));
    }
    if (speechModelToken_ == token)
        speechModelFetching = false;
    if (token->cancelled())
        co_return;
    notifyListeners();
    if (engine.speechModelInstalled())
        co_await checkPermissions(true);   // listens from now on when the permissions allow it
}

QCoro::Task<> QuibController::grantPermissionsNow()
{
    co_await checkPermissions(true);
    if (!missingPermissions.isEmpty())
        openSettings(SettingsPlace::permissions);
}

} // namespace quib
