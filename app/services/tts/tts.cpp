/*
 * Speaks Quib's sentences through the host's voice, and through the system plug-in when the host
 * reports that it did not speak. speak() opens the plug-in with init(), settles a default voice
 * and then tries both in turn. Plug-in calls are awaited through waitForPlugin(), whose shared
 * stuck flag keeps later calls from waiting on one that never answered. silence() fires the
 * current interrupt, which the sentences begun before it hold, and puts a fresh one in place for
 * those that follow.
 */
#include "app/services/tts/tts.h"

#include "app/platform/fire_and_forget.h"
#include "app/platform/with_limit.h"
#include "app/services/native.h"
#include "app/services/settings.h"
#include "app/services/tts/speech_time.h"
#include "log/log_file.h"

#include <algorithm>

namespace quib {

namespace {

// In order of preference: _pickDefaultVoice() tries the first name on all voices before going on
// to the next.
const QStringList& preferredNames()
{
    static const QStringList names{
        QStringLiteral("Mónica"),    QStringLiteral("Monica"),  QStringLiteral("Paulina"),
        QStringLiteral("Marisol"),   QStringLiteral("Francisca"), QStringLiteral("Soledad"),
        QStringLiteral("Angelica"),  QStringLiteral("Ángel"),
    };
    return names;
}

bool isSpanish(const Voice& voice)
{
    return voice.locale.startsWith(QLatin1String("es"));
}

void logVoice(const QString& text)
{
    LogFile::write(u"voz", text);
}

} // namespace

Tts::Tts(Settings& settings, std::unique_ptr<SpeechEngine> plugin, Clock& clock)
    : settings_(settings), plugin_(std::move(plugin)), clock_(clock)
{
}

Tts::~Tts() = default;

QCoro::Task<> Tts::init()
{
    if (ready_)
        co_return;
    // Callers that arrive during an opening share it. They resume without an exception even when
    // it failed; only the first caller gets the error, and a later init() tries again.
    if (const auto opening = opening_) {
        co_await opening->wait();
        co_return;
    }
    const auto opening = std::make_shared<Completer<bool>>();
    opening_ = opening;
    fireAndForget(Native::prepareQuibVoice());
    try {
        const QString what = QStringLiteral("prepararse");
        co_await waitForPlugin(plugin_->awaitSpeakCompletion(true), kOpenLimit, Overdue::stuck, what);
        co_await apply();
        // Reached after a timeout too, since waitForPlugin() reports that by its result; only an
        // exception leaves the voice unopened.
        ready_ = true;
    } catch (...) {
        opening_.reset();
        opening->complete(false);
        throw;
    }
    opening_.reset();
    opening->complete(true);
}

Millis Tts::speakingLimit(const QString& text) const
{
    // A slower pace than the normal one (0.52, sent as 0.5 and above) stretches the time.
    const double slower = std::clamp(0.5 / std::max(settings_.speechRate, 0.01), 1.0, 2.0);
    // 10 units would give 550 ms and count as 2500; 100 units give 5500 ms. At rate 0.52 the
    // factor is held at 1, while at 0.25 it is 2, so the 100 units get 11000 ms plus the margin.
    const qint64 estimateMs = std::max<qint64>(2500, qint64(text.size()) * kSpeechMsPerUnit);
    return Millis(qint64(double(estimateMs) * slower)) + kSpeakMargin;
}

// False means the wait was given up, not that the call was cancelled: it may still finish later.
// An exception from a call that ends in time reaches the caller.
QCoro::Task<bool> Tts::waitForPlugin(QCoro::Task<> call, Millis limit, Overdue overdue, QString what)
{
    if (*pluginStuck_)
        co_return false;
    // Clears the stuck flag whenever the call ends, even late or by failing, so the plug-in is
    // used again. The flag is held weakly because the call may outlive this object. Everything is
    // passed as a parameter, since captures would die with the temporary lambda while the
    // coroutine is still suspended.
    auto watched = [](QCoro::Task<> t, std::weak_ptr<bool> stuck) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await std::move(t);
        } catch (...) {
            failure = std::current_exception();
        }
        if (const auto s = stuck.lock())
            *s = false;
        if (failure)
            std::rethrow_exception(failure);
    }(std::move(call), pluginStuck_);
    const bool answered = co_await withLimit(clock_, std::move(watched), limit);
    if (!answered) {
        // A slow call, such as a long sentence, is no sign of a dead plug-in and leaves it in use.
        if (overdue == Overdue::stuck)
            *pluginStuck_ = true;
        logVoice(QStringLiteral("La voz del sistema no terminó de %1 en %2 ms; sigo sin ella.")
                     .arg(what)
                     .arg(limit.count()));
    }
    co_return answered;
}

QCoro::Task<std::vector<Voice>> Tts::voices()
{
    std::vector<Voice> out;
    if (*pluginStuck_)
        co_return out;
    auto answer = std::make_shared<QVariant>();  // outlives this call if the plug-in is late
    auto listing = [](QCoro::Task<QVariant> t, std::shared_ptr<QVariant> out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    }(plugin_->voices(), answer);
    const QString what = QStringLiteral("listar sus voces");
    const bool listed = co_await waitForPlugin(std::move(listing), kListLimit, Overdue::stuck, what);
    if (!listed)
        co_return out;
    if (answer->typeId() != QMetaType::QVariantList)
        co_return out;
    for (const QVariant& entry : answer->toList()) {
        const QVariantMap map = entry.toMap();
        // "es_ES" becomes "es-ES", the form settings_.voiceLocale has and _pickDefaultVoice()
        // compares with.
        const QString locale = map.value(QStringLiteral("locale")).toString().replace(QLatin1Char('_'), QLatin1Char('-'));
        if (!locale.startsWith(QLatin1String("es")) && !locale.startsWith(QLatin1String("en")))
            continue;
        out.push_back({map.value(QStringLiteral("name")).toString(), locale});
    }
    // QString's operator< compares UTF-16 code units, not the user's collation.
    std::stable_sort(out.begin(), out.end(), [](const Voice& a, const Voice& b) { return a.name < b.name; });
    co_return out;
}

QCoro::Task<> Tts::_pickDefaultVoice()
{
    // A voice already chosen is kept. When no Spanish voice is found the name stays empty, so the
    // next speak() looks again.
    if (!settings_.voiceName.isEmpty())
        co_return;
    const std::vector<Voice> all = co_await voices();
    const Voice* chosen = nullptr;
    for (const QString& name : preferredNames()) {
        const auto it = std::find_if(all.begin(), all.end(),
                                     [&](const Voice& v) { return v.name.contains(name) && isSpanish(v); });
        if (it != all.end()) {
            chosen = &*it;
            break;
        }
    }
    if (!chosen) {
        // The voice of the locale asked for (es-ES by default) before other Spanish ones: by
        // name, a Latin-American voice would come first.
        const QString locale = settings_.voiceLocale;
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const Voice& v) { return isSpanish(v) && v.locale == locale; });
        if (it == all.end())
            it = std::find_if(all.begin(), all.end(), isSpanish);
        if (it == all.end())
            co_return;
        chosen = &*it;
    }
    settings_.voiceName = chosen->name;
    settings_.voiceLocale = chosen->locale;
}

QCoro::Task<> Tts::apply()
{
    // Goes first because it may fill in the locale and name sent below. Once one of these steps is
    // overdue, the following ones return without waiting.
    co_await _pickDefaultVoice();
    const QString what = QStringLiteral("ajustar la voz");
    co_await waitForPlugin(plugin_->setLanguage(settings_.voiceLocale), kOpenLimit, Overdue::stuck, what);
    if (!settings_.voiceName.isEmpty()) {
        QVariantMap voice;   // built apart: g++ 12 cannot keep a braced list alive across co_await
        voice.insert(QStringLiteral("name"), settings_.voiceName);
        voice.insert(QStringLiteral("locale"), settings_.voiceLocale);
        co_await waitForPlugin(plugin_->setVoice(voice), kOpenLimit, Overdue::stuck, what);
    }
    co_await waitForPlugin(plugin_->setSpeechRate(settings_.speechRate), kOpenLimit, Overdue::stuck, what);
    co_await waitForPlugin(plugin_->setPitch(settings_.speechPitch), kOpenLimit, Overdue::stuck, what);
}

QCoro::Task<> Tts::speak(QString text)
{
    if (!settings_.speak || text.trimmed().isEmpty())
        co_return;
    // Taken before the first wait, so that a silence() during the opening also cancels this
    // sentence. Reading silence_ later would give the fresh interrupt, which has not fired.
    const std::shared_ptr<Interrupt> cut = silence_;
    co_await init();
    co_await _pickDefaultVoice();
    if (cut->fired())
        co_return;
    speakingNow_ = text;
    const Millis limit = speakingLimit(text);
    // Shared with the call, which may write its answer after the limit has passed and this
    // coroutine has ended.
    auto spoken = std::make_shared<std::optional<bool>>();
    auto speaking = [](QCoro::Task<bool> call, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        *out = co_await std::move(call);
    }(Native::speakQuib(text, settings_.voiceLocale, settings_.voiceName, settings_.voiceCents, settings_.speechRate),
                                                                                         spoken);
    const std::optional<bool> ended = co_await withLimit(clock_, unlessInterrupted(std::move(speaking), cut), limit);
    if (cut->fired())
        co_return; // silence() has already put everything in its place
    if (!ended) {
        // It may still be speaking: a second voice on top would only make it worse.
        logVoice(QStringLiteral("La voz de Quib no terminó de hablar en %1 ms; sigo sin esperarla.")
                     .arg(limit.count()));
        speakingNow_.clear();
        co_return;
    }
    // A stuck plug-in would say it late, out of turn.
    if (spoken->value_or(false) || *pluginStuck_) {
        // Either the host spoke the sentence or there is no plug-in to turn to.
        speakingNow_.clear();
        co_return;
    }
    // Speaking starts only once the plug-in is open.
    const QString what = QStringLiteral("hablar");
    auto fallback = [](QCoro::Task<> call, std::shared_ptr<Interrupt> interrupt) -> QCoro::Task<> {
        co_await unlessInterrupted(std::move(call), interrupt);
    }(plugin_->speak(text), cut);
    // The extra kOpenLimit leaves room for a plug-in that is still connecting when asked to speak.
    co_await waitForPlugin(std::move(fallback), kOpenLimit + limit, Overdue::slow, what);
    if (!cut->fired())
        speakingNow_.clear();
}

void Tts::silence()
{
    ++silences_;
    speakingNow_.clear();
    // Replaced before anything is stopped: a speaker resumed by fire() may start a new sentence at
    // once, which must not hold the interrupt being fired. speakingNow_ is cleared earlier for the
    // same reason, so that the new sentence's text is not wiped.
    const std::shared_ptr<Interrupt> cut = std::exchange(silence_, std::make_shared<Interrupt>());
    plugin_->stop();
    // The host's voice stops as soon as the call arrives; the speakers waiting for it resume
    // now (possibly inside this call).
    fireAndForget(Native::stopQuibVoice());
    cut->fire();
}

} // namespace quib
