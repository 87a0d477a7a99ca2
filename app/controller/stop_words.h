#pragma once

#include <QString>

namespace quib {

// Whether `heard` is only words that stop Quib ("para", "basta", "calla", "cállate",
// "silencio", "stop"), once or repeated, whatever the case, accents and punctuation.
bool isStopWord(const QString& heard);

// Whether `heard` is most likely Quib's own voice coming back through the microphone: nearly
// all its words appear, in order, in `saying` (what Quib is saying at that moment).
bool isOwnVoice(const QString& heard, const QString& saying);

} // namespace quib
