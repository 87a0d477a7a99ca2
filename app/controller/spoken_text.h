#pragma once

#include <QString>

namespace quib {

// How long a text takes to say: 55 ms per UTF-16 unit, held between 2.5 and 14 s.
int speechEstimateMs(const QString& text);
// A laugh word (jaja, JEJE, jijiji…) or one of the laughing emoji.
bool containsLaugh(const QString& text);
// The text as it is spoken: laughs, emoji and variation selectors dropped, spaces folded, and
// decimal commas, ordinals, times and common abbreviations written as they are said.
QString spokenForm(const QString& text);

} // namespace quib
