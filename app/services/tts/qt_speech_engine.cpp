/*
 * Drives Qt's QTextToSpeech behind the plug-in interface. A helper thread creates the engine, and
 * the thread's finished signal brings it over to this object, where the stored settings are
 * applied. The setters record their value first and then call applySettings(), so they work both
 * before and after the connection. Listing and speaking go through engine(), which waits for it.
 */
#include "app/services/tts/qt_speech_engine.h"

#include <QCoroSignal>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextToSpeech>

#include <algorithm>

namespace quib {

QtSpeechEngine::QtSpeechEngine(const QString& engineName, QObject* parent)
    : QObject(parent), made_(std::make_shared<std::unique_ptr<QTextToSpeech>>())
{
    QThread* home = thread();
    // The lambda holds its own reference to made_ and touches nothing of this object, which may be
    // gone first. The move is made inside the thread because Qt lets an object be moved only from
    // the thread it lives in.
    connecting_.reset(QThread::create([made = made_, engineName, home] {
        *made = std::make_unique<QTextToSpeech>(engineName);
        (*made)->moveToThread(home);
    }));
    // With `this` as context the slot runs on this object's thread, through its event loop. tts_
    // is filled and configured before connected() wakes whoever waits in engine().
    QObject::connect(connecting_.get(), &QThread::finished, this, [this] {
        tts_ = std::move(*made_);
        applySettings();
        emit connected();
    });
    connecting_->start();
}

// Destroying a QThread that still runs aborts the program, so once the wait runs out the pointer
// is released instead.
QtSpeechEngine::~QtSpeechEngine()
{
    // Quitting does not wait on a speech service that never answers: the thread still
    // connecting to it keeps what it makes and is left to end with the process.
    if (!connecting_->wait(QDeadlineTimer(kLetGoMs)))
        (void)connecting_.release();
}

double QtSpeechEngine::qtRate(double rate)
{
    // 0 gives -1, 0.5 gives 0 and 1 gives 1; the default setting 0.52 gives 0.04.
    return std::clamp((rate - 0.5) * 2.0, -1.0, 1.0);
}

double QtSpeechEngine::qtPitch(double pitch)
{
    // Below 1 the scale spans only 0.5, hence the doubling: 0.5 gives -1, 1.4 gives 0.4 and 2
    // gives 1.
    return std::clamp(pitch >= 1.0 ? pitch - 1.0 : (pitch - 1.0) * 2.0, -1.0, 1.0);
}

QCoro::Task<QTextToSpeech*> QtSpeechEngine::engine()
{
    if (!tts_)
        co_await qCoro(this, &QtSpeechEngine::connected);
    co_return tts_.get();
}

void QtSpeechEngine::applySettings()
{
    if (!tts_)
        return;
    if (!language_.isEmpty())
        tts_->setLocale(QLocale(language_));
    if (voice_) {
        const QString locale = voice_->value(QStringLiteral("locale")).toString();
        const QString name = voice_->value(QStringLiteral("name")).toString();
        if (!locale.isEmpty() && QLocale(locale) != tts_->locale())
            tts_->setLocale(QLocale(locale));
        // Only the voices of the current locale are listed, so the locale has to be switched
        // before the name is looked up. A name that is not found skips setVoice().
        const QList<QVoice> installed = tts_->availableVoices();
        const auto it = std::find_if(installed.begin(), installed.end(), [&](const QVoice& v) { return v.name() == name; });
        if (it != installed.end())
            tts_->setVoice(*it);
    }
    if (rate_)
        tts_->setRate(qtRate(*rate_));
    if (pitch_)
        tts_->setPitch(qtPitch(*pitch_));
}

QCoro::Task<QVariant> QtSpeechEngine::voices()
{
    QTextToSpeech* tts = co_await engine();
    QVariantList out;
    if (tts->state() == QTextToSpeech::Error)
        co_return out;
    // The service lists the voices of one locale at a time.
    for (const QLocale& locale : tts->availableLocales()) {
        if (locale.language() != QLocale::Spanish && locale.language() != QLocale::English)
            continue;
        tts->setLocale(locale);
        for (const QVoice& voice : tts->availableVoices())
            out.push_back(QVariantMap{{QStringLiteral("name"), voice.name()},
                                      {QStringLiteral("locale"), voice.locale().name()}});
    }
    applySettings();   // listing moved the locale about
    co_return out;
}

QCoro::Task<> QtSpeechEngine::setLanguage(const QString& locale)
{
    language_ = locale;
    applySettings();
    co_return;
}

QCoro::Task<> QtSpeechEngine::setVoice(const QVariantMap& voice)
{
    voice_ = voice;
    applySettings();
    co_return;
}

QCoro::Task<> QtSpeechEngine::setSpeechRate(double rate)
{
    rate_ = rate;
    applySettings();
    co_return;
}

QCoro::Task<> QtSpeechEngine::setPitch(double pitch)
{
    pitch_ = pitch;
    applySettings();
    co_return;
}

QCoro::Task<> QtSpeechEngine::awaitSpeakCompletion(bool awaitCompletion)
{
    awaitCompletion_ = awaitCompletion;
    co_return;
}

QCoro::Task<> QtSpeechEngine::speak(const QString& text)
{
    const QString sentence = text;   // the caller's reference may not outlive the wait
    QTextToSpeech* tts = co_await engine();
    if (tts->state() == QTextToSpeech::Error || sentence.trimmed().isEmpty())
        co_return;
    tts->say(sentence);
    if (!awaitCompletion_)
        co_return;
    // The service reports the start and the end of speech; the end is Ready again (or Error).
    bool started = tts->state() == QTextToSpeech::Speaking;
    // A Ready that comes before any Speaking does not count as the end: Ready, Speaking, Ready
    // finishes at the second Ready. Other states, such as a pause, keep the wait going.
    for (;;) {
        const auto state = co_await qCoro(tts, &QTextToSpeech::stateChanged);
        if (state == QTextToSpeech::Speaking)
            started = true;
        else if (state == QTextToSpeech::Error || (started && state == QTextToSpeech::Ready))
            break;
    }
}

void QtSpeechEngine::stop()
{
    if (tts_)
        tts_->stop();
}

std::unique_ptr<SpeechEngine> makeQtSpeechEngine()
{
    return std::make_unique<QtSpeechEngine>();
}

} // namespace quib
