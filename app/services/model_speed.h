#pragma once

#include <QMap>
#include <QString>

namespace quib {

// How fast a model runs on this machine, as measured on the running server.
struct ModelSpeed {
    // Reading the prompt, in tokens per second.
    double promptTokensPerSec = 0;
    // Writing the reply, in tokens per second; 0 when not one token came within the test.
    double tokensPerSec = 0;
    // Words of ordinary Spanish text per token of the model's vocabulary.
    double wordsPerToken = 0;

    double wordsPerSec() const { return tokensPerSec * wordsPerToken; }

    // The stored form: a JSON object of measurements by model id. Entries that do not read
    // as measurements are left out; a text that is no such object gives an empty map.
    static QString toJson(const QMap<QString, ModelSpeed>& speeds);
    static QMap<QString, ModelSpeed> fromJson(const QString& text);
};

} // namespace quib
