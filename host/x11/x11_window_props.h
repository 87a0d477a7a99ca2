#pragma once

#include <optional>

typedef struct _XDisplay Display;

namespace quib {

// The first 32-bit item of a window property of `type`, or nullopt when it is missing,
// unreadable or the window is gone. Main thread only (traps X errors).
std::optional<unsigned long> cardinalProperty(Display* display, unsigned long window,
                                              unsigned long property, unsigned long type);

// Whether `window` is a window of this process: one of its Qt windows, or one whose
// _NET_WM_PID names this process.
bool isWindowOfThisProcess(Display* display, unsigned long window);

} // namespace quib
