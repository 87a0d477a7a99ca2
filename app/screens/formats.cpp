/*
 * Turns download progress, models, hardware data, voices and settings into the Spanish texts and
 * slider numbers of the screens. The functions keep no changing state, and a few build on others:
 * the status line ends with remainingLabel's text, and the download button's label wraps
 * modelSummary. The idle time travels both ways, from stored seconds to a value to a slider
 * position and back, so those four functions must agree on the range and on 0 meaning "nunca". An
 * empty optional is a normal input, with its own fallback in each function that takes one.
 */
#include "app/screens/formats.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace quib {

namespace {
// Sizes labelled "MB" are counted in these binary units: 300,000,000 bytes read as 286 MB.
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;
constexpr double kSlowShare = 0.6;
const QString kSep = QStringLiteral("  ·  ");
} // namespace

QString remainingLabel(std::optional<std::chrono::seconds> eta)
{
    if (!eta)
        return {};
    const qint64 s = eta->count();
    // The added minute keeps the text from promising too little: 119 s gives 1 + 1 = 2 min, and so
    // does 60 s.
    if (s >= 60)
        return QStringLiteral("quedan %1 min").arg(s / 60 + 1);
    // Only values under 60 get here, so it is the lower bound that matters: 0 or a negative
    // estimate reads "quedan 1 s".
    return QStringLiteral("quedan %1 s").arg(std::clamp<qint64>(s, 1, 59));
}

QString downloadStatusLine(const DlProgress& progress)
{
    const QString received = QString::number(double(progress.received) / kMiB, 'f', 0);
    QStringList parts;
    // A server that announces no size gives no share and no estimate, only what has arrived.
    if (progress.total < 1) {
        parts << received + QStringLiteral(" MB");
    } else {
        const double percent = double(progress.received) / double(progress.total) * 100.0;
        parts << QString::number(percent, 'f', 0) + QStringLiteral("%")
              << received + QStringLiteral(" de ") + QString::number(double(progress.total) / kMiB, 'f', 0) +
                     QStringLiteral(" MB");
    }
    parts << QString::number(progress.bytesPerSec / kMiB, 'f', 1) + QStringLiteral(" MB/s");
    // An empty text is not added, since join would leave a separator dangling at the end of the
    // line.
    if (const QString remaining = remainingLabel(progress.eta()); !remaining.isEmpty())
        parts << remaining;
    return parts.join(kSep);
}

std::optional<double> downloadFraction(const std::optional<DlProgress>& progress)
{
    // Also guards the division below against a total of zero.
    if (!progress || progress->total <= 0)
        return std::nullopt;
    // Stays within the bar's range even if more arrives than was announced; 150 of 200 gives 0.75.
    return std::clamp(double(progress->received) / double(progress->total), 0.0, 1.0);
}

QString voiceLabel(const Voice& voice)
{
    // Works on a copy, because replace changes the string in place: "es-ES" is looked up as
    // "es_ES".
    const QLocale locale(QString(voice.locale).replace(QLatin1Char('-'), QLatin1Char('_')));
    // The toolkit names languages only in their own words, and with their country ("español de
    // España"): the few a voice list holds are named here.
    static const QHash<QLocale::Language, QString> kLanguages{
        {QLocale::Spanish, QStringLiteral("Español")},  {QLocale::English, QStringLiteral("Inglés")},
        {QLocale::Catalan, QStringLiteral("Catalán")},  {QLocale::Basque, QStringLiteral("Euskera")},
        {QLocale::Galician, QStringLiteral("Gallego")}, {QLocale::Portuguese, QStringLiteral("Portugués")},
        {QLocale::French, QStringLiteral("Francés")},   {QLocale::Italian, QStringLiteral("Italiano")},
        {QLocale::German, QStringLiteral("Alemán")}};
    // QLocale falls back to the C locale for a name it does not know. The voice then keeps its
    // full name, any "+" part included, followed by its raw locale.
    if (locale.language() == QLocale::C)
        return voice.name + QStringLiteral(" (") + voice.locale + QLatin1Char(')');
    QString place = kLanguages.value(locale.language(), locale.nativeLanguageName());
    // QLocale assumes a country for a bare language such as "es"; only a country that the voice
    // itself states is shown.
    if (voice.locale.contains(QLatin1Char('-'))) {
        // The country in Spanish where Spanish has a locale for it ("Estados Unidos").
        const QLocale inSpanish(QLocale::Spanish, locale.territory());
        // When Spanish has no locale for the country, QLocale picks another territory, which the
        // comparison detects. So en-US gives "Inglés (Estados Unidos)", but fr-FR gives "Francés
        // (France)".
        place += QStringLiteral(" (") +
                 (inSpanish.territory() == locale.territory() ? inSpanish.nativeTerritoryName()
                                                              : locale.nativeTerritoryName()) +
                 QLatin1Char(')');
    }

    // Split at the first plus only: "A+B+C" has the base "A" and the variant "B+C"; without a plus
    // the variant is empty.
    const QString base = voice.name.section(QLatin1Char('+'), 0, 0).trimmed();
    const QString variant = voice.name.section(QLatin1Char('+'), 1).trimmed();
    // The speech service names its voices by language, in English: those words are replaced.
    const bool namedByLanguage = base.startsWith(QLocale::languageToString(locale.language()), Qt::CaseInsensitive);
    QString label = namedByLanguage ? place : base + QStringLiteral(" · ") + place;
    if (!variant.isEmpty())
        label += QStringLiteral(" · ") + variant;
    return label;
}

QString hardwareLine(const std::optional<SystemInfo>& info, const ModelSpec& recommended)
{
    const QString chip = info ? info->chip : QStringLiteral("buen aspecto");
    const QString memory = info ? QString::number(std::lround(info->memoryGb)) : QStringLiteral("?");
    // Without a processor name the line would call the computer by its own name twice.
    const QString has = chip == SystemInfo::unknownChip() ? QString() : chip + QStringLiteral(" y ");
    return QStringLiteral("Tu ordenador tiene ") + has + memory + QStringLiteral(" GB de memoria. Te recomiendo «") +
           recommended.name + QStringLiteral("».");
}

bool isSlow(const ModelSpec& model, const std::optional<SystemInfo>& info)
{
    // With 8 GB of memory the limit is 4.8: a file of 5 GiB is slow, one of 4.5 is not.
    return info && double(model.sizeBytes) / kGiB > kSlowShare * info->memoryGb;
}

QString speedLine(const std::optional<ModelSpeed>& speed)
{
    if (!speed)
        return {};
    // Rounded before the tests below, so 0.4 reads as less than one word, while 0.5 and 1.4 both
    // read "~1 palabra/s", in the singular.
    const long words = std::lround(speed->wordsPerSec());
    if (words < 1)
        return QStringLiteral("en tu equipo: menos de 1 palabra/s");
    return QStringLiteral("en tu equipo: ~%1 %2/s")
        .arg(words)
        .arg(words == 1 ? QStringLiteral("palabra") : QStringLiteral("palabras"));
}

QString downloadButtonLabel(const ModelSpec& model)
{
    return QStringLiteral("Descargar ") + modelSummary(model);
}

QString modelSummary(const ModelSpec& model)
{
    return model.name + QStringLiteral(" · ") + model.sizeLabel();
}

QString idleLabel(int idleSleepSec)
{
    QString duration;
    if (idleSleepSec == 0)
        duration = QStringLiteral("nunca");
    else if (idleSleepSec < 60)
        duration = QStringLiteral("%1 s").arg(idleSleepSec);
    else
        duration = QStringLiteral("%1 min").arg(idleSleepSec / 60);
    return QStringLiteral("Dormirse tras: ") + duration + QStringLiteral(" sin hablarle");
}

double idleSliderValue(int idleSleepSec)
{
    const double shown = idleSleepSec == 0 ? kIdleSliderMax : double(idleSleepSec);
    return std::clamp(shown, kIdleSliderMin, kIdleSliderMax);
}

double idleSliderPositionValue(int position)
{
    const int i = std::clamp(position, 0, kIdleSliderSteps);
    // Multiplying before dividing makes position 19 exactly 601, which idleFromSlider stores as 0.
    // Position 18 is about 570.9, so no other position means "nunca".
    return kIdleSliderMin + i * (kIdleSliderMax - kIdleSliderMin) / kIdleSliderSteps;
}

int idleSliderPosition(double value)
{
    const double step = (kIdleSliderMax - kIdleSliderMin) / kIdleSliderSteps;
    // Nearest position, not the one below: for 300 s, 270 / 30.05 is about 8.98, so position 9.
    // Its value, about 300.5, is stored as 300 again.
    return std::clamp(int(std::lround((value - kIdleSliderMin) / step)), 0, kIdleSliderSteps);
}

int idleFromSlider(double value)
{
    return value > 600 ? 0 : int(std::lround(value));
}

int pitchSliderValue(double voiceCents)
{
    // Clamped before the conversion, so the result fits an int. The steps of 50 are not applied
    // here: 130.4 gives 130.
    return int(std::lround(std::clamp(voiceCents, 0.0, 1200.0)));
}

} // namespace quib
