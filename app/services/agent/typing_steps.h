#pragma once

#include <QString>

#include <vector>

namespace quib {

// One step of typing a text: a run of plain text, or a key the text stands for (a line
// break is the Return key, a tab the Tab key), which goes as a key press and never as text.
struct TypingStep {
    QString text; // empty for a key
    QString key;  // "return" or "tab"; empty for text
    bool operator==(const TypingStep&) const = default;
};

// The steps that type `text` in order. "\r\n", "\n" and a lone "\r" are each one Return.
std::vector<TypingStep> typingSteps(const QString& text);

// Whether typing `text` presses keys as well.
bool typingPressesKeys(const QString& text);

} // namespace quib
