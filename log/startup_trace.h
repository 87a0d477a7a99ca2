#pragma once

namespace quib {

// Time stamps on the way from main() to the first frame and past it, for the start-up
// benchmark. Off unless QUIB_STARTUP_TRACE names a file: then each mark appends one line,
// "<stage> <monotonic ns> <process CPU ns>", to it. Costs one environment look-up when off. Any
// thread.
class StartupTrace {
public:
    static void mark(const char* stage);
    static bool enabled();
};

} // namespace quib
