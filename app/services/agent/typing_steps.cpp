/*
 * Splits a text into runs to type and keys to press in one pass, collecting plain characters until
 * a key or the end of the text closes the run.
 */
#include "app/services/agent/typing_steps.h"

namespace quib {

std::vector<TypingStep> typingSteps(const QString& text)
{
    std::vector<TypingStep> steps;
    QString run;
    const auto press = [&](const QString& key) {
        // The pending run goes out before the key, which keeps the order: "a\tb" gives the text
        // "a", the key "tab", the text "b".
        if (!run.isEmpty())
            steps.push_back({std::exchange(run, {}), {}});
        steps.push_back({{}, key});
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            press(QStringLiteral("return"));
        } else if (c == QLatin1Char('\n')) {
            press(QStringLiteral("return"));
        } else if (c == QLatin1Char('\t')) {
            press(QStringLiteral("tab"));
        } else {
            run += c;
        }
    }
    if (!run.isEmpty())
        steps.push_back({run, {}});
    return steps;
}

bool typingPressesKeys(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\t'));
}

} // namespace quib
