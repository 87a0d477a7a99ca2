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
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%s %lld\n", stage,
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (n > 0)
        (void)!::write(fd, line, size_t(std::min<int>(n, int(sizeof line) - 1)));
}

} // namespace quib
