#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quib {

// Keyboard symbols (X keysyms, which Wayland's keyboards and the desktop portals use too) for
// what the assistant types and presses, whatever the synthesis underneath.

// Texts are typed in chunks of this many UTF-16 units, this far apart.
inline constexpr int kTypingChunkUnits = 16;
inline constexpr int kTypingChunkPauseMs = 8;

// "return"/"enter", "tab", "space", "delete", "escape"/"esc", the arrows and "a" to "z", any case.
std::optional<unsigned long> keysymOfKeyName(const QString& name);
// "cmd"/"command" (Super), "shift", "alt"/"option", "ctrl"/"control", any case.
std::optional<unsigned long> keysymOfModifier(const QString& name);
// The symbol that types one character; 0 for control characters that type nothing. New lines
// are Return, tabs Tab.
unsigned long keysymOfCodePoint(char32_t codePoint);
// The text cut into chunks of at most kTypingChunkUnits UTF-16 units, never between the two
// halves of a surrogate pair, as code points; a Windows line end is one new line.
std::vector<std::vector<char32_t>> typingChunks(const QString& text);

} // namespace quib
