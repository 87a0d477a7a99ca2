/*
 * Turns the controller's enums into text by using each enumerator's number as an index into a
 * table of names, so every table must keep the order in which its enum declares the values.
 */
#include "app/controller/enums.h"

#include <array>

namespace quib {

namespace {
template <std::size_t N>
QString textForm(const char* type, const std::array<const char*, N>& names, int value)
{
    // at() throws std::out_of_range for a number past the table, where operator[] would read
    // beyond it.
    return QString::fromLatin1(type) + QLatin1Char('.') + QString::fromLatin1(names.at(value));
}
} // namespace

QString toString(Phase phase)
{
    static constexpr std::array names{"boot", "welcome", "model", "download", "setup", "ready"};
    return textForm("Phase", names, static_cast<int>(phase));
}

QString toString(Mood mood)
{
    static constexpr std::array names{"idle",    "talking", "thinking", "sleeping",
                                      "listening", "loading", "shocked",  "walking"};
    return textForm("Mood", names, static_cast<int>(mood));
}

QString toString(WinMode mode)
{
    static constexpr std::array names{"setup", "compact", "bubble", "input", "consent", "settings"};
    return textForm("WinMode", names, static_cast<int>(mode));
}

} // namespace quib
