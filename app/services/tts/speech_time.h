#pragma once

namespace quib {

// Speaking takes about this long per UTF-16 unit of text at the normal pace.
inline constexpr int kSpeechMsPerUnit = 55;

} // namespace quib
