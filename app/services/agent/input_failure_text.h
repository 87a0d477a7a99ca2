#pragma once

#include <QString>

namespace quib {

enum class InputAct { Click, Type, Key };

// The result text for the model when the host did not deliver an act, from the host's reason
// code (see InputResult): what failed and why, never a success.
QString inputFailureText(InputAct act, const QString& reason);

} // namespace quib
