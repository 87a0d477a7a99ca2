#include "app/services/tts/tts.h"

#include "app/services/native.h"
#include "app/services/settings.h"

#include <algorithm>

namespace quib {

namespace {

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

} // namespace

Tts::Tts(Settings& settings, std::unique_ptr<SpeechEngine> plugin) : settings_(settings), plugin_(std::move(plugin)) {}

Tts::~Tts() = default;

QCoro::Task<> Tts::init()
{
    if (ready_)
        co_return;
    co_await plugin_->awaitSpeakCompletion(true);
    co_await apply();
    ready_ = true;
}

QCoro::Task<std::vector<Voice>> Tts::voices()
{
    const QVariant answer = co_await plugin_->voices();
    std::vector<Voice> out;
    if (answer.typeId() != QMetaType::QVariantList)
        co_return out;
    for (const QVariant& entry : answer.toList()) {
        const QVariantMap map = entry.toMap();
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
    co_await _pickDefaultVoice();
    co_await plugin_->setLanguage(settings_.voiceLocale);
    if (!settings_.voiceName.isEmpty()) {
        QVariantMap voice;   // built apart: g++ 12 cannot keep a braced list alive across co_await
        voice.insert(QStringLiteral("name"), settings_.voiceName);
        voice.insert(QStringLiteral("locale"), settings_.voiceLocale);
        co_await plugin_->setVoice(voice);
    }
    co_await plugin_->setSpeechRate(settings_.speechRate);
    co_await plugin_->setPitch(settings_.speechPitch);
}

QCoro::Task<> Tts::speak(QString text)
{
    if (!settings_.speak || text.trimmed().isEmpty())
        co_return;
    co_await init();
    co_await _pickDefaultVoice();
    const bool spoken = co_await Native::speakQuib(text, settings_.voiceLocale, settings_.voiceName,
                                                   settings_.voiceCents, settings_.speechRate);
    if (!spoken)
        co_await plugin_->speak(text);
}

} // namespace quib
