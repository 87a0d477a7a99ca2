/*
 * Converts measured speeds to and from compact JSON keyed by model id. Writing and reading share
 * three field names, so renaming one on a single side makes stored entries drop out on reading.
 */
#include "app/services/model_speed.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace quib {

namespace {

// A missing field is not a double, so it fails here too. Zero passes, because a test can end
// without a speed.
bool isMeasure(const QJsonValue& value)
{
    return value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() >= 0;
}

} // namespace

QString ModelSpeed::toJson(const QMap<QString, ModelSpeed>& speeds)
{
    QJsonObject object;
    for (auto it = speeds.begin(); it != speeds.end(); ++it)
        object.insert(it.key(), QJsonObject{{QStringLiteral("promptTokensPerSec"), it->promptTokensPerSec},
                                            {QStringLiteral("tokensPerSec"), it->tokensPerSec},
                                            {QStringLiteral("wordsPerToken"), it->wordsPerToken}});
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QMap<QString, ModelSpeed> ModelSpeed::fromJson(const QString& text)
{
    QMap<QString, ModelSpeed> out;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse, or whose top level is an array, gives an empty object, so the loop
    // adds nothing.
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QJsonValue prompt = entry.value(QStringLiteral("promptTokensPerSec"));
        const QJsonValue reply = entry.value(QStringLiteral("tokensPerSec"));
        const QJsonValue words = entry.value(QStringLiteral("wordsPerToken"));
        // One bad field drops that model's whole entry; the others are still read.
        if (!isMeasure(prompt) || !isMeasure(reply) || !isMeasure(words))
            continue;
        out.insert(it.key(), ModelSpeed{prompt.toDouble(), reply.toDouble(), words.toDouble()});
    }
    return out;
}

} // namespace quib
