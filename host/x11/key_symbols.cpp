/*
 * Turns key names, modifier names and text into X keysyms. Names are looked up in two fixed
 * tables, built on first use and only read afterwards. Text takes two steps: typingChunks() cuts
 * it into groups of code points, and keysymOfCodePoint() maps one code point to its symbol.
 * Unknown names give an empty optional.
 */
#include "host/x11/key_symbols.h"

#include <QHash>

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>

namespace quib {

namespace {

constexpr unsigned long kUnicodeKeysymBase = 0x1000000;

const QHash<QString, unsigned long>& keyTable()
{
    // Keys must be lower case: keysymOfKeyName() lowers the name before the lookup, so other
    // entries would never match.
    static const QHash<QString, unsigned long> table = [] {
        QHash<QString, unsigned long> t{
            {QStringLiteral("return"), XK_Return}, {QStringLiteral("enter"), XK_Return},
            {QStringLiteral("tab"), XK_Tab},       {QStringLiteral("space"), XK_space},
            {QStringLiteral("delete"), XK_BackSpace},
            {QStringLiteral("escape"), XK_Escape}, {QStringLiteral("esc"), XK_Escape},
            {QStringLiteral("left"), XK_Left},     {QStringLiteral("right"), XK_Right},
            {QStringLiteral("down"), XK_Down},     {QStringLiteral("up"), XK_Up},
        };
        for (char letter = 'a'; letter <= 'z'; ++letter)
            t.insert(QString(QLatin1Char(letter)), XK_a + (letter - 'a'));
        return t;
    }();
    return table;
}

const QHash<QString, unsigned long>& modifierTable()
{
    static const QHash<QString, unsigned long> table{
        {QStringLiteral("cmd"), XK_Super_L},  {QStringLiteral("command"), XK_Super_L},
        {QStringLiteral("shift"), XK_Shift_L},
        {QStringLiteral("alt"), XK_Alt_L},    {QStringLiteral("option"), XK_Alt_L},
        {QStringLiteral("ctrl"), XK_Control_L}, {QStringLiteral("control"), XK_Control_L},
    };
    return table;
}

} // namespace

std::optional<unsigned long> keysymOfKeyName(const QString& name)
{
    const auto it = keyTable().find(name.toLower());
    return it == keyTable().end() ? std::nullopt : std::optional<unsigned long>(it.value());
}

std::optional<unsigned long> keysymOfModifier(const QString& name)
{
    const auto it = modifierTable().find(name.toLower());
    return it == modifierTable().end() ? std::nullopt : std::optional<unsigned long>(it.value());
}

unsigned long keysymOfCodePoint(char32_t codePoint)
{
    switch (codePoint) {
    case U'\n':
    case U'\r':
        return XK_Return;
    case U'\t':
        return XK_Tab;
    default:
        break;
    }
    // Must follow the switch: new line, carriage return and tab also lie below 0x20 and would be
    // dropped here.
    if (codePoint < 0x20 || codePoint == 0x7f || (codePoint >= 0x80 && codePoint < 0xa0))
        return NoSymbol;
    // Latin-1 characters are their own keysyms; later ones are offset, so U+20AC becomes
    // 0x10020AC.
    if (codePoint <= 0xff)
        return codePoint;
    return kUnicodeKeysymBase + codePoint;
}

std::vector<std::vector<char32_t>> typingChunks(const QString& text)
{
    std::vector<std::vector<char32_t>> chunks;
    int i = 0;
    while (i < text.size()) {
        int end = std::min<int>(i + kTypingChunkUnits, text.size());
        // With a high surrogate at index 15, end drops from 16 to 15 and the pair opens the next
        // chunk. Requiring end - 1 > i leaves every chunk at least one unit, so the loop advances.
        if (end < text.size() && text.at(end - 1).isHighSurrogate() && end - 1 > i)
            --end;
        std::vector<char32_t> chunk;
        // The line-end test looks beyond the chunk: a carriage return at index 15 is dropped even
        // when its new line starts the next chunk.
        for (int j = i; j < end; ++j) {
            const QChar unit = text.at(j);
            if (unit.isHighSurrogate() && j + 1 < end && text.at(j + 1).isLowSurrogate()) {
                chunk.push_back(QChar::surrogateToUcs4(unit, text.at(j + 1)));
                ++j;
            } else if (unit == QLatin1Char('\r') && j + 1 < text.size()
                       && text.at(j + 1) == QLatin1Char('\n')) {
                // A Windows line end is one new line, not two.
            } else {
                chunk.push_back(unit.unicode());
            }
        }
        chunks.push_back(std::move(chunk));
        i = end;
    }
    return chunks;
}


} // namespace quib
