// Consent questions before Quib acts inside another application.
#include "app/controller/quib_controller.h"

#include "app/platform/fire_and_forget.h"
#include "app/services/errors.h"
#include "app/services/native.h"
#include "app/services/tts/tts.h"

#include <QRegularExpression>

namespace quib {

QCoro::Task<Consent> QuibController::askConsent(QString target, QString verb)
{
    return _ask(ConsentRequest{target, verb});
}

QCoro::Task<Consent> QuibController::confirmStep(QString target, QString verb, QString detail)
{
    return _ask(ConsentRequest{target, verb, detail, ConsentKind::confirmation});
}

QCoro::Task<Consent> QuibController::_ask(ConsentRequest request)
{
    const QString target = request.target;
    const QString verb = request.verb;
    const QString answers = request.kind == ConsentKind::standing
                                ? QStringLiteral("Di «sí», «siempre», «no» o «nunca», o pulsa un botón.")
                                : QStringLiteral("Di «sí» o «no», o pulsa un botón.");
    pendingConsent = std::move(request);
    const auto completer = pendingConsent->completer;
    bubble = QStringLiteral("¿Me das permiso para %1 «%2»? %3").arg(verb, target, answers);
    mood = Mood::idle;
    notifyListeners();
    co_await _stopListening();

    // Asked aloud alongside the wait: a tap may answer before the question ends.
    const QString question = QStringLiteral("¿Me das permiso para %1 %2?").arg(verb, target);
    fireAndForget([](QuibController* self, QString spoken,
                      std::shared_ptr<Completer<std::optional<Consent>>> asked) -> QCoro::Task<> {
        self->speaking = true;
        try {
            co_await self->tts().speak(spoken);
        } catch (...) {
            // an unspoken question still waits for its answer
        }
        self->speaking = false;
        if (self->pendingConsent && self->pendingConsent->completer == asked)
            co_await self->_startListening();
    }(this, question, completer));

    const std::optional<Consent> answer = co_await completer->wait();
    // Withdrawn by a reset, which has already put everything else in its place.
    if (!answer)
        throw TurnCancelled();
    if (pendingConsent && pendingConsent->completer == completer)
        pendingConsent.reset();
    bubble.clear();
    co_await _stopListening();
    notifyListeners();
    co_return *answer;
}

QCoro::Task<bool> QuibController::showClickTarget(QRectF boxPt)
{
    showingClickTarget = true;
    clickCalledOff_ = false;
    const std::optional<bool> shown = co_await Native::showClickFrame(boxPt);
    showingClickTarget = false;
    // A host that cannot frame the target does not stop the click.
    co_return !clickCalledOff_ && shown.value_or(true);
}

void QuibController::cancelClick()
{
    if (!showingClickTarget)
        return;
    clickCalledOff_ = true;
    fireAndForget(Native::hideClickFrame());
}

void QuibController::answerConsent(Consent consent)
{
    if (pendingConsent)
        pendingConsent->completer->complete(consent);
}

void QuibController::_answerConsentText(const QString& text)
{
    // Accented letters count as letters, so "sí" is a word and "sino" is not "si".
    static const QRegularExpression refusal(QStringLiteral("\\b(no|ahora no|mejor no)\\b"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression agreement(
        QStringLiteral("\\b(sí|si|vale|claro|adelante|ok|dale|por supuesto)\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    // A standing yes only in so many words: "siempre", "sí, siempre". Anything more ("no
    // siempre", "siempre que…") is not a yes for good.
    static const QRegularExpression alwaysOnly(QStringLiteral("^\\W*(s[ií]\\W+)?siempre\\W*$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QString lower = text.toLower();
    if (lower.contains(QStringLiteral("nunca")))
        answerConsent(Consent::never);
    else if (lower.contains(refusal))
        answerConsent(Consent::no);  // a "no" anywhere outweighs a "siempre"
    else if (lower.contains(alwaysOnly))
        answerConsent(Consent::always);
    else if (lower.contains(agreement))
        answerConsent(Consent::once);
    else
        fireAndForget(_startListening());
}

} // namespace quib
