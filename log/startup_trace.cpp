/*
 * Writes time stamps through a descriptor opened on first use and kept for the life of the
 * process; a negative descriptor is the off state that both methods test.
 */
#include "log/startup_trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace quib {

namespace {

int traceFile()
{
    static const int fd = [] {
        const char* path = std::getenv("QUIB_STARTUP_TRACE");
        return path && *path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    return fd;
}

} // namespace

bool StartupTrace::enabled()
{
    return traceFile() >= 0;
}

void StartupTrace::mark(const char* stage)
{
    const int fd = traceFile();
    if (fd < 0)
        return;
    const auto ns = [](clockid_t clock) {
        timespec t{};
        ::clock_gettime(clock, &t);
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    };
    char line[128];
    const int n =
        std::snprintf(line, sizeof line, "%s %lld %lld\n", stage, ns(CLOCK_MONOTONIC), ns(CLOCK_PROCESS_CPUTIME_ID));
    // snprintf returns the length the whole line would have had, so a long stage can give more
    // than the 127 characters stored; the clamp keeps the write inside the buffer, and such a line
    // loses its newline.
    if (n > 0)
        (void)!::write(fd, line, size_t(std::min<int>(n, int(sizeof line) - 1)));
}

} // namespace quib
